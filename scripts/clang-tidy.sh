#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the product code: common/, proxy/, emulator/, wizard/, each
# translation unit once. Needs a configured build folder for its compile_commands.json (default
# build/, or $1); the build must have run once so that generated sources (moc, version) exist.
# $2, a regular expression of absolute file names, checks only those. Fails on any finding.
#
# A translation unit found clean is remembered by everything clang-tidy reads of it: the source
# with each header it includes as the preprocessor gives them (comments kept, for NOLINT), its
# compile command, .clang-tidy and the versions of clang-tidy and clang. The same input is not
# checked again; a finding is never remembered. The memory is VANTREL_TIDY_CACHE (default
# ~/.cache/vantrel-clang-tidy); VANTREL_TIDY_CACHE=off checks everything.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
files=${2:-"^$root/(common|proxy|emulator|wizard)/.*\\.cpp$"}
cache=${VANTREL_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantrel-clang-tidy}

if [[ ! -f $build/compile_commands.json ]]; then
  echo "no $build/compile_commands.json: configure and build first" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line per translation unit (the sources of the build folder, moc output and the like, are not
# ours to judge): the file, its folder and the command that preprocesses it as clang sees it.
python3 - "$build/compile_commands.json" "$files" >"$work/units" <<'EOF'
import json, re, shlex, sys

database = json.load(open(sys.argv[1]))
wanted = re.compile(sys.argv[2])
seen = set()
for entry in database:
    name = entry["file"]
    if not wanted.search(name) or name in seen:
        continue
    seen.add(name)
    arguments = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    command = ["clang++", "-E", "-C"]
    skip_next = False
    for argument in arguments[1:]:
        if skip_next:
            skip_next = False
        elif argument == "-o":
            skip_next = True
        elif argument != "-c":
            command.append(argument)
    print("\t".join([name, entry["directory"], shlex.join(command)]))
EOF

salt=$({ clang-tidy --version; clang++ --version; cat .clang-tidy; } | sha256sum | cut -d' ' -f1)

check_unit() {
  local name folder command key=
  IFS=$'\t' read -r name folder command <<<"$1"
  if [[ $cache != off ]]; then
    # Paths are taken relative to the clone, so that a clone elsewhere finds the same key.
    if key=$(set -o pipefail
      { echo "$salt"; echo "${command//$root/.}"; (cd "$folder" && eval "$command" 2>/dev/null) | sed "s|$root|.|g"; } |
        sha256sum | cut -d' ' -f1); then
      if [[ -f $cache/$key ]]; then
        echo "$name" >>"$work/remembered"
        return 0
      fi
    else
      key=
    fi
  fi
  local output
  if output=$(clang-tidy -p "$build" --quiet "$name" 2>&1); then
    [[ -z $key ]] || touch "$cache/$key"
    echo "$name" >>"$work/checked"
  else
    printf '%s\n%s\n' "== $name" "$output" >&2
    echo "$name" >>"$work/failed"
    return 1
  fi
}
export -f check_unit
export root build cache salt work
[[ $cache == off ]] || mkdir -p "$cache"

status=0
xargs -d '\n' -n 1 -P "$(nproc)" bash -c 'check_unit "$1"' _ <"$work/units" || status=1
count() { [[ -f $work/$1 ]] && wc -l <"$work/$1" || echo 0; }
echo "clang-tidy: $(wc -l <"$work/units") translation units: $(count checked) checked clean," \
  "$(count remembered) clean as before, $(count failed) with findings"
exit $status
