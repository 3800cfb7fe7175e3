#!/usr/bin/env bash
# Installs what the Windows build and its tests under Wine need beyond the
# Linux set-up (scripts/install-deps.sh): the i686 cross compiler, Wine
# with its 32-bit part (a foreign architecture), and Xvfb for the windows
# the tests open. Without recommends: Wine's would bring a desktop's worth.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/apt-missing.sh
source scripts/apt-missing.sh

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd dpkg --add-architecture i386
fi
apt_install_missing --no-install-recommends -- g++-mingw-w64-i686-posix binutils-mingw-w64-i686 \
  wine wine32 xvfb xauth
