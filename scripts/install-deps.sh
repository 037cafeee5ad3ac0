#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and benchmark.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  libasio-dev libfmt-dev libcli11-dev nlohmann-json3-dev libinih-dev libnl-3-dev libnl-route-3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  curl microsocks dante-server python3 iproute2 procps psmisc systemd util-linux locales
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins fonts-liberation2 fonts-liberation fonts-dejavu-core
  # The tour (tools/tour): its windows on an X server in memory with a small window manager.
  xvfb openbox
  # The Windows build (cmake/toolchain-mingw64.cmake) and its checks under Wine. Debian ships
  # Wine's own fonts apart: without them Wine has no Tahoma, the face of every Windows dialog,
  # button and box, and draws them in a bitmap stand-in that no Windows user sees.
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 fonts-wine
  # The Windows wizard's icons made from its SVG images (wizard/win32/make_icons.py); its windows
  # shown under Wine on a virtual screen (scripts/wine-gui.sh), and that screen captured (xwd).
  librsvg2-bin xvfb x11-apps
  # The Windows setup program (installer/windows) and its checks under Wine.
  nsis
  # Formatting, static checks and the sanitizer build (scripts/format.sh, scripts/clang-tidy.sh,
  # scripts/sanitize.sh); a compiler cache.
  clang clang-format clang-tidy libclang-rt-dev ccache
  # The Debian packages: manual pages from --help, and their checks (scripts/test-packages.sh).
  help2man lintian
  # The check that the suite holds on a busy machine (README, "Test").
  stress-ng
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

# The Windows checks run Wine as a Russian Windows (ANSI code page 1251); Wine maps file names to
# Linux through this locale, so it must exist.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  $SUDO localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi
