#!/usr/bin/env bash
# Makes docs/loop.gif, the animation at the top of the README: one loop as the
# capture display records it at its default size and delay. Says its size and
# how long the program took to write it. Then docs/your-flag.gif, a flag of
# the user's choice, by the command its page gives.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 0 ] || { echo "flag: make-docs.sh takes no arguments, not $1" >&2; exit 2; }
bash scripts/build.sh >&2
started=$(date +%s%N)
(cd assets && ../build/flag --output=../docs/loop.gif)
ended=$(date +%s%N)
echo "docs/loop.gif: $(stat -c %s docs/loop.gif) bytes, written in $(( (ended - started) / 1000000 )) ms"
./build/flag --image=docs/pennant.png --output=docs/your-flag.gif --size=320x240
