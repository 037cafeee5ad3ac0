#!/usr/bin/env bash
# Builds the Windows executables with MinGW-w64 (build-win/) and checks them under Wine, in a
# private Wine prefix that is removed at the end: the Windows unit tests, then ferrolink as a real
# service of Wine's service control manager (install, start, a connection relayed from a Linux
# curl, pause, continue, a custom code, stop, uninstall), its log file and its registry values;
# the wizard's service routines asked about that service, and orvane-cli without a register (and
# its doctor without a driver and through the test driver);
# then the driver binding's COM backend against a test driver registered with regsvr32; that
# orvane.exe needs no library beside it; then the tour of the wizard's windows
# (scripts/tour-windows.sh) and, where the Linux tour's pictures are in build/tour/, both tours side
# by side in build-win/tour-sides/index.html. Windows are shown on a virtual screen (Xvfb) unless DISPLAY is set.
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
display_pid=
cleanup() {
  [[ -n $http_pid ]] && kill "$http_pid" 2>/dev/null
  [[ -n $display_pid ]] && kill "$display_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  [[ -n ${KEEP_WINE:-} ]] || rm -rf "$WINEPREFIX" "$work"
}
trap cleanup EXIT

# A Russian Windows: ANSI code page 1251, which the log file and the settings tests write in.
# Wine takes it from the locale's name alone; the Linux locale need not be installed.
win() { LC_ALL=ru_RU.UTF-8 wine "$@" 2>/dev/null; }
fail() { echo "test-windows: $*" >&2; exit 1; }

# The wizard's windows need a screen: a virtual one unless there is one. A Wine session keeps the
# display its first process found, so the screen is there before the prefix is made.
if [[ -z ${DISPLAY:-} ]]; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  display_pid=$!
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  [[ -s $work/display ]] || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$work/display")"
fi
# A GUI program that crashes must not start Wine's debugger over and over.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winedbg.exe=d"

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

# INSTALL also adds the firewall rule; where the firewall refuses it the service is still
# registered, the reason is printed and the exit code is 3. Wine's firewall takes the rule but
# cannot list its rules (E_NOTIMPL); where a firewall can, the rule is read back.
status=0; out=$(LC_ALL=ru_RU.UTF-8 wine "$exe" INSTALL SILENT 2>&1) || status=$?
(( status == 0 || status == 3 )) || fail "INSTALL failed ($status): $out"
(( status == 0 )) || echo "  INSTALL under Wine: $out"
rule=$(LC_ALL=C wine "$build/tests/proxy/service_control.exe" ferrolink firewall 2>&1 | tr -d '\r') || true
case $rule in
  "port $proxy_port protocol 6 direction 1 action 1 profiles 2147483647 enabled 1 remote "*" program $exe") ;;
  'none (0x80004001)') echo "  firewall rule: Wine's firewall cannot list its rules" ;;
  *) fail "firewall rule: $rule" ;;
esac
# The recovery actions, read back from the manager. Wine's takes them without keeping them and
# cannot read them back (invalid level); anything else is a fault.
recovery=$(LC_ALL=C wine "$build/tests/proxy/service_control.exe" ferrolink recovery 2>&1 | tr -d '\r') || true
case $recovery in
  'reset 86400 non-crash 1 restart/5000 restart/30000 restart/60000') ;;
  *'error 124'*) echo "  recovery actions: Wine's service manager cannot read them back" ;;
  *) fail "recovery actions: $recovery" ;;
esac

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
# Wine starts a service slowly on a loaded machine: the first relay is waited for up to two minutes.
deadline=$((SECONDS + 120))
until relay 2>/dev/null; do
  (( SECONDS < deadline )) || fail "nothing relayed within two minutes of the service's start"
  sleep 0.5
done
cmp -s "$work/www/probe.bin" "$work/got.bin" || fail "the relayed file differs"

# A refused connect is logged with the system's reason whole, in the log's code page (code page
# 1251 here): not as question marks.
closed_port=$(free_port)
curl -s --max-time 20 --socks5 "127.0.0.1:$proxy_port" "http://127.0.0.1:$closed_port/" -o /dev/null && fail "a closed port answered"
# Bursts of new clients and many parallel transfers: every client answered, none waiting long.
load_status=0
python3 bench/relay_load.py --port "$proxy_port" --bursts 64,200 --transfers 150 --megabytes 1 --max-wait 10 \
  >"$work/load.txt" || load_status=$?
sed 's/^/  under Wine: /' "$work/load.txt"
(( load_status == 0 )) || fail "the relay under load"

