#!/usr/bin/env bash
# Builds the Windows executables with MinGW-w64 (build-win/) and checks them under Wine, in a
# private Wine prefix that is removed at the end: the Windows unit tests, then ferrolink as a real
# service of Wine's service control manager (install, start, a connection relayed from a Linux
# curl, pause, continue, a custom code, stop, uninstall), its log file and its registry values.
# KEEP_WINE=1 keeps the prefix and the work folder for a look afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${FERROLINK_WIN_BUILD:-build-win}
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# The warnings of the Linux build hold here too, as errors.
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DVANTREL_WERROR=ON "${launcher[@]}"
cmake --build "$build"

WINEPREFIX=$(mktemp -d -t wine-ferrolink.XXXXXX)
work=$(mktemp -d -t ferrolink-win.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64
http_pid=
cleanup() {
  [[ -n $http_pid ]] && kill "$http_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  [[ -n ${KEEP_WINE:-} ]] || rm -rf "$WINEPREFIX" "$work"
}
trap cleanup EXIT

# A Russian Windows: ANSI code page 1251, which the log file and the settings tests write in.
# Wine takes it from the locale's name alone; the Linux locale need not be installed.
win() { LC_ALL=ru_RU.UTF-8 wine "$@" 2>/dev/null; }
fail() { echo "test-windows: $*" >&2; exit 1; }

# A new prefix finishes setting itself up in the background: a service started in that first
# session never reaches its dispatcher. So the prefix is made, left to settle, and then used in
# one session kept alive until the end. The prefix's own processes start with no pipe of ours
# that they could keep open.
win wineboot -i >/dev/null </dev/null || true
wineserver -w
wineserver -p
win wineboot >/dev/null </dev/null || true

echo "== Windows unit tests"
LC_ALL=ru_RU.UTF-8 ctest --test-dir "$build" --output-on-failure --timeout 300 -j2 2>/dev/null

echo "== ferrolink as a service"
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
proxy_port=$(free_port)
http_port=$(free_port)

# A blank in the folder: the registered path must be quoted.
folder_win='C:\Program Files\Vantrel KKT'
folder="$WINEPREFIX/drive_c/Program Files/Vantrel KKT"
mkdir -p "$folder"
cp "$build/proxy/ferrolink.exe" "$folder/"
printf '[settings]\r\nServerPort=%s\r\nLog=1\r\nLogEx=1\r\nLogFile=Log.txt\r\n' "$proxy_port" >"$folder/ferrolink.ini"
exe="$folder_win\\ferrolink.exe"
control="$build/tests/proxy/service_control.exe"
service_key='HKLM\SYSTEM\CurrentControlSet\Services\ferrolink'
source_key='HKLM\SYSTEM\CurrentControlSet\Services\Eventlog\Application\ferrolink'

win "$exe" INSTALL SILENT || fail "INSTALL failed"

expect_value() { # key name type value
  local line
  line=$(win reg query "$1" /v "$2" | tr -d '\r' | grep -E "^ +$2 +$3 +") || fail "$1 has no $3 value $2"
  [[ ${line#*"$3"    } == "$4" ]] || fail "$1\\$2 is '${line#*"$3"    }', not '$4'"
}
expect_value "$service_key" DisplayName REG_SZ 'Vantrel: KKT Proxy service'
expect_value "$service_key" Description REG_SZ 'Vantrel KKT proxy service'
expect_value "$service_key" ImagePath REG_SZ "\"$exe\""
expect_value "$service_key" Start REG_DWORD 0x2
expect_value "$service_key" Type REG_DWORD 0x10
expect_value "$service_key" ErrorControl REG_DWORD 0x1
expect_value "$service_key" ObjectName REG_SZ LocalSystem
expect_value "$source_key" EventMessageFile REG_SZ "$exe"
expect_value "$source_key" TypesSupported REG_DWORD 0x7

mkdir -p "$work/www"
head -c 300000 /dev/urandom >"$work/www/probe.bin"
python3 -m http.server "$http_port" --bind 127.0.0.1 --directory "$work/www" >/dev/null 2>&1 &
http_pid=$!

win sc start ferrolink >/dev/null || fail "the service did not start"
relay() { curl -sS --max-time 20 --socks5 "127.0.0.1:$proxy_port" "http://127.0.0.1:$http_port/probe.bin" -o "$work/got.bin"; }
for _ in $(seq 100); do relay 2>/dev/null && break; sleep 0.2; done
cmp -s "$work/www/probe.bin" "$work/got.bin" || fail "the relayed file differs"

[[ $(win "$control" ferrolink pause | tr -d '\r') == PAUSED ]] || fail "pause"
relay && cmp -s "$work/www/probe.bin" "$work/got.bin" || fail "a paused service stopped relaying"
[[ $(win "$control" ferrolink continue | tr -d '\r') == RUNNING ]] || fail "continue"
[[ $(win "$control" ferrolink 200 | tr -d '\r') == RUNNING ]] || fail "custom code"
[[ $(win "$control" ferrolink stop | tr -d '\r') == STOPPED ]] || fail "stop"
curl -s --max-time 5 --socks5 "127.0.0.1:$proxy_port" "http://127.0.0.1:$http_port/probe.bin" -o /dev/null &&
  fail "still relaying after the stop"

log=$(iconv -f CP1251 -t UTF-8 "$folder/Log.txt") || fail "the log is not in code page 1251"
for line in 'Установка службы' '  Запуск службы' 'version 1.0.0.0' "Служба запущена на порту: $proxy_port" \
  'KKT connected: 127.0.0.1:' "Remote connect: 127.0.0.1: $http_port" 'Svc.DoCustomControl 200' \
  '  Остановка службы'; do
  grep -qF -- "[DEBUG] $line" <<<"$log" || fail "the log lacks '$line'"
done
grep -q $'\r$' "$folder/Log.txt" || fail "log lines do not end in CR LF"

win "$exe" UNINSTALL SILENT || fail "UNINSTALL failed"
win reg query "$service_key" >/dev/null && fail "the service key is still there"
win reg query "$source_key" >/dev/null && fail "the event-log source key is still there"
win sc query ferrolink >/dev/null && fail "the service is still registered"
echo "== Windows checks passed"
