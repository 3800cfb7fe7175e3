#!/usr/bin/env bash
# Installs the Debian packages and npm modules the Linux build and its
# tests need; asks apt only when something is missing.
#
#   scripts/install-deps.sh          everything the Linux lanes of the test
#                                    command need (build, tests, ASan, tidy,
#                                    fuzz, the man page and the packages)
#   scripts/install-deps.sh --demo   only what building the tool and a
#                                    transfer between two of them need
# The Windows build's packages are scripts/install-deps-windows.sh's.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/apt-missing.sh
source scripts/apt-missing.sh

build_packages=(cmake ninja-build g++)
if [ "${1:-}" = --demo ]; then
  apt_install_missing "${build_packages[@]}"
  exit 0
fi

# The tests and their peers; clang for the fuzz lane and tidy; scdoc for
# the man page; dpkg-dev (dpkg-shlibdeps) and file for cpack's packages;
# man-db, groff and col to render the page; zsh and fish to check their
# completions.
apt_install_missing "${build_packages[@]}" clang clang-format clang-tidy libclang-rt-14-dev \
  libgtest-dev libbenchmark-dev pkg-config locales lrzsz python3-xmodem socat tmux \
  scdoc dpkg-dev file man-db groff-base bsdextrautils zsh fish
# Node may come from elsewhere than Debian; its npm then clashes with Debian's.
node_missing=()
command -v node >/dev/null || node_missing+=(nodejs)
command -v npm >/dev/null || node_missing+=(npm)
((${#node_missing[@]} == 0)) || apt_install_missing "${node_missing[@]}"

if [ -f tests/interop/package.json ] && [ ! -d tests/interop/node_modules/zmodem.js ]; then
  (cd tests/interop && npm install --silent --no-audit --no-fund >/dev/null)
fi
