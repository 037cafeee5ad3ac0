#!/usr/bin/env bash
# Relay benchmark: builds a Release socks_bench, ferrolink and reference_relay in build-bench/,
# starts ferrolink, the reference relay, microsocks and Dante on free loopback ports, measures them
# and a direct connection under the same load and prints the table with the ratios. Extra arguments
# go to socks_bench (e.g. --rounds 5).
# Everything it starts is stopped when it ends, also on failure or Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BENCH_BUILD_DIR:-build-bench}
jobs=${BENCH_JOBS:-$(nproc)}
time_limit=${BENCH_TIME_LIMIT:-300}
# The relays to start and measure beside the direct route (BENCH_RELAYS="ferrolink", say).
relays=" ${BENCH_RELAYS:-ferrolink reference microsocks dante} "
wanted() { [[ $relays == *" $1 "* ]]; }

work_dir=$(mktemp -d /tmp/ferrolink-bench.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 30); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work_dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

bash scripts/install-deps.sh

echo "== building (Release) in $build_dir"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs" --target socks_bench
bench="$build_dir/bench/socks_bench"
have_ferrolink=0
if wanted ferrolink || [[ -n ${BENCH_BASELINE:-} ]]; then have_ferrolink=1; fi
if ((have_ferrolink)) && ! cmake --build "$build_dir" -j "$jobs" --target ferrolink; then
  echo "!! ferrolink does not build; measuring without it" >&2
  have_ferrolink=0
fi
have_reference=0
if wanted reference; then
  if cmake --build "$build_dir" -j "$jobs" --target reference_relay; then
    have_reference=1
  else
    echo "!! reference_relay does not build; measuring without it" >&2
  fi
fi

# Each relay gets as many descriptors as the system allows: N idle relayed connections take 2N
# of them in the relay and 2N in socks_bench (its clients and its echo target).
ulimit -n "$(ulimit -Hn)"

proxies=()
# start_relay NAME LOG COMMAND...: starts a relay whose port is already chosen, waits until it
# relays, and adds it to the list; a relay that does not come up is left out with a warning.
start_relay() {
  local name=$1 port=$2 log=$3
  shift 3
  "$@" >"$log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  if "$bench" --probe "127.0.0.1:$port" --probe-timeout 5000 && kill -0 "$pid" 2>/dev/null; then
    proxies+=(--proxy "$name=127.0.0.1:$port/$pid")
    echo "== $name: pid $pid, port $port"
  else
    echo "!! $name did not come up on port $port; measuring without it. Its output:" >&2
    tail -n 20 "$log" >&2 || true
    kill -TERM "$pid" 2>/dev/null || true
  fi
}

# settings_lines "KEY=VALUE ...": the extra settings of one ferrolink, a line each.
settings_lines() {
  local setting
  for setting in $1; do printf '%s\r\n' "$setting"; done
}

if ((have_ferrolink)) && wanted ferrolink; then
  # ferrolink reads ferrolink.ini beside its executable, so it runs from a copy of its own.
  mkdir "$work_dir/ferrolink"
  cp "$build_dir/proxy/ferrolink" "$work_dir/ferrolink/"
  ferrolink_port=$("$bench" --free-port)
  printf '[settings]\r\nServerPort=%s\r\nLog=0\r\n' "$ferrolink_port" >"$work_dir/ferrolink/ferrolink.ini"
  settings_lines "${BENCH_FERROLINK_SETTINGS:-}" >>"$work_dir/ferrolink/ferrolink.ini"
  start_relay ferrolink "$ferrolink_port" "$work_dir/ferrolink.log" "$work_dir/ferrolink/ferrolink"
fi
# BENCH_BASELINE=/path/to/another/ferrolink: measured too, as "baseline" (an older build, say).
if [[ -n ${BENCH_BASELINE:-} ]]; then
  mkdir "$work_dir/baseline"
  cp "$BENCH_BASELINE" "$work_dir/baseline/ferrolink"
  baseline_port=$("$bench" --free-port)
  printf '[settings]\r\nServerPort=%s\r\nLog=0\r\n' "$baseline_port" >"$work_dir/baseline/ferrolink.ini"
  settings_lines "${BENCH_BASELINE_SETTINGS:-}" >>"$work_dir/baseline/ferrolink.ini"
  start_relay baseline "$baseline_port" "$work_dir/baseline.log" "$work_dir/baseline/ferrolink"
fi
# The limit reference: the least a splicing relay does, one thread per CPU (bench/README.md).
if ((have_reference)); then
  reference_port=$("$bench" --free-port)
  start_relay reference "$reference_port" "$work_dir/reference.log" \
    "$build_dir/bench/reference_relay" 127.0.0.1 "$reference_port"
fi
if wanted microsocks; then
  microsocks_port=$("$bench" --free-port)
  # microsocks writes a line per connection; into a file, so that the terminal does not slow it.
  start_relay microsocks "$microsocks_port" "$work_dir/microsocks.log" \
    microsocks -i 127.0.0.1 -p "$microsocks_port"
fi

if wanted dante; then
  dante_port=$("$bench" --free-port)
  # The smallest Dante setup that relays CONNECT for loopback clients without authentication; it
  # runs in the foreground (no -D) and is stopped by its PID like the others.
  cat >"$work_dir/danted.conf" <<EOF_DANTE
logoutput: /dev/null
internal: 127.0.0.1 port = $dante_port
external: 127.0.0.1
clientmethod: none
socksmethod: none
user.privileged: root
user.unprivileged: nobody
client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }
socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: connect }
EOF_DANTE
  start_relay dante "$dante_port" "$work_dir/dante.log" \
    danted -f "$work_dir/danted.conf" -p "$work_dir/danted.pid"
fi

echo "== load before measuring: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
echo "== $(nproc) CPU(s), $(uname -sr), commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
status=0
# --foreground keeps socks_bench in this script's process group, so that Ctrl+C reaches it too.
timeout --foreground -k 5 "$time_limit" "$bench" "${proxies[@]}" "$@" || status=$?
if ((status == 124)); then
  echo "!! socks_bench did not finish within $time_limit s" >&2
elif ((status > 128)); then
  echo "!! socks_bench was stopped by signal $((status - 128))" >&2
  exit "$status"
fi
echo "== load after measuring: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
for pid in "${pids[@]}"; do
  if ! kill -0 "$pid" 2>/dev/null && [[ " ${proxies[*]} " == *"/$pid "* ]]; then
    echo "!! the relay with pid $pid ended during the benchmark" >&2
    status=1
  fi
done
exit "$status"
