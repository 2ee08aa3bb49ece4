#!/usr/bin/env bash
# Whole-program figures of the window under a private Xvfb server, at several
# screen sizes: frames a second, CPU of the demo and of the X server, peak
# memory; then, timed from outside by build/measure_latency, from start to the
# first frame on the screen and from a key press to the end of the process,
# with and without a window manager, and the same for the terminal. Also the
# time of a one-frame capture run.
#   --seconds=N  measure each screen size for N seconds (10)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/x_server.sh
seconds=10
for argument in "$@"; do
    case "$argument" in
        --seconds=*)
            seconds=${argument#--seconds=}
            [[ "$seconds" =~ ^[1-9][0-9]*$ ]] ||
                { echo "flag: measure.sh takes a whole number of seconds, not $seconds" >&2; exit 2; } ;;
        *) echo "flag: measure.sh takes --seconds=N, not $argument" >&2; exit 2 ;;
    esac
done
bash scripts/install-deps.sh measure >&2
bash scripts/build.sh >/dev/null
flag=$PWD/build/flag
latency=$PWD/build/measure_latency
ticks=$(getconf CLK_TCK)
# Everything a run writes, its own, so that two runs at once keep apart.
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
counter=$PWD/build/count_frames.so
cd assets

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now_ms() { date +%s%3N; }
percent() { echo $(( ($2 - $1) * 100 / ticks / seconds )); }

for screen in 640x480 1600x1200 1920x1080 2560x1440 3840x2160; do
    start_x_server "$screen"
    rm -f "$work/frames"
    FLAG_DISPLAY=window FLAG_FRAME_COUNT="$work/frames" LD_PRELOAD=$counter \
        /usr/bin/time -f '%M' -o "$work/rss" "$flag" &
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
    read -r frames frame_seconds <"$work/frames"

    echo "window $screen: $(awk -v n="$frames" -v s="$frame_seconds" 'BEGIN {printf "%.1f", (n - 1) / s}') frames a second," \
         "CPU $(percent "$before" "$after")% of one core, X server $(percent "$server_before" "$server_after")%," \
         "peak memory $(( $(cat "$work/rss") / 1024 )) MiB"
done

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

started=$(now_ms)
FLAG_DISPLAY=capture FLAG_CAPTURE_FRAMES=1 FLAG_CAPTURE_DIR="$work/capture" /usr/bin/time -f '%M' -o "$work/rss" "$flag"
ended=$(now_ms)
echo "capture of one frame: $(( ended - started )) ms from start to end, peak memory $(( $(cat "$work/rss") / 1024 )) MiB"
