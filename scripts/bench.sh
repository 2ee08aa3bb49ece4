#!/usr/bin/env bash
# Builds everything and runs the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2
exec build/bench/flag_bench "$@"
