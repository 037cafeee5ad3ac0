#!/usr/bin/env bash
# Builds ferrolink and runs it in the foreground on port 1080 with its log switched on.
# Ctrl+C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target ferrolink

bin_dir=build/proxy
ini="$bin_dir/ferrolink.ini"
if [[ ! -f $ini ]]; then
  printf '[settings]\r\nServerPort=1080\r\nLog=1\r\nLogEx=0\r\nLogFile=Log.txt\r\n' > "$ini"
fi
echo "Settings: $(realpath "$ini")"
echo "Log file: $(realpath "$bin_dir")/Log.txt (unless LogFile in the settings says otherwise)"
exec "$bin_dir/ferrolink"
