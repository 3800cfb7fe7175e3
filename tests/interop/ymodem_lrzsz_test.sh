#!/usr/bin/env bash
# YMODEM interoperability: tavzmd against lrzsz's sb and rb, both
# directions, batches and single files, 128-byte and 1K blocks, YMODEM-g.
set -euo pipefail
exec /usr/bin/python3 "$TAVZMD_INTEROP/ymodem_matrix.py"
