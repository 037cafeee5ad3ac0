#!/usr/bin/env bash
# Formats every C++ file git tracks with the repository's .clang-format, in place.
# --check: changes nothing and fails when a file would change.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=(-i)
if [[ ${1:-} == --check ]]; then mode=(--dry-run -Werror); fi
git ls-files -z '*.cpp' '*.h' | xargs -0 -r -n 50 -P "$(nproc)" clang-format --style=file "${mode[@]}"