# Keepalive on both sockets of a relayed connection, read from the sockets themselves: Wine turns
# SIO_KEEPALIVE_VALS into the Linux socket's SO_KEEPALIVE, TCP_KEEPIDLE and TCP_KEEPINTVL. Wine 8
# passes on neither the probe count (TCP_KEEPCNT stays Linux's 9) nor the retransmission limit
# (TCP_MAXRT: TCP_USER_TIMEOUT stays 0), so those are printed, not required. Then a reload while that
# connection relays, the log moved aside as an outside rotation would: the service goes on, the
# connection carries on, and the lines after the reload go to a new file.
mv "$folder/Log.txt" "$work/Log.before-reload.txt"
python3 tests/proxy/relay_probe.py --port "$proxy_port" \
  --during sh -c 'LC_ALL=ru_RU.UTF-8 wine "$1" ferrolink paramchange 2>/dev/null' sh "$control" \
  >"$work/probe.txt" || fail "a relayed connection across a reload: $(tr -d '\r' <"$work/probe.txt")"
for side in client target; do
  options=$(grep "^$side " "$work/probe.txt") || fail "no keepalive options read on the $side side"
  echo "  keepalive under Wine, $options"
  [[ $options == "$side SO_KEEPALIVE 1 TCP_KEEPIDLE 60 TCP_KEEPINTVL 10 "* ]] || fail "keepalive on the $side side: $options"
done
grep -q '^RUNNING' "$work/probe.txt" || fail "the service is not running after the reload"
[[ -f $folder/Log.txt ]] || fail "no new log file after the reload"
iconv -f CP1251 -t UTF-8 "$folder/Log.txt" | grep -qF '[DEBUG] Reload: log file reopened' ||
  fail "the reload's line is not in the new log file"

[[ $(win "$control" ferrolink pause | tr -d '\r') == PAUSED ]] || fail "pause"
relay && cmp -s "$work/www/probe.bin" "$work/got.bin" || fail "a paused service stopped relaying"
[[ $(win "$control" ferrolink continue | tr -d '\r') == RUNNING ]] || fail "continue"
[[ $(win "$control" ferrolink 200 | tr -d '\r') == RUNNING ]] || fail "custom code"
[[ $(win "$control" ferrolink stop | tr -d '\r') == STOPPED ]] || fail "stop"
curl -s --max-time 5 --socks5 "127.0.0.1:$proxy_port" "http://127.0.0.1:$http_port/probe.bin" -o /dev/null &&
  fail "still relaying after the stop"

# The wizard's service routines ask the same manager: a stopped service is found, started and
# waited for, and left to start with the system (Wine's sc cannot change the start type first; the
# unit tests see a demand-start service turned automatic).
check="$build/tests/wizard/engine/service_check.exe"
[[ $(win "$check" ferrolink | tr -d '\r') == 'INSTALLED STOPPED' ]] || fail "the wizard does not see ferrolink stopped"
[[ $(win "$check" ferrolink start | tr -d '\r') == 'INSTALLED RUNNING' ]] || fail "the wizard did not start ferrolink"
expect_value "$service_key" Start REG_DWORD 0x2
[[ $(win "$control" ferrolink stop | tr -d '\r') == STOPPED ]] || fail "stop after the wizard's start"

log=$(cat "$work/Log.before-reload.txt" "$folder/Log.txt" | iconv -f CP1251 -t UTF-8) || fail "the log is not in code page 1251"
for line in 'Установка службы' '  Запуск службы' 'version 1.0.0.0' "Служба запущена на порту: $proxy_port" \
  'KKT connected: 127.0.0.1:' "Remote connect: 127.0.0.1: $http_port" 'Svc.DoCustomControl 200' \
  '  Остановка службы'; do
  grep -qF -- "[DEBUG] $line" <<<"$log" || fail "the log lacks '$line'"
done
grep -q $'\r$' "$folder/Log.txt" || fail "log lines do not end in CR LF"
refused=$(grep -F -- "[DEBUG] Error remote connect: " <<<"$log" | tail -1)
[[ $refused == *'(10061)'* && $refused != *'?'* ]] || fail "the refused connect is logged as '$refused'"
grep -F -- 'Keepalive not set' <<<"$log" && fail "keepalive could not be set under Wine"

