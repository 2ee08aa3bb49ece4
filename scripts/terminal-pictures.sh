#!/usr/bin/env bash
# Makes docs/terminal-256.png and docs/terminal-truecolor.png: the same frame
# of the terminal view at 120 x 40 in each colour mode, the program's real
# output read by the tests' own screen model, one cell drawn as 6 x 12 pixels.
#   --frame=N  the Nth frame shown (4)
set -euo pipefail
cd "$(dirname "$0")/.."
frame=4
for argument in "$@"; do
    case "$argument" in
        --frame=*)
            frame=${argument#--frame=}
            [[ "$frame" =~ ^[1-9][0-9]*$ ]] || { echo "flag: terminal-pictures.sh takes a frame from 1, not $frame" >&2; exit 2; } ;;
        *) echo "flag: terminal-pictures.sh takes --frame=N, not $argument" >&2; exit 2 ;;
    esac
done
bash scripts/build.sh --tests flag terminal_picture >/dev/null
for colours in 256 truecolor; do
    (cd assets && ../build/terminal_picture ../build/flag "$colours" "$frame" "../docs/terminal-$colours.png")
    echo "docs/terminal-$colours.png" >&2
done
