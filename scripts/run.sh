#!/usr/bin/env bash
# Builds the demo and runs it from assets/, where flag.bmp lies.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2
cd assets
exec ../build/flag
