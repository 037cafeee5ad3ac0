#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the product code: common/, proxy/, emulator/, wizard/.
# Needs a configured build folder for its compile_commands.json (default build/, or $1); the
# build must have run once so that generated sources (moc, version) exist. Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}

if [[ ! -f $build/compile_commands.json ]]; then
  echo "no $build/compile_commands.json: configure and build first" >&2
  exit 2
fi
# run-clang-tidy takes a regular expression of the files to check; the sources of the build
# folder (moc output and the like) are not ours to judge.
run-clang-tidy -p "$build" -quiet -j "$(nproc)" "^$root/(common|proxy|emulator|wizard)/.*\.cpp$"
