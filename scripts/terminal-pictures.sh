#!/usr/bin/env bash
# Makes docs/terminal-256.png and docs/terminal-truecolor.png: the same frame
# of the terminal view at 120 x 40 in each colour mode, as tmux shows the
# program's real output, drawn one cell as 6 x 12 pixels.
# Usage: scripts/terminal-pictures.sh [FRAME]  (default 4, the fourth frame shown)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh tmux python3 >&2
bash scripts/build.sh >/dev/null
frame=${1:-4}
work=$(mktemp -d)
socket=flag-pictures-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
in_tmux() { tmux -L "$socket" -f /dev/null "$@"; }

for colours in 256 truecolor; do
    # The program's whole output, recorded by script(1) on a 120 x 40 pane.
    in_tmux new-session -d -x 120 -y 40 \
        "cd assets && script -q -c 'FLAG_DISPLAY=terminal FLAG_COLORS=$colours ../build/flag' $work/recorded"
    sleep 1
    in_tmux send-keys q
    while [ -n "$(in_tmux list-sessions 2>/dev/null)" ]; do sleep 0.1; done

    # The output up to the end of the chosen frame, shown again by a fresh
    # pane and captured with its colours.
    python3 - "$work/recorded" "$frame" >"$work/frames" <<'PYTHON'
import sys
recorded = open(sys.argv[1], 'rb').read()
recorded = recorded[recorded.index(b'\x1b'):]  # script's own first line
end = b'\x1b[?2026l'
at = -1
for _ in range(int(sys.argv[2])):
    at = recorded.index(end, at + 1)
sys.stdout.buffer.write(recorded[:at + len(end)])
PYTHON
    in_tmux new-session -d -x 120 -y 40 "cat $work/frames; sleep 60"
    sleep 1
    in_tmux capture-pane -p -e -N >"$work/screen"
    in_tmux kill-server

    python3 - "$work/screen" "docs/terminal-$colours.png" <<'PYTHON'
import re, struct, sys, zlib

columns, rows, cell_width, cell_height = 120, 40, 6, 12
levels = [0, 95, 135, 175, 215, 255]

def xterm(n):
    if n >= 232:
        return (8 + 10 * (n - 232),) * 3
    n -= 16
    return (levels[n // 36], levels[n // 6 % 6], levels[n % 6])

black = (0, 0, 0)
cells = [[(black, black)] * columns for _ in range(rows)]
text = open(sys.argv[1], encoding='utf-8').read()
foreground = background = black
for row, line in enumerate(text.split('\n')[:rows]):
    column = 0
    for sgr, glyph in re.findall(r'\x1b\[([0-9;]*)m|(.)', line):
        if glyph:
            shape = {'\u2580': (foreground, background), '\u2584': (background, foreground),
                     '\u2588': (foreground, foreground)}
            if column < columns:
                cells[row][column] = shape.get(glyph, (background, background))
            column += 1
            continue
        values = [int(v or 0) for v in sgr.split(';')]
        i = 0
        while i < len(values):
            code = values[i]
            if code == 0:
                foreground = background = black
            elif code in (38, 48) and values[i + 1] == 5:
                colour = xterm(values[i + 2])
                i += 2
            elif code in (38, 48) and values[i + 1] == 2:
                colour = tuple(values[i + 2:i + 5])
                i += 4
            if code in (38, 48):
                if code == 38:
                    foreground = colour
                else:
                    background = colour
            i += 1

raw = bytearray()
for row in range(rows):
    for half in (0, 1):
        line = b''.join(bytes(cells[row][column][half]) * cell_width for column in range(columns))
        for _ in range(cell_height // 2):
            raw += b'\0' + line

def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

width, height = columns * cell_width, rows * cell_height
with open(sys.argv[2], 'wb') as out:
    out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
              chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))
PYTHON
    echo "docs/terminal-$colours.png" >&2
done
