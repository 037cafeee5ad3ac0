#!/usr/bin/env bash
# Builds the Debian packages from build/ and tries them on this machine, as root: lintian, install
# with apt (dependencies from the archive), the installed files, the unit text and the package
# scripts through install, an upgrade over a running relay keeping an edited setting, a reinstall
# over a settings file broken by hand, removal while a client is connected, and purge. The relay
# runs from the package under systemd where systemd runs; elsewhere it is started by hand with the
# unit's ExecStart inside the confinement the unit describes. Everything of ours is purged at the
# end, also on failure; the packages installed before and after must be the same.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
ours=(ferrolink kkt-emulator orvane)
program=/opt/vantrel/ferrolink/ferrolink
ini=/etc/opt/vantrel/ferrolink.ini
unit=/lib/systemd/system/ferrolink.service
# Generous for a loaded machine: how long a relay may take to listen or to stop.
wait_seconds=30

fail() { echo "test-packages.sh: FAILED: $*" >&2; exit 1; }
step() { echo "== $*"; }

[[ $(id -u) -eq 0 ]] || { echo "test-packages.sh: needs root (it installs packages); skipped"; exit 0; }
for p in "${ours[@]}"; do
  # The run ends by purging our packages: it must not take an administrator's installation with it.
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -qv 'not-installed'; then
    fail "$p is installed (or its settings are left); remove or purge it first"
  fi
done
with_systemd=0
[[ -d /run/systemd/system ]] && with_systemd=1

work=$(mktemp -d /tmp/test-packages.XXXXXX)
background=()
installed_before=$work/installed-before
dpkg-query -W -f='${Package} ${Version} ${Status}\n' | sort > "$installed_before"

