#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and benchmark.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  libasio-dev libfmt-dev libcli11-dev libinih-dev libnl-3-dev libnl-route-3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  curl microsocks python3 iproute2 procps psmisc systemd util-linux locales
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins fonts-liberation2 fonts-dejavu-core
  clang clang-format clang-tidy libclang-rt-dev
)

if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; else SUDO=; fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
