#!/usr/bin/env bash
# Tries the Windows setup program (target "installer") under Wine, as a field engineer and an
# administrator would use it, all silent (/S):
#   1. a first install with the settings an administrator laid down beforehand: kept, the service
#      registered by the program's own INSTALL, running, and relaying a Linux curl;
#   2. an upgrade to a newer version over the running service after a changed setting (another
#      port and log file), its registration left as a version before the firewall rule left it
#      (no mark of an added rule): the setting kept and in force, the rule added and marked;
#   3. the same again while a client is being relayed: it is cut, the service comes back;
#   4. an upgrade over settings broken by hand (an address not on this machine): kept byte for
#      byte, the service registered and stopped, exit code 3; it starts once they are mended;
#   5. an uninstall while a client is being relayed: no service, no key of ours, no files;
#   6. an install into an empty folder while port 1080 is taken: the shipped ferrolink.ini,
#      exit code 3; then its uninstall.
# After the first install the wizard is started from its installed place, on a virtual screen
# (Xvfb, unless DISPLAY is set): its main window is found by its title, its first page read back,
# and it is closed through its exit question; its Start-menu shortcut goes with the uninstall.
# Run alone, it builds the installer in build-win/ and uses a private prefix of its own, removed
# at the end (KEEP_WINE=1 keeps it); scripts/test-windows.sh runs it in its own prefix and session
# (FERROLINK_WINE_READY=1), which saves setting up another.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${FERROLINK_WIN_BUILD:-build-win}
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
cmake --build "$build" --target installer orvane-window-probe

work=$(mktemp -d -t ferrolink-setup.XXXXXX)
pids=()
own_prefix=
if [[ -z ${FERROLINK_WINE_READY:-} ]]; then
  own_prefix=1
  WINEPREFIX=$(mktemp -d -t wine-setup.XXXXXX)
  export WINEPREFIX WINEDEBUG=-all WINEARCH=win64
fi
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [[ -n $own_prefix ]]; then
    wineserver -k 2>/dev/null || true
    [[ -n ${KEEP_WINE:-} ]] || rm -rf "$WINEPREFIX"
  fi
  [[ -n ${KEEP_WINE:-} ]] || rm -rf "$work"
}
trap cleanup EXIT

win() { LC_ALL=ru_RU.UTF-8 wine "$@" 2>/dev/null; }
fail() { echo "test-installer: $*" >&2; exit 1; }

# The wizard's windows need a screen; a virtual one unless there is a screen already. It is there
# before Wine's first process, which keeps the display it started with for the session.
if [[ -z ${DISPLAY:-} ]]; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  [[ -s $work/display ]] || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$work/display")"
fi
# A GUI program that crashes must not start Wine's debugger over and over.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winedbg.exe=d"

if [[ -n $own_prefix ]]; then
  # As in test-windows.sh: a new prefix settles before its service manager is used, in one
  # session kept alive until the end.
  win wineboot -i >/dev/null </dev/null || true
  wineserver -w
  wineserver -p
  win wineboot >/dev/null </dev/null || true
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
setup_now="$build/vantrel-kkt-$version-setup.exe"
# The next version's installer: the same programs, a version one higher, as an upgrade brings.
next_version="${version%.*}.$((${version##*.} + 1))"
setup_next="$work/vantrel-kkt-$next_version-setup.exe"
makensis -V1 -WX -INPUTCHARSET UTF8 -DBUILD_NSH="$PWD/$build/installer/windows/build.nsh" \
  -DPRODUCT_VERSION="$next_version" -DOUTFILE="$setup_next" installer/windows/setup.nsi >/dev/null

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
http_port=$(free_port)
mkdir -p "$work/www"
head -c 300000 /dev/urandom >"$work/www/probe.bin"
python3 -m http.server "$http_port" --bind 127.0.0.1 --directory "$work/www" >/dev/null 2>&1 &
pids+=($!)
# A server that takes connections and never answers: a client of the relay connected through it
# stays connected, as a register does with its server, with nothing in flight. (Under Wine a
# closed socket still sends what it holds before its process may end, which a slow reader drags
# out; an idle client keeps the stop as quick as on Windows.)
hold_port=$(free_port)
python3 -c 'import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen()
held = []
while True:
    held.append(s.accept()[0])
    open(sys.argv[2], "a").write("accepted\n")' "$hold_port" "$work/held" &
pids+=($!)

folder_win='C:\Program Files\Vantrel KKT'
folder="$WINEPREFIX/drive_c/Program Files/Vantrel KKT"
exe="$folder_win\\ferrolink.exe"
service_key='HKLM\SYSTEM\CurrentControlSet\Services\ferrolink'
source_key='HKLM\SYSTEM\CurrentControlSet\Services\Eventlog\Application\ferrolink'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VantrelKKT'