cleanup() {
  local status=$?
  for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${background[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then wait "$pid" 2>/dev/null || true; fi
  done
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "${ours[@]}" >>"$work/apt.log" 2>&1 || true
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -y -q -o Dpkg::Use-Pty=0 "$@" </dev/null >>"$work/apt.log" 2>&1 ||
    { tail -40 "$work/apt.log" >&2; fail "apt-get $*"; }
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for_port() {
  local port=$1
  for ((i = 0; i < wait_seconds * 10; ++i)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    sleep 0.1
  done
  fail "nothing listens on port $port"
}

# The [Service] value of KEY in the installed unit.
unit_value() { sed -n "/^\[Service\]/,/^\[/s/^$1=//p" "$unit"; }

# The relay as the installed unit runs it. Without systemd: ExecStart by hand in a private mount
# namespace with the unit's file system (ProtectSystem=strict, ReadWritePaths, PrivateTmp,
# ProtectHome) and privileges (NoNewPrivileges, CapabilityBoundingSet); systemd's own system-call
# and address-family filters are left out.
relay_pid=
start_relay() {
  if ((with_systemd)); then
    systemctl restart ferrolink.service
    return
  fi
  local exec_start writable bounding
  exec_start=$(unit_value ExecStart)
  writable=$(unit_value ReadWritePaths)
  bounding=-all
  for cap in $(unit_value CapabilityBoundingSet); do
    cap=${cap#CAP_}
    bounding+=",+${cap,,}"
  done
  [[ $(unit_value ProtectSystem) == strict && $(unit_value PrivateTmp) == yes &&
    $(unit_value ProtectHome) == yes && $(unit_value NoNewPrivileges) == yes ]] ||
    fail "the unit's confinement is not the one this test builds"
  unshare -m sh -c '
    set -e
    mount --make-rprivate /
    for d in /tmp /var/tmp; do mount -t tmpfs -o mode=1777 tmpfs $d; done
    for d in /home /root /run/user; do [ -d $d ] && mount -t tmpfs -o mode=000 tmpfs $d; done
    for m in $(awk "{print \$5}" /proc/self/mountinfo); do
      case $m in /proc|/proc/*|/sys|/sys/*|/dev|/dev/*) ;; *) mount -o remount,bind,ro $m 2>/dev/null || true;; esac
    done
    mount --bind "$1" "$1"
    mount -o remount,bind,rw "$1"
    if touch /etc/.confinement-probe 2>/dev/null; then echo "the system stayed writable" >&2; exit 9; fi
    exec setpriv --no-new-privs --bounding-set="$2" "$3"' sh "$writable" "$bounding" "$exec_start" \
    >>"$work/relay.log" 2>&1 &
  relay_pid=$!
  background+=("$relay_pid")
}

relay_running() {
  if ((with_systemd)); then systemctl --quiet is-active ferrolink.service; else kill -0 "$relay_pid" 2>/dev/null; fi
}

# Fetches the probe file from the local web server through the relay on PORT.
check_relays() {
  local port=$1
  wait_for_port "$port"
  curl --silent --show-error --max-time "$wait_seconds" --socks5 "127.0.0.1:$port" \
    "http://127.0.0.1:$web_port/probe.txt" -o "$work/fetched.txt" || fail "no file through the relay on $port"
  cmp -s "$work/www/probe.txt" "$work/fetched.txt" || fail "the file came through the relay changed"
}

set_ini() { printf '[settings]\nServerPort=%s\nLog=1\nLogEx=1\nLogFile=Log.txt\n' "$1" > "$ini"; }

step "packages and lintian"
cmake --build "$build" --target ferrolink kkt-emulator orvane orvane-cli deb_generated_files
cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
debs=()
for p in "${ours[@]}"; do
  debs+=("$work/packages/${p}_${version}_$(dpkg --print-architecture).deb")
  [[ $(dpkg-deb -f "${debs[-1]}" Version) == "$version" ]] || fail "$p is not version $version"
done
# Informational tags are explained in the README's Install section.
lintian --fail-on error,warning "${debs[@]}" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian"; }
# The upgrade: the same files under a higher version, so that dpkg runs the upgrade paths.
dpkg-deb -R "${debs[0]}" "$work/bumped"
sed -i "s/^Version: .*/Version: $version+1/" "$work/bumped/DEBIAN/control"
dpkg-deb -b --root-owner-group "$work/bumped" "$work/ferrolink-bumped.deb" >/dev/null

mkdir -p "$work/www"
echo "probe $RANDOM$RANDOM" > "$work/www/probe.txt"
web_port=$(free_port)
python3 -m http.server --bind 127.0.0.1 --directory "$work/www" "$web_port" >/dev/null 2>&1 &
background+=("$!")
wait_for_port "$web_port"

step "install"
apt_get install --no-install-recommends "${debs[@]}"
for f in "$program" /usr/bin/kkt-emulator /usr/bin/orvane /usr/bin/orvane-cli; do
  [[ -x $f ]] || fail "$f is not installed"
  [[ $("$f" --version) == "$version" ]] || fail "$f --version does not print $version"
done
for f in kkt-emulator orvane orvane-cli; do [[ -f /usr/share/man/man1/$f.1.gz ]] || fail "no manual page of $f"; done
[[ $(readlink /opt/vantrel/ferrolink/ferrolink.ini) == "$ini" && -f $ini ]] || fail "ferrolink.ini is not the conffile"
dpkg-query -W -f='${Conffiles}\n' ferrolink | grep -q "^ $ini " || fail "$ini is not a conffile"
[[ $(readlink /etc/systemd/system/multi-user.target.wants/ferrolink.service) == "$unit" ]] ||
  fail "the unit is not enabled"
# The packaged unit is the one the program itself registers from where it is installed.
mkdir "$work/units"
FERROLINK_UNIT_DIR=$work/units "$program" INSTALL SILENT
cmp "$unit" "$work/units/ferrolink.service" || fail "the packaged unit differs from what INSTALL writes"
if [[ -x /usr/bin/systemd-analyze ]]; then
  systemd-analyze verify "$unit" || fail "systemd-analyze verify"
fi
if ((with_systemd)); then
  systemctl --quiet is-active ferrolink.service || fail "the package did not start the service"
fi

step "the relay as the unit runs it, with an edited setting"
relay_port=$(free_port)
set_ini "$relay_port"
cp "$ini" "$work/edited.ini"
rm -f /opt/vantrel/ferrolink/Log.txt
start_relay
check_relays "$relay_port"
grep -q "$relay_port" /opt/vantrel/ferrolink/Log.txt || fail "the relay wrote no log beside itself"

step "upgrade over the running relay"
apt_get install "$work/ferrolink-bumped.deb"
[[ $(dpkg-query -W -f='${Version}' ferrolink) == "$version+1" ]] || fail "not upgraded"
cmp -s "$ini" "$work/edited.ini" || fail "the upgrade changed the edited ferrolink.ini"
relay_running || fail "the relay does not run after the upgrade"
check_relays "$relay_port"

step "reinstall over a ferrolink.ini broken by hand"
printf '[settings]\nServerPort=%s\nLog=yes\n\xff\xfe garbage without a key\n[settings\nMaxConnections=0\n' \
  "$relay_port" > "$ini"
cp "$ini" "$work/broken.ini"
apt_get install --reinstall "$work/ferrolink-bumped.deb"
cmp -s "$ini" "$work/broken.ini" || fail "the reinstall changed the broken ferrolink.ini"
if ((!with_systemd)); then
  kill -TERM "$relay_pid"
  wait "$relay_pid" || fail "the relay did not stop cleanly"
fi
# What it can read of the file applies, the rest takes its defaults.
start_relay
check_relays "$relay_port"

step "remove while a client is connected"
python3 - "$relay_port" "$work/client-ready" >"$work/client.log" 2>&1 <<'EOF' &
import socket, struct, sys
relay_port, ready = int(sys.argv[1]), sys.argv[2]
target = socket.create_server(("127.0.0.1", 0))
client = socket.create_connection(("127.0.0.1", relay_port), timeout=60)
client.sendall(b"\x05\x01\x00")
assert client.recv(2) == b"\x05\x00"
client.sendall(b"\x05\x01\x00\x01" + socket.inet_aton("127.0.0.1") + struct.pack(">H", target.getsockname()[1]))
assert client.recv(10)[:2] == b"\x05\x00"
peer, _ = target.accept()
open(ready, "w").close()
try:
    ended = client.recv(1) == b""
except ConnectionResetError:
    ended = True
sys.exit(0 if ended else 1)
EOF
client_pid=$!
background+=("$client_pid")
for ((i = 0; i < wait_seconds * 10; ++i)); do
  [[ -e $work/client-ready ]] && break
  sleep 0.1
done
[[ -e $work/client-ready ]] || { cat "$work/client.log" >&2; fail "the client did not connect through the relay"; }
apt_get remove ferrolink
wait "$client_pid" || { cat "$work/client.log" >&2; fail "the client's connection was not closed"; }
if ((!with_systemd)); then
  wait "$relay_pid" || fail "the relay did not exit with 0 on removal"
fi
relay_running && fail "the relay runs after removal"
[[ ! -e $program && -f $ini ]] || fail "removal left the program or took the settings"
cmp -s "$ini" "$work/broken.ini" || fail "removal changed ferrolink.ini"

step "purge"
apt_get purge "${ours[@]}"
for f in /opt/vantrel /etc/opt/vantrel "$unit" /etc/systemd/system/ferrolink.service \
  /etc/systemd/system/multi-user.target.wants/ferrolink.service /usr/bin/kkt-emulator /usr/bin/orvane \
  /usr/bin/orvane-cli /usr/share/doc/ferrolink /usr/share/doc/orvane /usr/share/doc/kkt-emulator; do
  [[ -e $f || -L $f ]] && fail "purge left $f"
done
compgen -G '/var/lib/systemd/deb-systemd-helper-*/*ferrolink*' >/dev/null && fail "purge left the unit's state"
dpkg-query -W -f='${Package} ${Version} ${Status}\n' | sort | diff "$installed_before" - ||
  fail "the packages installed differ from before the run"
echo "test-packages.sh: all checks passed"
