#!/usr/bin/env bash
# Whole-program figures of the window under a private Xvfb server, at several
# screen sizes: frames a second, CPU of the demo and of the X server, peak
# memory; then, timed from outside by build/measure_latency, from start to the
# first frame on the screen and from a key press to the end of the process,
# with and without a window manager, and the same for the terminal. Also the
# time of a one-frame capture run.
# Usage: scripts/measure.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh xvfb xdotool openbox x11-utils time gcc >&2
bash scripts/build.sh >/dev/null
seconds=${1:-10}
flag=$PWD/build/flag
latency=$PWD/build/measure_latency
ticks=$(getconf CLK_TCK)
counter=$PWD/build/count_frames.so
gcc -O2 -shared -fPIC -o "$counter" scripts/count_frames.c -ldl
cd assets

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now_ms() { date +%s%3N; }
percent() { echo $(( ($2 - $1) * 100 / ticks / seconds )); }

# A private X server of the size given, as DISPLAY; `server` is its process.
start_x_server() {
    rm -f /tmp/flag-measure-display
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>/tmp/flag-measure-display 2>/dev/null &
    server=$!
    trap 'kill "$server" 2>/dev/null || true' EXIT
    while [ ! -s /tmp/flag-measure-display ]; do sleep 0.05; done
    export DISPLAY=:$(cat /tmp/flag-measure-display)
}

stop_x_server() {
    kill "$server"; wait "$server" 2>/dev/null || true
    rm -f /tmp/flag-measure-display
}

for screen in 640x480 1600x1200 1920x1080 2560x1440 3840x2160; do
    start_x_server "$screen"
    rm -f /tmp/flag-measure-frames
    FLAG_DISPLAY=window FLAG_FRAME_COUNT=/tmp/flag-measure-frames LD_PRELOAD=$counter \
        /usr/bin/time -f '%M' -o /tmp/flag-measure-rss "$flag" &
    runner=$!
    until xdotool search --onlyvisible --name '^flag$' >/dev/null 2>&1; do
        kill -0 "$runner" 2>/dev/null || { echo "the demo ended before its window was shown at $screen" >&2; exit 1; }
        sleep 0.005
    done
    sleep 2
    pid=$(pgrep -P "$runner" -x flag)
    before=$(cpu_ticks "$pid")
    server_before=$(cpu_ticks "$server")
    sleep "$seconds"
    after=$(cpu_ticks "$pid")
    server_after=$(cpu_ticks "$server")
    xdotool key a
    wait "$runner"
    stop_x_server
    read -r frames frame_seconds </tmp/flag-measure-frames

    echo "window $screen: $(awk -v n="$frames" -v s="$frame_seconds" 'BEGIN {printf "%.1f", (n - 1) / s}') frames a second," \
         "CPU $(percent "$before" "$after")% of one core, X server $(percent "$server_before" "$server_after")%," \
         "peak memory $(( $(cat /tmp/flag-measure-rss) / 1024 )) MiB"
done
rm -f /tmp/flag-measure-frames

for screen in 640x480 1600x1200 1920x1080 3840x2160; do
    for manager in none openbox; do
        start_x_server "$screen"
        if [ "$manager" = openbox ]; then
            openbox --sm-disable >/dev/null 2>&1 &
            wm=$!
            until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do sleep 0.05; done
        fi
        echo "window $screen, window manager $manager: $("$latency" window 10 "$flag")"
        [ "$manager" = none ] || { kill "$wm"; wait "$wm" 2>/dev/null || true; }
        stop_x_server
    done
done
echo "terminal 160x50: $("$latency" terminal 10 "$flag" --display=terminal)"

out=$(mktemp -d)
started=$(now_ms)
FLAG_DISPLAY=capture FLAG_CAPTURE_FRAMES=1 FLAG_CAPTURE_DIR="$out" /usr/bin/time -f '%M' -o /tmp/flag-measure-rss "$flag"
ended=$(now_ms)
echo "capture of one frame: $(( ended - started )) ms from start to end, peak memory $(( $(cat /tmp/flag-measure-rss) / 1024 )) MiB"
rm -rf "$out" /tmp/flag-measure-rss
