#!/usr/bin/env bash
# Makes docs/terminal-256.png and docs/terminal-truecolor.png: the same frame
# of the terminal view at 120 x 40 in each colour mode, the program's real
# output read by the tests' own screen model, one cell drawn as 6 x 12 pixels.
#   --frame=N      the Nth frame shown (4)
#   --image=FILE   the picture in FILE waved in place of the three bands
#   --prefix=PATH  the pictures' names before "256.png" (docs/terminal-)
set -euo pipefail
cd "$(dirname "$0")/.."
frame=4
prefix=docs/terminal-
for argument in "$@"; do
    case "$argument" in
        --frame=*)
            frame=${argument#--frame=}
            [[ "$frame" =~ ^[1-9][0-9]*$ ]] || { echo "flag: terminal-pictures.sh takes a frame from 1, not $frame" >&2; exit 2; } ;;
        --image=?*) export FLAG_IMAGE=$(realpath "${argument#--image=}") ;;
        --prefix=?*) prefix=${argument#--prefix=} ;;
        *) echo "flag: terminal-pictures.sh takes --frame=N, --image=FILE and --prefix=PATH, not $argument" >&2; exit 2 ;;
    esac
done
bash scripts/build.sh --tests flag terminal_picture >/dev/null
for colours in 256 truecolor; do
    picture=$(realpath -m "$prefix$colours.png")
    (cd assets && ../build/terminal_picture ../build/flag "$colours" "$frame" "$picture")
    echo "$prefix$colours.png" >&2
done
