#!/usr/bin/env bash
# Bytes a frame and frames a second of the terminal's pixels, sixel and kitty,
# at 640 x 480 and 1280 x 960: first read as fast as a pseudo-terminal takes
# them (the program's own limit), then drawn by xterm (as a VT340) and by
# kitty under a private Xvfb server, each told the size exactly.
# Usage: scripts/measure-terminal-graphics.sh [--image=PICTURE] [SECONDS [FLAG...]]
#   (programs to compare, build/flag by default; each waves PICTURE if given)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/x_server.sh
bash scripts/install-deps.sh terminals >&2
shown=()
if [[ "${1:-}" == --image=* ]]; then
    shown=(--image="$(realpath "${1#--image=}")")
    shift
fi
seconds=${1:-10}
programs=()
for program in "${@:2}"; do programs+=("$(realpath "$program")"); done
if [ ${#programs[@]} -eq 0 ]; then
    bash scripts/build.sh flag >/dev/null
    programs=("$PWD/build/flag")
fi
relay=$PWD/scripts/terminal_relay.py
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
cd assets

declare -A cells=([640x480]="80 24" [1280x960]="160 48")
sizes=(640x480 1280x960)

# Each line names its program where there are several.
label() { [ ${#programs[@]} -eq 1 ] || printf '%s, ' "$1"; }

for flag in "${programs[@]}"; do
    for size in "${sizes[@]}"; do
        for protocol in sixel kitty; do
            echo "$(label "$flag")pseudo-terminal, $protocol, $size: $(python3 "$relay" "$seconds" ${cells[$size]} \
                ${size/x/ } "$flag" "${shown[@]}" --display=terminal --graphics=$protocol)"
        done
    done
done

start_x_server 1600x1200

for flag in "${programs[@]}"; do
    for size in "${sizes[@]}"; do
        width=${size%x*} height=${size#*x}
        relayed="python3 $relay $seconds ${cells[$size]} $width $height $flag ${shown[*]} --display=terminal"
        # Windows a little larger than the picture: xterm's cells are 6 x 13.
        xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -bw 0 -b 0 \
            -geometry "$(( width / 6 + 1 ))x$(( height / 13 + 1 ))+0+0" \
            -e sh -c "$relayed --graphics=sixel 2>$work/xterm" 2>/dev/null
        echo "$(label "$flag")xterm, sixel, $size: $(cat "$work/xterm")"
        kitty --config NONE -o window_padding_width=0 -o initial_window_width=$(( width + 10 )) \
            -o initial_window_height=$(( height + 10 )) sh -c "$relayed --graphics=kitty 2>$work/kitty" 2>/dev/null
        echo "$(label "$flag")kitty, kitty, $size: $(cat "$work/kitty")"
    done
done
