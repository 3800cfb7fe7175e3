#!/usr/bin/env bash
# The misuse program as a caller builds it: the library installed into a
# scratch prefix, the program compiled as C against it with nothing but
# pkg-config (with the build's sanitizers), then run in a time zone of its
# own, which the library must leave alone.
#
# Environment: TAVZMD_BUILD (the build tree), TAVZMD_CALLER_TESTS (this
# directory), TAVZMD_EXAMPLE_FLAGS (the build's sanitizer flags).
set -euo pipefail
work=$(mktemp -d /tmp/tavzmd-misuse-XXXXXX)
trap 'rm -rf "$work"' EXIT
flags=${TAVZMD_EXAMPLE_FLAGS:-}

cmake --install "$TAVZMD_BUILD" --prefix "$work/prefix" >/dev/null
export PKG_CONFIG_PATH=$work/prefix/lib/pkgconfig
export LD_LIBRARY_PATH=$work/prefix/lib
# shellcheck disable=SC2086 # the flags are words
cc -std=c99 -Wall -Wextra -Werror $flags "$TAVZMD_CALLER_TESTS/caller_misuse.c" \
  $(pkg-config --cflags --libs tavzmd) -lpthread -o "$work/caller_misuse"
mkdir "$work/run"
TZ=Europe/Berlin timeout 240 "$work/caller_misuse" "$work/run" "${TAVZMD_CANCEL_ROUNDS:-200}"
