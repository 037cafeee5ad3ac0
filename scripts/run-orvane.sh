#!/usr/bin/env bash
# The wizard's demo. Builds orvane and kkt-emulator, starts one emulated register on a serial line
# (registered as COM5) and on the network (announcing itself), points the driver at a generated
# configuration for it and starts orvane against it. On a machine without a display it runs the
# tour instead (the wizard driven offscreen along its roads) and prints where its pictures are.
# The emulator and the generated files go when the script ends.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; else SUDO=; fi

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display here: running the tour instead (root, in network namespaces of its own)."
  cmake --build build --target orvane-tour kkt-emulator
  pictures=$(realpath build)/tour
  $SUDO build/tools/tour/orvane-tour "$pictures"
  echo "The tour's pictures: $pictures (open $pictures/index.html)"
  exit 0
fi

cmake --build build --target orvane kkt-emulator

work=$(mktemp -d)
emulator_pid=
cleanup() {
  if [[ -n $emulator_pid ]]; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/serial"
printf '[driver]\nDescription=Драйвер ККТ Vantrel для Linux (эмулятор)\n' > "$work/kassor.conf"
export KASSOR_DRIVER_CONF="$work/kassor.conf"
export VANTREL_SERIAL_DIR="$work/serial"

build/emulator/kkt-emulator --family nxp --com 5 --baud 115200 --address 127.0.0.1 --port 0 \
  --announce-to 127.0.0.1 --journal "$work/journal.txt" &
emulator_pid=$!
for _ in $(seq 100); do
  [[ -e $VANTREL_SERIAL_DIR/COM5 ]] && break
  kill -0 "$emulator_pid" 2>/dev/null || { echo "kkt-emulator did not start" >&2; exit 1; }
  sleep 0.1
done

echo "The register: COM5 at 115200 bit/s and on the network (127.0.0.1); its journal: $work/journal.txt"
build/wizard/qt/orvane
