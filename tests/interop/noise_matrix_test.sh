#!/usr/bin/env bash
# The noise matrix through line_relay (noise_matrix.py): the cells the test
# run can afford. `noise_matrix.py --full` runs every cell.
set -euo pipefail
exec /usr/bin/python3 "$TAVZMD_INTEROP/noise_matrix.py"
