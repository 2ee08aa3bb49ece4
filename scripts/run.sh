#!/usr/bin/env bash
# Builds the demo and runs it from assets/, where flag.bmp lies; arguments go
# to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh flag
cd assets
exec ../build/flag "$@"
