#!/usr/bin/env bash
# Everything CI checks, in order: installs what the build needs; builds everything from scratch
# with warnings as errors and runs every test; runs clang-tidy over the product code; builds
# again with the address and undefined-behaviour sanitizers and runs the in-process tests and
# each fuzzer for a short time (scripts/sanitize.sh); builds the Windows executables with MinGW-w64
# and checks them under Wine (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

stage() { printf '\n==== %s (%ds so far)\n' "$1" "$SECONDS"; }

stage "dependencies"
bash scripts/install-deps.sh

# After the dependencies, which bring ccache to a fresh machine.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # A clone in another folder finds what an earlier one compiled (see scripts/sanitize.sh).
  export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
fi

stage "main build, warnings as errors"
rm -rf build
cmake -S . -B build -G Ninja -DVANTREL_WERROR=ON "${launcher[@]}"
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600 -j2

stage "formatting and clang-tidy"
bash scripts/format.sh --check
bash scripts/clang-tidy.sh build

stage "sanitizer build"
rm -rf build-asan
bash scripts/sanitize.sh

stage "Windows build and checks under Wine"
bash scripts/test-windows.sh

stage "Debian packages"
bash scripts/test-packages.sh

stage "done"
