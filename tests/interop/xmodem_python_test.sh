#!/usr/bin/env bash
# XMODEM interoperability: tavzmd against python3-xmodem, both directions.
set -euo pipefail
exec /usr/bin/python3 "$TAVZMD_INTEROP/xmodem_matrix.py" python
