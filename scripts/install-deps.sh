#!/usr/bin/env bash
# Installs the Debian packages and npm modules the build and the tests need;
# asks apt only when something is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang clang-format clang-tidy libclang-rt-14-dev libgtest-dev
          libbenchmark-dev locales lrzsz python3-xmodem socat tmux)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node may come from elsewhere than Debian; its npm then clashes with Debian's.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The Windows tests of Japanese file names run Wine under a Japanese
# locale, from which it takes code page 932.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf-\?8'; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "generating the locale ja_JP.UTF-8"
  $sudo_cmd localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
fi

if [ -f tests/interop/package.json ] && [ ! -d tests/interop/node_modules/zmodem.js ]; then
  (cd tests/interop && npm install --silent --no-audit --no-fund >/dev/null)
fi

# The Windows build and its tests under Wine: the i686 cross compiler, Wine
# with its 32-bit part (a foreign architecture), and Xvfb for the windows
# the tests open. Without recommends: Wine's would bring a desktop's worth.
windows_packages=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32 xvfb xauth)
windows_missing=()
for p in "${windows_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || windows_missing+=("$p")
done
if ((${#windows_missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "installing: ${windows_missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo_cmd dpkg --add-architecture i386
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends \
    "${windows_missing[@]}" >/dev/null
fi