win "$exe" UNINSTALL SILENT || fail "UNINSTALL failed"
win reg query "$service_key" >/dev/null && fail "the service key is still there"
win reg query "$source_key" >/dev/null && fail "the event-log source key is still there"
win sc query ferrolink >/dev/null && fail "the service is still registered"
[[ $(win "$check" ferrolink | tr -d '\r') == 'NOT-INSTALLED STOPPED' ]] || fail "the wizard still sees ferrolink"

echo "== ferrolink: INSTALL over an earlier version's registration"
# Registered as versions before the recovery actions and the firewall rule did: neither, and no
# mark of an added rule. Wine's service manager keeps no recovery actions and its firewall neither
# keeps nor lists rules, so what INSTALL asks of them is read from Wine's trace of the calls: the
# service manager's through +relay, the firewall's Add from its stub's own line.
win "$control" ferrolink earlier "$exe" || fail "the service could not be registered as an earlier version did"
traced_install() { # INSTALL SILENT; its exit code in $status, Wine's trace in $work/install.trace
  status=0
  LC_ALL=ru_RU.UTF-8 WINEDEBUG=-all,+relay,fixme+hnetcfg wine "$exe" INSTALL SILENT \
    >"$work/install.out" 2>"$work/install.trace" || status=$?
}
recovery_set() { grep -q 'Call advapi32\.ChangeServiceConfig2W([0-9a-f]*,00000002,' "$work/install.trace"; }
rule_added() { grep -q 'fw_rules_Add' "$work/install.trace"; }
traced_install
(( status == 0 )) || fail "INSTALL over the earlier registration ended with $status: $(tr -d '\r' <"$work/install.out")"
recovery_set || fail "INSTALL over the earlier registration set no recovery actions"
rule_added || fail "INSTALL over the earlier registration added no firewall rule"
expect_value "$service_key" FirewallRuleAdded REG_DWORD 0x1
expect_value "$service_key" ImagePath REG_SZ "\"$exe\""
expect_value "$service_key" Description REG_SZ 'Vantrel KKT proxy service'
expect_value "$source_key" EventMessageFile REG_SZ "$exe"
# Marked, and no rule (Wine's firewall keeps none, as after an administrator removed it): the
# next upgrade adds none again.
traced_install
(( status == 0 )) || fail "INSTALL over a marked registration ended with $status: $(tr -d '\r' <"$work/install.out")"
rule_added && fail "INSTALL added a firewall rule again that was gone from a marked registration"
expect_value "$service_key" FirewallRuleAdded REG_DWORD 0x1
win "$exe" UNINSTALL SILENT || fail "UNINSTALL after the upgrade failed"
# A service of the name registered for another program is not taken over.
win "$control" ferrolink earlier 'C:\Other\ferrolink.exe' || fail "the service could not be registered for another program"
status=0; out=$(LC_ALL=ru_RU.UTF-8 wine "$exe" INSTALL SILENT 2>&1) || status=$?
(( status == 1 )) && [[ $out == *'is registered for another program (C:\Other\ferrolink.exe)'* ]] ||
  fail "INSTALL over another program's registration ended with $status: $out"
expect_value "$service_key" ImagePath REG_SZ '"C:\Other\ferrolink.exe"'
win sc delete ferrolink >/dev/null || fail "the other program's registration could not be deleted"

