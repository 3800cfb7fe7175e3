#!/usr/bin/env bash
# XMODEM interoperability: tavzmd against lrzsz's sx and rx, through a pty pair, both directions.
set -euo pipefail
exec /usr/bin/python3 "$TAVZMD_INTEROP/xmodem_matrix.py" pty
