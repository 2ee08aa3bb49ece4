#!/usr/bin/env bash
# Bytes of the GIF of one loop (640 x 480) of the default flag, of stripes, of
# the pennant, of a photograph and of Brazil, each beside what `gifsicle -O3`
# makes of the same file.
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
photo=$work/photo.png
# A photograph of many colours, made here: plasma under noise.
/usr/bin/convert -seed 7 -size 320x240 plasma:fractal -attenuate 0.4 +noise Gaussian "$photo"
flags=("default:" "stripes:--stripes=black,red,gold" "pennant:--image=$PWD/docs/pennant.png" "photo:--image=$photo"
       "br:--flag=br")
cd assets
for program in "${programs[@]}"; do
    for case in "${flags[@]}"; do
        name=${case%%:*} option=${case#*:}
        "$program" ${option:+"$option"} --output="$work/$name.gif"
        gifsicle -O3 "$work/$name.gif" -o "$work/$name-O3.gif" 2>/dev/null
        ours=$(stat -c %s "$work/$name.gif") theirs=$(stat -c %s "$work/$name-O3.gif")
        echo "$program, $name: $ours bytes, gifsicle -O3 $theirs: $(awk "BEGIN { printf \"%.4f\", $ours / $theirs }") x"
    done
done
