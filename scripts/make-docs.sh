#!/usr/bin/env bash
# Makes docs/loop.gif, the animation at the top of the README: one loop as the
# capture display records it at its default size and delay. Says its size and
# how long the program took to write it. Then docs/your-flag.gif, a flag of
# the user's choice, by the command its page gives.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/x_server.sh
[ $# -eq 0 ] || { echo "flag: make-docs.sh takes no arguments, not $1" >&2; exit 2; }
bash scripts/build.sh >&2
started=$(date +%s%N)
(cd assets && ../build/flag --output=../docs/loop.gif)
ended=$(date +%s%N)
echo "docs/loop.gif: $(stat -c %s docs/loop.gif) bytes, written in $(( (ended - started) / 1000000 )) ms"
./build/flag --image=docs/pennant.png --output=docs/your-flag.gif --size=320x240

# docs/own-colours.png: a photograph (ImageMagick's own rose), Mexico and
# Portugal (the iso-flags-svg set, drawn by ImageMagick) waved as they were
# before points kept their own colours (the program of revision $before, in
# four colours) and as they are now, side by side, each the first frame of a
# capture, stretched to the cloth as before and as ?flag= waves them; then
# each one's colour error at rest. And docs/own-colours-
# displays.png: Portugal on every display, the page's ?flag=pt among them.
before=${FLAG_DOCS_BEFORE:-338098d}
flags=/usr/share/iso-flags-svg/country-4x3
bash scripts/install-deps.sh pictures browser >&2
[ -d "$flags" ] || { echo "flag: make-docs.sh needs the flags of Debian's iso-flags-svg in $flags" >&2; exit 1; }
bash scripts/build.sh flag colour_error >&2
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/before"
git archive "$before" | tar -x -C "$work/before"
cmake -S "$work/before" -B "$work/before/build" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/before/build" --parallel "$(nproc)" --target flag >/dev/null
# 400 x 240: each point of the cloth two by two of its pixels.
/usr/bin/convert rose: -resize '400x240!' "$work/photograph.png"
for country in mx pt; do
    /usr/bin/convert -background none "$flags/$country.svg" -resize '800x600!' "$work/$country.png"
done
rows=()
for picture in photograph mx pt; do
    "$work/before/build/flag" --image="$work/$picture.png" --output="$work/$picture-before.png" --frames=1
    ./build/flag --image="$work/$picture.png" --fit=stretch --output="$work/$picture-after.png" --frames=1
    for when in before after; do
        echo "$picture, $when: $(./build/colour_error "$work/$picture.png" "$work/$picture-$when.png")"
    done
    rows+=(\( "$work/$picture-before.png" "$work/$picture-after.png" +append \))
done
/usr/bin/convert "${rows[@]}" -append docs/own-colours.png
echo docs/own-colours.png

# The window under a private X server, the PNG frame and the GIF's first,
# the terminal's cells in either colour mode, sixel in xterm and kitty, and
# the page in headless Chromium.
shown=$flags/pt.svg
# Stretched as ?flag=pt waves it, on every display and in the terminals' scripts.
export FLAG_FIT=stretch
start_x_server 1024x768
./build/flag --windowed --display=window "$shown" &
running=$!
eval "$(xdotool search --sync --name '^flag$' getwindowgeometry --shell)"
sleep 1
/usr/bin/convert x:root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/window.png"
kill "$running"
unset DISPLAY
./build/flag "$shown" --output="$work/frame.png" --frames=1
./build/flag "$shown" --output="$work/loop.gif"
/usr/bin/convert "$work/loop.gif[0]" "$work/gif.png"
bash scripts/terminal-pictures.sh --image="$shown" --prefix="$work/terminal-"
bash scripts/terminal-graphics-pictures.sh --image="$shown" --prefix="$work/terminal-"
bash scripts/web.sh --build-only >&2
python3 -m http.server --bind 127.0.0.1 --directory build-web/page 8731 >/dev/null 2>&1 &
running=$!
sleep 1
chromium --headless=new --no-sandbox --disable-background-networking --disable-component-update --disable-sync \
    --no-first-run --hide-scrollbars --window-size=640,480 --virtual-time-budget=8000 \
    --screenshot="$work/page.png" "http://127.0.0.1:8731/?flag=pt" >/dev/null 2>&1
kill "$running"
labelled=()
for picture in "window:window" "frame:PNG frame" "gif:GIF" "terminal-truecolor:24-bit cells" \
    "terminal-256:256-colour cells" "terminal-sixel:sixel (xterm)" "terminal-kitty:kitty" "page:the page"; do
    labelled+=(-label "${picture#*:}" "$work/${picture%%:*}.png")
done
montage "${labelled[@]}" -geometry 320x240+6+6 -tile 4x -background black -fill white docs/own-colours-displays.png
echo docs/own-colours-displays.png
