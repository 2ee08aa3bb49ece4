#!/usr/bin/env bash
# Whole-program figures of the window under a private Xvfb server, at several
# screen sizes: frames a second, CPU of the demo and of the X server (the
# scheduler's own nanoseconds on a processor, every thread's), peak memory,
# and at one size the same with a photograph of many colours; then, timed from outside by build/measure_latency, from start to the
# first frame on the screen and from a key press to the end of the process,
# with and without a window manager, and the same for the terminal. Also the
# time of a one-frame capture run.
#   --seconds=N   measure each screen size for N seconds (10)
#   --photo       only the window at 1600 x 1200 with the flag and with the
#                 photograph, for each program named after the options
#                 (build/flag by default), in turns, pinned to one processor
#   --rounds=N    with --photo, so many turns of them all (5)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/x_server.sh
seconds=10 photo_only=no rounds=5 programs=()
for argument in "$@"; do
    case "$argument" in
        --seconds=*)
            seconds=${argument#--seconds=}
            [[ "$seconds" =~ ^[1-9][0-9]*$ ]] ||
                { echo "flag: measure.sh takes a whole number of seconds, not $seconds" >&2; exit 2; } ;;
        --rounds=*)
            rounds=${argument#--rounds=}
            [[ "$rounds" =~ ^[1-9][0-9]*$ ]] ||
                { echo "flag: measure.sh takes a whole number of rounds, not $rounds" >&2; exit 2; } ;;
        --photo) photo_only=yes ;;
        -*) echo "flag: measure.sh takes --seconds=N, --photo and --rounds=N, not $argument" >&2; exit 2 ;;
        *) programs+=("$(realpath "$argument")") ;;
    esac
done
[ "${#programs[@]}" -eq 0 ] || [ "$photo_only" = yes ] ||
    { echo "flag: measure.sh compares programs only with --photo" >&2; exit 2; }
bash scripts/install-deps.sh measure >&2
bash scripts/build.sh >/dev/null
flag=$PWD/build/flag
[ "${#programs[@]}" -gt 0 ] || programs=("$flag")
latency=$PWD/build/measure_latency
# Everything a run writes, its own, so that two runs at once keep apart.
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
counter=$PWD/build/count_frames.so
cd assets

cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%.0f", sum }'; }
now_ms() { date +%s%3N; }
now_ns() { date +%s%N; }
frames_counted() { if [ -s "$1" ]; then od -An -t d8 "$1" | tr -d ' '; else echo 0; fi; }
percent() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { printf "%.1f", (b - a) * 100 / t }'; }
photo=$work/photo.png
# A photograph of many colours, made here: plasma under noise.
/usr/bin/convert -seed 7 -size 320x240 plasma:fractal -attenuate 0.4 +noise Gaussian "$photo"

# The window at SCREEN for $seconds seconds of PROGRAM, after two to settle,
# with any further arguments given to it; under $pinned where that is set.
measure_window() {
    local screen=$1 program=$2 shown=$3
    shift 3
    start_x_server "$screen"
    rm -f "$work/frames"
    FLAG_DISPLAY=window /usr/bin/time -f '%M' -o "$work/rss" \
        env FLAG_FRAME_COUNT="$work/frames" LD_PRELOAD="$counter" ${pinned:-} "$program" "$@" &
    runner=$!
    until xdotool search --onlyvisible --name '^flag$' >/dev/null 2>&1; do
        kill -0 "$runner" 2>/dev/null || { echo "the demo ended before its window was shown at $screen" >&2; exit 1; }
        sleep 0.005
    done
    sleep 2
    pid=$(pgrep -P "$runner")
    before=$(cpu_ns "$pid") server_before=$(cpu_ns "$server") frames_before=$(frames_counted "$work/frames")
    started=$(now_ns)
    sleep "$seconds"
    after=$(cpu_ns "$pid") server_after=$(cpu_ns "$server") frames_after=$(frames_counted "$work/frames")
    ended=$(now_ns)
    xdotool key a
    wait "$runner"
    stop_x_server
    span=$((ended - started))
    echo "window $screen$shown:" \
         "$(awk -v a="$frames_before" -v b="$frames_after" -v t=$span 'BEGIN {printf "%.1f", (b - a) * 1e9 / t}') frames a second," \
         "CPU $(percent "$before" "$after" $span)% of one core" \
         "($(awk -v a="$before" -v b="$after" -v fa="$frames_before" -v fb="$frames_after" \
             'BEGIN {printf "%.0f", (b - a) / 1000 / (fb - fa)}') µs a frame)," \
         "X server $(percent "$server_before" "$server_after" $span)%," \
         "peak memory $(( $(cat "$work/rss") / 1024 )) MiB"
}

if [ "$photo_only" = yes ]; then
    pinned="taskset -c $(( $(nproc) - 1 ))"
    for round in $(seq "$rounds"); do
        for program in "${programs[@]}"; do
            echo "$program, round $round:"
            measure_window 1600x1200 "$program" ""
            measure_window 1600x1200 "$program" ", a photograph" --image="$photo"
        done
    done
    exit 0
fi

for run in 640x480 1600x1200 1920x1080 2560x1440 3840x2160 1600x1200:photo; do
    screen=${run%%:*}
    if [ "$run" != "$screen" ]; then
        measure_window "$screen" "$flag" ", a photograph" --image="$photo"
    else
        measure_window "$screen" "$flag" ""
    fi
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
