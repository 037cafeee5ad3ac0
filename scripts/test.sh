#!/usr/bin/env bash
# Installs what the build needs, builds everything from scratch and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
rm -rf build
# A compiler cache, when there is one, only saves time: the build still starts from scratch.
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build -G Ninja "${launcher[@]}"
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600 -j2
bash scripts/test-windows.sh
bash scripts/test-packages.sh
