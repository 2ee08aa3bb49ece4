#!/usr/bin/env bash
# Builds the demo and runs it in the folder it was started from, so that
# relative paths mean what they say; arguments go to the program.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
bash "$project/scripts/build.sh" flag
exec "$project/build/flag" "$@"
