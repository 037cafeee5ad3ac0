#!/usr/bin/env bash
# The Windows tour: orvane-tour.exe drives orvane.exe's windows along the wizard's roads under Wine
# on a virtual screen, against the test driver, and leaves a picture of every page and box with an
# index in build-win/tour/ (scripts/test-windows.sh runs it after the build).
#
# It runs as root in a network namespace of its own, with a Wine prefix made inside it (Wine's
# network adapters are those of the namespace its services started in): the registers'
# announcements stay on that loopback. KEEP_WINE=1 keeps the prefix.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${FERROLINK_WIN_BUILD:-build-win}
tour_exe="$build/tools/tour-win32/orvane-tour.exe"
pictures="$build/tour"
fail() { echo "tour-windows: $*" >&2; exit 1; }
[[ -f $tour_exe ]] || fail "$tour_exe is not built"

if [[ -z ${VANTREL_TOUR_NETNS:-} ]]; then
  (($(id -u) == 0)) || fail "needs root for a network namespace of its own"
  exec unshare --net env VANTREL_TOUR_NETNS=1 bash "$0" "$@"
fi

ip link set lo up

WINEPREFIX=$(mktemp -d -t wine-tour.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64
cleanup() {
  wineserver -k 2>/dev/null || true
  [[ -n ${KEEP_WINE:-} ]] || rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# The screen comes first: Wine's desktop process, which the prefix's set-up starts, stays on the
# display it found then, and windows made later on another fail.
# shellcheck source=scripts/wine-gui.sh
source scripts/wine-gui.sh
trap 'wine_gui_screen_stop; cleanup' EXIT
wine_gui_screen_start
# A Russian Windows, as in test-windows.sh: the boxes' own buttons read "Да", "Нет", "Отмена".
export LC_ALL=ru_RU.UTF-8
# As in test-windows.sh: a new prefix settles before it is used, in one session kept alive.
wine wineboot -i >/dev/null 2>&1 </dev/null || true
wineserver -w
wineserver -p
wine wineboot >/dev/null 2>&1 </dev/null || true
wine_prefix_fonts || fail "the prefix's fonts"

driver_folder="$WINEPREFIX/drive_c/Program Files/Vantrel KKT Test"
mkdir -p "$driver_folder"
cp "$build/tools/kassor-com-server/KassorTestDriver.dll" "$driver_folder/"
wine regsvr32 /s 'C:\Program Files\Vantrel KKT Test\KassorTestDriver.dll' 2>/dev/null || fail "regsvr32 of the test driver"

status=0
wine_gui_run 900 "$tour_exe" "$pictures" 2>/dev/null || status=$?
((status == 0)) || fail "the tour ended with $status (see above; pictures in $pictures)"

# Every picture is a whole PNG: signature, chunks and their CRCs, image data of the size it says.
python3 - "$pictures"/*.png <<'EOF' || fail "a picture is not a valid PNG"
import struct, sys, zlib
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        assert zlib.crc32(kind + body) == struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0], path
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert len(zlib.decompress(idat)) == height * (1 + 3 * width), path
EOF
echo "tour-windows: $(ls "$pictures"/*.png | wc -l) pictures, $pictures/index.html"