# Runs a setup program silently; its exit code goes to $setup_rc.
run_setup() { # program [/D=folder]
  setup_rc=0
  win "$1" /S "${@:2}" || setup_rc=$?
}
expect_setup_rc() { [[ $setup_rc == "$1" ]] || fail "$2: the setup's exit code is $setup_rc, not $1"; }
service_state() { { win sc query ferrolink || true; } | tr -d '\r' | sed -n 's/^ *STATE *: *[0-9]* *//p'; }
expect_state() {
  local state
  state=$(service_state)
  [[ $state == "$1" ]] || fail "$2: the service is '${state:-not registered}', not '${1:-not registered}'"
}
expect_value() { # key name type value
  local line
  line=$(win reg query "$1" /v "$2" | tr -d '\r' | grep -E "^ +$2 +$3 +") || fail "$1 has no $3 value $2"
  [[ ${line#*"$3"    } == "$4" ]] || fail "$1\\$2 is '${line#*"$3"    }', not '$4'"
}
expect_no_key() { win reg query "$1" >/dev/null && fail "$2: $1 is still there"; true; }
write_ini() { printf '%s\r\n' "$@" >"$folder/ferrolink.ini"; cp "$folder/ferrolink.ini" "$work/ini.expected"; }
expect_ini_kept() { cmp -s "$work/ini.expected" "$folder/ferrolink.ini" || fail "$1: ferrolink.ini was changed"; }
relay() { # port: fetches the probe through the relay, retrying while the service starts
  for _ in $(seq 50); do
    curl -sS --max-time 20 --socks5 "127.0.0.1:$1" "http://127.0.0.1:$http_port/probe.bin" -o "$work/got.bin" \
      2>/dev/null && cmp -s "$work/www/probe.bin" "$work/got.bin" && return 0
    sleep 0.2
  done
  return 1
}
refused() { ! curl -s --max-time 5 --socks5 "127.0.0.1:$1" "http://127.0.0.1:$http_port/probe.bin" -o /dev/null; }
# A client connected through the relay, waiting for an answer, before this returns.
start_idle_client() { # port
  rm -f "$work/held"
  curl -s --max-time 60 --socks5 "127.0.0.1:$1" "http://127.0.0.1:$hold_port/" -o /dev/null &
  client_pid=$!
  for _ in $(seq 100); do [[ -s $work/held ]] && return 0; sleep 0.1; done
  fail "the client did not get through to its server"
}
expect_client_cut() {
  local rc=0
  wait "$client_pid" || rc=$?
  ((rc != 0 && rc != 28)) || fail "$1: the relayed client was not cut (curl exit code $rc)"
}

echo "== setup: first install"
port1=$(free_port)
# A folder of its own: test-windows.sh leaves its hand-installed copy where the setup installs.
rm -rf "$folder"
mkdir -p "$folder"
write_ini '[settings]' "ServerPort=$port1" 'Log=1' 'LogFile=Log.txt'
run_setup "$setup_now"
expect_setup_rc 0 "first install"
expect_ini_kept "first install"
expect_state RUNNING "first install"
expect_value "$service_key" ImagePath REG_SZ "\"$exe\""
expect_value "$service_key" Description REG_SZ 'Vantrel KKT proxy service'
expect_value "$source_key" EventMessageFile REG_SZ "$exe"
expect_value "$uninstall_key" DisplayVersion REG_SZ "$version"
expect_value "$uninstall_key" QuietUninstallString REG_SZ "\"$folder_win\\uninstall.exe\" /S"
expect_value "$service_key" FirewallRuleAdded REG_DWORD 0x1
relay "$port1" || fail "first install: no relay on port $port1"

echo "== setup: the installed wizard"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vantrel KKT/orvane.lnk"
[[ -f $shortcut ]] || fail "first install: no Start-menu shortcut to the wizard"
LC_ALL=ru_RU.UTF-8 timeout 300 wine "$folder_win\\orvane.exe" >"$work/wizard.log" 2>&1 &
wizard_pid=$!
pids+=($wizard_pid)
probe=$(win "$build/tools/orvane-window-probe/orvane-window-probe.exe" 240 | tr -d '\r') ||
  fail "the installed wizard: $probe $(cat "$work/wizard.log")"
expect_line() { grep -qxF -- "$1" <<<"$probe" || fail "the installed wizard: no line '$1' in: $probe"; }
grep -q '^title: Vantrel orvane ' <<<"$probe" || fail "the installed wizard's title: $probe"
expect_line 'page: 1. Подключите ККТ к  ПК\n2. Убедитесь, что к ПК подключена только одна ККТ\n3. Включите ККТ, дождитесь звукового сигнала\n4. Нажмите "Далее"'
expect_line 'question: Выйти из приложения?'
expect_line 'closed'
wait "$wizard_pid" || fail "the installed wizard ended with $?"

echo "== setup: upgrade over the running service, with a changed setting"
port2=$(free_port)
write_ini '[settings]' "ServerPort=$port2" 'Log=1' 'LogFile=relay.log'
# Without the mark, the registration is as versions before the firewall rule left it: the
# upgrade's INSTALL adds the rule over it and marks it (Wine's firewall keeps no rule to look at).
win reg delete "$service_key" /v FirewallRuleAdded /f >/dev/null || fail "upgrade: the mark could not be removed"
run_setup "$setup_next"
expect_setup_rc 0 "upgrade"
expect_value "$service_key" FirewallRuleAdded REG_DWORD 0x1
expect_value "$service_key" ImagePath REG_SZ "\"$exe\""
expect_ini_kept "upgrade"
expect_state RUNNING "upgrade"
expect_value "$uninstall_key" DisplayVersion REG_SZ "$next_version"
relay "$port2" || fail "upgrade: no relay on the changed port $port2"
refused "$port1" || fail "upgrade: still relaying on the old port $port1"
iconv -f CP1251 -t UTF-8 "$folder/relay.log" | grep -qF "Служба запущена на порту: $port2" ||
  fail "upgrade: the changed log file does not tell of the start on port $port2"

echo "== setup: the same version again while a client is relayed"
start_idle_client "$port2"
run_setup "$setup_next"
expect_setup_rc 0 "reinstall"
expect_client_cut "reinstall"
expect_ini_kept "reinstall"
expect_state RUNNING "reinstall"
relay "$port2" || fail "reinstall: no relay on port $port2"

echo "== setup: upgrade over settings broken by hand"
write_ini '[settings]' "ServerPort=$port2" 'ListenAddress=192.0.2.1' 'Log=1' 'LogFile=relay.log' '=== half-typed' '[sett'
run_setup "$setup_next"
expect_setup_rc 3 "broken settings"
expect_ini_kept "broken settings"
expect_state STOPPED "broken settings"
write_ini '[settings]' "ServerPort=$port2" 'Log=1' 'LogFile=relay.log'
win sc start ferrolink >/dev/null || fail "mended settings: the service did not start"
relay "$port2" || fail "mended settings: no relay on port $port2"

echo "== setup: uninstall while a client is relayed"
start_idle_client "$port2"
win "$folder_win\\uninstall.exe" /S || fail "the uninstaller did not run"
# The uninstaller hands over to a copy of itself outside the folder and returns at once.
for _ in $(seq 150); do [[ -e $folder ]] || break; sleep 0.2; done
[[ ! -e $folder ]] || fail "uninstall: left $(find "$folder" -printf '%P ')"
[[ ! -e ${shortcut%/*} ]] || fail "uninstall: left the Start-menu folder $(find "${shortcut%/*}" -printf '%P ')"
expect_client_cut "uninstall"
expect_state "" "uninstall"
expect_no_key "$service_key" "uninstall"
expect_no_key "$source_key" "uninstall"
expect_no_key "$uninstall_key" "uninstall"

echo "== setup: the shipped settings, in an empty folder, with port 1080 taken"
# Port 1080 taken, by this holder or by anyone else, makes the shipped settings' start fail.
python3 -c 'import socket, time
s = socket.socket()
try:
    s.bind(("0.0.0.0", 1080)); s.listen()
except OSError:
    pass
time.sleep(600)' &
pids+=($!)
other_win='C:\VantrelKKT'
other="$WINEPREFIX/drive_c/VantrelKKT"
run_setup "$setup_now" "/D=$other_win"
expect_setup_rc 3 "port 1080 taken"
cmp -s "$build/installer/windows/files/ferrolink.ini" "$other/ferrolink.ini" ||
  fail "the shipped ferrolink.ini was not installed as it is"
expect_state STOPPED "port 1080 taken"
expect_value "$service_key" ImagePath REG_SZ "$other_win\\ferrolink.exe"
win "$other_win\\uninstall.exe" /S || fail "the uninstaller did not run"
for _ in $(seq 150); do [[ -e $other ]] || break; sleep 0.2; done
[[ ! -e $other ]] || fail "second uninstall: left $(find "$other" -printf '%P ')"
expect_state "" "second uninstall"
expect_no_key "$service_key" "second uninstall"
expect_no_key "$uninstall_key" "second uninstall"
echo "== setup checks passed"