echo "== orvane.exe"
# One file: every library it loads is a part of Windows.
system_dlls=' advapi32.dll comctl32.dll gdi32.dll iphlpapi.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll shell32.dll user32.dll version.dll ws2_32.dll '
for dll in $(x86_64-w64-mingw32-objdump -p "$build/wizard/win32/orvane.exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z'); do
  [[ $system_dlls == *" $dll "* ]] || fail "orvane.exe needs $dll beside it"
done

echo "== orvane-cli"
cli="$build/wizard/cli/orvane-cli.exe"
win "$cli" --help | grep -q '^Usage: orvane-cli' || fail "orvane-cli --help"
status=0; win "$cli" identify --com 1 >/dev/null || status=$?
(( status == 3 )) || fail "orvane-cli identify without a driver ended with $status, not 3"
# doctor without a driver: the driver check fails, the register's checks are skipped (status 1).
status=0; report=$(win "$cli" --json doctor --com 1 | tr -d '\r') || status=$?
(( status == 1 )) || fail "orvane-cli doctor without a driver ended with $status, not 1"
[[ $report == *'{"name":"driver","status":"fail",'* && $report == *'{"name":"register","status":"skipped",'* ]] ||
  fail "orvane-cli doctor without a driver: $report"
# A search with no register anywhere: nothing found (status 1), and the adapter listing over WMI
# either answers or leaves its reason in the log. The log's name holds a letter that code page 1251
# lacks: it reaches the file system only through the UTF-8 arguments.
cli_log="$WINEPREFIX/drive_c/журнал λ.txt"
status=0; found=$(win "$cli" --json --log 'C:\журнал λ.txt' search --no-serial | tr -d '\r') || status=$?
(( status == 1 )) || fail "orvane-cli search with no register ended with $status, not 1"
[[ $found == *'"devices":[]'* ]] || fail "orvane-cli search: $found"
[[ -f $cli_log ]] || fail "orvane-cli did not write its log under its Cyrillic name"
iconv -f CP1251 -t UTF-8 "$cli_log" | grep -F 'EnumEnabledAdapters: ' | head -1 | sed 's/^/  WMI under Wine: /' || true
# With the test driver registered as the installation's driver, the engine reads a register through
# the binding's COM backend, COM initialised on orvane-cli's own thread.
test_driver=$(winepath -w "$build/tools/kassor-com-server/KassorTestDriver.dll" 2>/dev/null)
driver_key='HKLM\SOFTWARE\Vantrel\KKT'
win regsvr32 /s "$test_driver" || fail "regsvr32 of the test driver"
win reg add "$driver_key" /v DriverProgID /t REG_SZ /d Vantrel.KassorTest /f >/dev/null
identity=$(win "$cli" --json identify --com 1 | tr -d '\r') || fail "orvane-cli identify through the COM driver: $identity"
[[ $identity == *'"uin":"'* ]] || fail "orvane-cli identify printed no UIN: $identity"
# doctor through the same driver: the register and its settings are read (the test driver's
# register keeps its factory Ethernet without a proxy, so the relay's checks are skipped and the
# missing proxy is a warning: status 0).
report=$(win "$cli" --json doctor --com 1 | tr -d '\r') || fail "orvane-cli doctor through the COM driver: $report"
for check in '{"name":"driver","status":"ok",' '{"name":"register","status":"ok",' \
  '{"name":"register_settings","status":"warning","detail":"Ethernet: ' '{"name":"firewall","status":"skipped",'; do
  [[ $report == *"$check"* ]] || fail "orvane-cli doctor through the COM driver lacks $check: $report"
done
win reg delete "$driver_key" /f >/dev/null
win regsvr32 /s /u "$test_driver" || fail "regsvr32 /u of the test driver"

echo "== the driver binding's COM backend against the test driver"
# The test driver is registered from a folder of the prefix, as an installed driver would be.
driver_folder_win='C:\Program Files\Vantrel KKT Test'
driver_folder="$WINEPREFIX/drive_c/Program Files/Vantrel KKT Test"
driver_dll="$driver_folder_win\KassorTestDriver.dll"
driver_class='HKCR\CLSID\{3D3366CB-7348-4797-99C6-A46AFB144099}'
mkdir -p "$driver_folder"
cp "$build/tools/kassor-com-server/KassorTestDriver.dll" "$driver_folder/"
win regsvr32 /s "$driver_dll" || fail "regsvr32 of the test driver failed"
expect_value "$driver_class\InprocServer32" ThreadingModel REG_SZ Both
win reg query 'HKCR\Vantrel.KassorTest\CLSID' | grep -qF '{3D3366CB-7348-4797-99C6-A46AFB144099}' ||
  fail "the test ProgID does not name the test driver"
win "$build/tests/wizard/driver/wizard_kassor_com_test.exe" </dev/null || fail "the binding's COM backend failed against the test driver"
win regsvr32 /s /u "$driver_dll" || fail "regsvr32 /u of the test driver failed"
win reg query 'HKCR\Vantrel.KassorTest' >/dev/null && fail "the test ProgID is still registered"
win reg query "$driver_class" >/dev/null && fail "the test driver's class is still registered"

echo "== the wizard's windows: the tour"
# In a network namespace and a Wine prefix of its own (see the script); pictures in $build/tour/.
FERROLINK_WIN_BUILD=$build bash scripts/tour-windows.sh
# Beside the Linux tour's pictures where that tour has run (ctest's gui_tour, before this script in
# scripts/test.sh): each page's Qt and Win32 picture side by side, one-sided pictures marked.
if [[ -f build/tour/index.html ]]; then
  python3 tools/tour-sides/tour_sides.py build/tour "$build/tour" "$build/tour-sides/index.html" ||
    fail "the two tours side by side"
fi

FERROLINK_WIN_BUILD=$build FERROLINK_WINE_READY=1 bash scripts/test-installer.sh
echo "== Windows checks passed"
