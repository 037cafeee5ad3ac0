#!/usr/bin/env bash
# Runs a Windows program with windows under Wine on a private virtual screen (Xvfb on a display
# it picks itself), ended by `timeout` if it hangs, and removes the screen afterwards:
#   scripts/wine-gui.sh [--timeout SECONDS] PROGRAM.exe [ARGUMENTS...]
# The program's exit code is the script's (124 when the time ran out). The caller's WINEPREFIX,
# WINEDEBUG and WINEARCH are kept. Wine's debugger is switched off: a program that crashes ends
# instead of starting it over and over.
#
# Sourced, it only defines the functions, for scripts that run several programs on one screen:
#   source scripts/wine-gui.sh; wine_gui_screen_start; wine_gui_run 300 prog.exe; wine_gui_screen_stop
set -euo pipefail

WINE_GUI_SCREEN=${WINE_GUI_SCREEN:-1024x768x24}
wine_gui_xvfb_pid=

# Starts Xvfb on the first free display it finds and exports DISPLAY.
wine_gui_screen_start() {
  local fifo display
  fifo=$(mktemp -u -t wine-gui-display.XXXXXX)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "$WINE_GUI_SCREEN" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  wine_gui_xvfb_pid=$!
  # The display's number arrives once the screen accepts connections.
  if ! read -r -t 30 display <"$fifo"; then
    rm -f "$fifo"
    wine_gui_screen_stop
    echo "wine-gui: Xvfb did not start" >&2
    return 1
  fi
  rm -f "$fifo"
  export DISPLAY=":$display"
}

wine_gui_screen_stop() {
  if [[ -n $wine_gui_xvfb_pid ]]; then
    kill "$wine_gui_xvfb_pid" 2>/dev/null || true
    wait "$wine_gui_xvfb_pid" 2>/dev/null || true
    wine_gui_xvfb_pid=
  fi
}

# Gives the prefix (WINEPREFIX, set up by wineboot) the fonts a Windows has, for pictures as a
# Windows user sees them. Debian installs Wine's own fonts (Tahoma, the face of dialogs, buttons and
# boxes) apart, and Wine reads fonts only from the prefix's Fonts folder and fontconfig. Arial
# already falls to its metric twin Liberation Sans; Arial Narrow, which nothing maps, falls to
# the wide face unless pointed at the narrow twin.
wine_prefix_fonts() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts" wine_fonts=/usr/share/wine/fonts
  [[ -f $wine_fonts/tahoma.ttf ]] || { echo "wine-gui: $wine_fonts has no Tahoma (fonts-wine)" >&2; return 1; }
  mkdir -p "$fonts"
  cp "$wine_fonts"/*.ttf "$fonts/"
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
    /v 'Arial Narrow' /d 'Liberation Sans Narrow' /f >/dev/null 2>&1 </dev/null
}

# Runs PROGRAM under Wine on the screen, ended after SECONDS; its exit code is returned.
wine_gui_run() {
  local limit=$1
  shift
  WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winedbg.exe=d" \
    timeout --kill-after=10 "$limit" wine "$@"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  limit=300
  if [[ ${1:-} == --timeout ]]; then
    limit=$2
    shift 2
  fi
  (($#)) || { echo "usage: $0 [--timeout SECONDS] PROGRAM.exe [ARGUMENTS...]" >&2; exit 2; }
  trap wine_gui_screen_stop EXIT
  wine_gui_screen_start
  status=0
  wine_gui_run "$limit" "$@" || status=$?
  exit "$status"
fi
