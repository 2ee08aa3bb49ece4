#!/usr/bin/env bash
# Makes docs/terminal-sixel.png and docs/terminal-kitty.png (or other names
# for another picture): the program's
# pixels in xterm (started as a VT340, drawing sixel images) and in kitty,
# each about 640 x 480 pixels, under a private Xvfb server. The program is
# stopped for the screenshot, so that the terminal has drawn a whole frame.
# Usage: scripts/terminal-graphics-pictures.sh [SECONDS] [--image=FILE --prefix=PATH]
#   SECONDS       the time before the screenshot (default 2)
#   --image=FILE  the picture in FILE waved in place of the three bands
#   --prefix=PATH the pictures' names before "sixel.png" (docs/terminal-)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/x_server.sh
seconds=2
prefix=docs/terminal-
for argument in "$@"; do
    case "$argument" in
        --image=?*) export FLAG_IMAGE=$(realpath "${argument#--image=}") ;;
        --prefix=?*) prefix=${argument#--prefix=} ;;
        *)
            [[ "$argument" =~ ^[0-9]+$ ]] ||
                { echo "flag: terminal-graphics-pictures.sh takes SECONDS, --image=FILE and --prefix=PATH, not $argument" >&2; exit 2; }
            seconds=$argument ;;
    esac
done
bash scripts/install-deps.sh pictures >&2
bash scripts/build.sh >/dev/null
flag=$PWD/build/flag
work=$(mktemp -d)
server=
terminal=
trap '[ -z "$terminal" ] || kill "$terminal" 2>/dev/null || true; [ -z "$server" ] || kill "$server" 2>/dev/null || true
      rm -rf "$work"' EXIT

start_x_server 1024x768

# The terminal at the screen's top left, the program in it (its process
# number in $work/pid), and the screenshot of the terminal's window.
picture() {
    local name=$1 class=$2
    shift 2
    rm -f "$work/pid"
    (cd assets && exec "$@" sh -c "$flag --display=terminal & echo \$! >$work/pid; wait") 2>/dev/null &
    terminal=$!
    while [ ! -s "$work/pid" ]; do sleep 0.05; done
    sleep "$seconds"
    kill -STOP "$(cat "$work/pid")"
    sleep 1
    eval "$(xdotool search --class "$class" getwindowgeometry --shell)"
    /usr/bin/convert x:root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$prefix$name.png"
    kill -CONT "$(cat "$work/pid")"
    kill "$terminal"
    wait "$terminal" 2>/dev/null || true
    terminal=
    echo "$prefix$name.png"
}

# xterm's cells are 6 x 13 pixels: 107 x 37 of them are 642 x 481.
picture sixel XTerm env FLAG_GRAPHICS=sixel xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -bw 0 -b 0 \
    -geometry 107x37+0+0 -e
picture kitty kitty kitty --config NONE -o window_padding_width=0 -o placement_strategy=top-left \
    -o initial_window_width=640 -o initial_window_height=480
