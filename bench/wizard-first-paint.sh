#!/usr/bin/env bash
# The wizard's start-up, Windows beside Linux: the size of orvane.exe, and the time from starting
# the program to its main window's first paint, for orvane.exe under Wine (a warm wine server: the
# prefix is made and one start is made and thrown away before measuring) and for the Qt orvane on
# Linux, both on one Xvfb screen in the same run, and a Wine program that does nothing as Wine's
# own share. Each is started RUNS times (default 7) in turns; the median, the lowest and the
# highest are printed. Both programs find a driver installed (the test driver under Wine, the
# emulator driver's configuration on Linux), as at a real start. A benchmark, not a test: the figures depend on what else runs on the machine.
#   bash bench/wizard-first-paint.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-7}
# A start that has not painted by then is counted apart, not measured.
paint_limit=30
win_build=${FERROLINK_WIN_BUILD:-build-win}
linux_build=${BENCH_LINUX_BUILD:-build}
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$win_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake "${launcher[@]}" >/dev/null 2>&1
cmake --build "$win_build" -j2 --target orvane kassor_test_driver >/dev/null
cmake -S . -B "$linux_build" -G Ninja "${launcher[@]}" >/dev/null
cmake --build "$linux_build" -j2 --target orvane >/dev/null
orvane_exe="$win_build/wizard/win32/orvane.exe"
orvane_qt="$linux_build/wizard/qt/orvane"

work=$(mktemp -d -t wizard-bench.XXXXXX)
WINEPREFIX="$work/wine"
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64 LC_ALL=ru_RU.UTF-8
# shellcheck source=scripts/wine-gui.sh
source scripts/wine-gui.sh
cleanup() {
  wine_gui_screen_stop
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The screen first: Wine's desktop process, started by the prefix's set-up, draws on it.
wine_gui_screen_start

wine wineboot -i >/dev/null 2>&1 </dev/null || true
wineserver -w
wineserver -p
cp "$win_build/tools/kassor-com-server/KassorTestDriver.dll" "$work/"
wine regsvr32 /s "$(winepath -w "$work/KassorTestDriver.dll" 2>/dev/null)" 2>/dev/null
wine reg add 'HKLM\SOFTWARE\Vantrel\KKT' /v DriverProgID /t REG_SZ /d Vantrel.KassorTest /f >/dev/null 2>&1
printf '[driver]\n' >"$work/kassor.conf"

# Milliseconds from the start to the printed first paint, for one start of "$@".
first_paint_ms() {
  local start line
  start=$(date +%s%N)
  line=$(ORVANE_BENCH_FIRST_PAINT=1 timeout "$paint_limit" "$@" 2>/dev/null | grep -m1 '^first-paint ') ||
    { echo "wizard-first-paint: no first paint from $* within $paint_limit s" >&2; echo -1; return 0; }
  echo $(((${line#first-paint } - start) / 1000000))
}
wine_start() { WINEDLLOVERRIDES=winedbg.exe=d first_paint_ms wine "$orvane_exe"; }
qt_start() {
  KASSOR_DRIVER_CONF="$work/kassor.conf" VANTREL_SERIAL_DIR="$work" QT_QPA_PLATFORM=xcb \
    first_paint_ms "$orvane_qt"
}

# Wine's own share: a program that does nothing (cmd /c exit), from start to its end.
wine_nothing() {
  local start end
  start=$(date +%s%N)
  wine cmd /c exit 0 >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

wine_start >/dev/null # the warm-up: Wine's own start-up files are read once
qt_start >/dev/null
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
wine_ms=()
qt_ms=()
nothing_ms=()
for ((i = 0; i < runs; ++i)); do
  wine_ms+=("$(wine_start)")
  qt_ms+=("$(qt_start)")
  nothing_ms+=("$(wine_nothing)")
done

summary() { # name values... (-1: no paint)
  local name=$1
  shift
  local sorted
  mapfile -t sorted < <(printf '%s\n' "$@" | grep -v '^-1$' | sort -n)
  if ((${#sorted[@]} < $#)); then
    printf '%-34s %d of %d starts did not paint within %d s\n' "$name" "$(($# - ${#sorted[@]}))" "$#" "$paint_limit"
  fi
  ((${#sorted[@]})) || return 0
  printf '%-34s median %5d ms   lowest %5d ms   highest %5d ms   (%s)\n' "$name" "${sorted[$((${#sorted[@]} / 2))]}" \
    "${sorted[0]}" "${sorted[-1]}" "$*"
}
echo "load average before: $load_before"
# The build keeps debug information; the shipped programs are stripped.
x86_64-w64-mingw32-strip -o "$work/orvane.exe" "$orvane_exe"
strip -o "$work/orvane" "$orvane_qt"
size_line() { # name file note
  printf '%-34s %9d bytes (%6d KiB)%s\n' "$1" "$(stat -c %s "$2")" "$(($(stat -c %s "$2") / 1024))" "$3"
}
size_line "orvane.exe size, as built" "$orvane_exe" ""
size_line "orvane.exe size, stripped" "$work/orvane.exe" ", static: nothing beside it"
size_line "orvane (Qt, Linux) size, stripped" "$work/orvane" ", Qt 6 libraries beside it"
qt_libraries=$(ldd "$orvane_qt" | awk '/libQt6/ {print $3}' | xargs -r readlink -f | xargs -r stat -L -c %s |
  awk '{sum += $1} END {print sum + 0}')
printf '%-34s %9d bytes (%6d KiB)\n' "the Qt 6 libraries it loads" "$qt_libraries" "$((qt_libraries / 1024))"
summary "orvane.exe under Wine, to paint" "${wine_ms[@]}"
summary "orvane (Qt) on Linux, to paint" "${qt_ms[@]}"
summary "cmd /c exit under Wine, to its end" "${nothing_ms[@]}"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
