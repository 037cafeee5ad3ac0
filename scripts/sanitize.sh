#!/usr/bin/env bash
# The second build: Debug with AddressSanitizer and UndefinedBehaviorSanitizer (clang), in
# build-asan/. Runs the tests that stay inside their own process (those labelled process, root,
# e2e or gui are left to the main build) and every libFuzzer target for a fixed time each.
# FUZZ_SECONDS sets that time (default 30). It builds only what it runs (target
# inprocess_checks): the programs, tools and labelled tests would be compiled for nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build-asan
fuzz_seconds=${FUZZ_SECONDS:-30}

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # A clone in another folder finds what an earlier one compiled: paths count from the clone, and
  # the folder the compiler runs in (written into the debug information) is left out of the key.
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
  # The test programs' precompiled header (tests/CMakeLists.txt) is cached only with these.
  export CCACHE_SLOPPINESS=pch_defines,time_macros
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" \
  -DVANTREL_FUZZ=ON -DVANTREL_INPROCESS_TESTS_ONLY=ON "${launcher[@]}"
cmake --build "$build" --target inprocess_checks

# A finding ends the process with an error, so that ctest sees a failure.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure --timeout 600 -j2 -LE 'process|root|e2e|gui'

# Each fuzzer from its dictionary, on a scratch corpus, for a fixed time.
for fuzzer in "$build"/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer")
  corpus=$(mktemp -d)
  trap 'rm -rf "$corpus"' EXIT
  echo "== $name for ${fuzz_seconds}s"
  "$fuzzer" -dict="$root/fuzz/${name%_fuzzer}.dict" -max_total_time="$fuzz_seconds" \
    -artifact_prefix="$build/fuzz/$name-" -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
  rm -rf "$corpus"
  trap - EXIT
done
