#!/usr/bin/env bash
# Bytes of the GIF of one loop (640 x 480) of the default flag, of stripes and
# of a picture, each beside what `gifsicle -O3` makes of the same file.
# Usage: scripts/measure-gif.sh [FLAG...]  (programs to compare; build/flag by default)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh gif >&2
if [ $# -eq 0 ]; then
    bash scripts/build.sh flag >/dev/null
    set -- "$PWD/build/flag"
fi
programs=()
for program in "$@"; do programs+=("$(realpath "$program")"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=("default:" "stripes:--stripes=black,red,gold" "picture:--image=$PWD/docs/pennant.png")
cd assets
for program in "${programs[@]}"; do
    for case in "${flags[@]}"; do
        name=${case%%:*} option=${case#*:}
        "$program" ${option:+"$option"} --output="$work/$name.gif"
        gifsicle -O3 "$work/$name.gif" -o "$work/$name-O3.gif"
        ours=$(stat -c %s "$work/$name.gif") theirs=$(stat -c %s "$work/$name-O3.gif")
        echo "$program, $name: $ours bytes, gifsicle -O3 $theirs: $(awk "BEGIN { printf \"%.4f\", $ours / $theirs }") x"
    done
done
