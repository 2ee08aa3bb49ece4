#!/usr/bin/env bash
# Whole-program figures of the window under a private Xvfb server: CPU use at
# its 70 frames a second, time from start to the window on the screen, time
# from a key press to the end of the process, peak memory. Also the time of a
# one-frame capture run. Usage: scripts/measure.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh xvfb xdotool time >&2
bash scripts/build.sh >/dev/null
seconds=${1:-10}
flag=$PWD/build/flag
ticks=$(getconf CLK_TCK)
cd assets

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now_ms() { date +%s%3N; }

for screen in 1600x1200 640x480; do
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>/tmp/flag-measure-display 2>/dev/null &
    server=$!
    while [ ! -s /tmp/flag-measure-display ]; do sleep 0.05; done
    export DISPLAY=:$(cat /tmp/flag-measure-display)

    started=$(now_ms)
    FLAG_DISPLAY=window /usr/bin/time -f '%M' -o /tmp/flag-measure-rss "$flag" &
    runner=$!
    until xdotool search --onlyvisible --name '^flag$' >/dev/null 2>&1; do sleep 0.005; done
    shown=$(now_ms)
    sleep 2
    pid=$(pgrep -n -x flag)
    before=$(cpu_ticks "$pid")
    sleep "$seconds"
    after=$(cpu_ticks "$pid")
    typing_started=$(now_ms)
    xdotool key shift  # what typing costs on its own: starting xdotool and one key
    typing=$(( $(now_ms) - typing_started ))
    pressed=$(now_ms)
    xdotool key a
    wait "$runner"
    ended=$(( $(now_ms) - typing ))
    kill "$server"; wait "$server" 2>/dev/null || true
    rm -f /tmp/flag-measure-display

    echo "window $screen: CPU $(( (after - before) * 100 / ticks / seconds ))% of one core," \
         "start to window shown $(( shown - started )) ms, key to end $(( ended - pressed )) ms" \
         "(less ${typing} ms for xdotool itself)," \
         "peak memory $(( $(cat /tmp/flag-measure-rss) / 1024 )) MiB"
done

out=$(mktemp -d)
started=$(now_ms)
FLAG_DISPLAY=capture FLAG_CAPTURE_FRAMES=1 FLAG_CAPTURE_DIR="$out" /usr/bin/time -f '%M' -o /tmp/flag-measure-rss "$flag"
ended=$(now_ms)
echo "capture of one frame: $(( ended - started )) ms from start to end, peak memory $(( $(cat /tmp/flag-measure-rss) / 1024 )) MiB"
rm -rf "$out" /tmp/flag-measure-rss
