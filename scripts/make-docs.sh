#!/usr/bin/env bash
# Makes docs/loop.gif, the animation at the top of the README: one loop as the
# capture display records it at its default size and delay.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2
(cd assets && ../build/flag --display=capture --output=../docs/loop.gif)
echo "docs/loop.gif: $(stat -c %s docs/loop.gif) bytes"
