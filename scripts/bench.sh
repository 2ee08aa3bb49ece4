#!/usr/bin/env bash
# Builds the benchmarks, with the tests they share a build with, and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh --tests flag_bench >&2
exec build/bench/flag_bench "$@"
