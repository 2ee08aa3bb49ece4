#!/usr/bin/env bash
# The window's own CPU and frames a second at 1600 x 1200 full screen without
# graphics hardware: under a private Xvfb server, and under a private headless
# sway drawing with pixman (run by an unprivileged user where this runs as
# root), with the compositor's CPU beside it. CPU is the scheduler's own
# nanoseconds on a processor, every thread's.
# Usage: scripts/measure-wayland.sh [--seconds=N] [--image=PICTURE] [FLAG...]
#   (programs to compare, build/flag by default; each waves PICTURE if given)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/x_server.sh
seconds=10
image=
programs=()
for argument in "$@"; do
    case "$argument" in
        --seconds=*)
            seconds=${argument#--seconds=}
            [[ "$seconds" =~ ^[1-9][0-9]*$ ]] ||
                { echo "flag: measure-wayland.sh takes a whole number of seconds, not $seconds" >&2; exit 2; } ;;
        --image=*) image=$(realpath "${argument#--image=}") ;;
        -*) echo "flag: measure-wayland.sh takes --seconds=N, --image=PICTURE and programs, not $argument" >&2; exit 2 ;;
        *) programs+=("$(realpath "$argument")") ;;
    esac
done
bash scripts/install-deps.sh wayland >&2
if [ ${#programs[@]} -eq 0 ]; then
    bash scripts/build.sh flag >/dev/null
    programs=("$PWD/build/flag")
fi
work=$(mktemp -d)
chmod 755 "$work"
servers=()
trap 'for p in "${servers[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%.0f", sum }'; }
now_ns() { date +%s%N; }
frames_counted() { if [ -s "$1" ]; then od -An -t d8 "$1" | tr -d ' '; else echo 0; fi; }
percent() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { printf "%.1f", (b - a) * 100 / t }'; }
rate() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { printf "%.1f", (b - a) * 1e9 / t }'; }
bash scripts/build.sh count_frames >/dev/null
# A copy the unprivileged user can load.
counter=$work/count_frames.so
cp build/count_frames.so "$counter"
chmod 755 "$counter"

# The CPU of the program started as process `$1` and of the server `$2`, and
# the frames a second the program counts into `$3`, over the seconds, after
# two to settle; the program is then ended.
measure() {
    local runner=$1 server=$2 count=$3
    sleep 2
    local before server_before frames_before started after server_after frames_after ended
    before=$(cpu_ns "$runner") server_before=$(cpu_ns "$server") frames_before=$(frames_counted "$count")
    started=$(now_ns)
    sleep "$seconds"
    after=$(cpu_ns "$runner") server_after=$(cpu_ns "$server") frames_after=$(frames_counted "$count")
    ended=$(now_ns)
    kill "$runner"
    while kill -0 "$runner" 2>/dev/null; do sleep 0.05; done
    local span=$((ended - started))
    echo "$(percent "$before" "$after" $span) $(percent "$server_before" "$server_after" $span)" \
         "$(rate "$frames_before" "$frames_after" $span)"
}

start_x_server 1600x1200
servers+=("$server")
x_server=$server x_display=$DISPLAY

mkdir -m 700 "$work/runtime"
[ ${#as_user[@]} -eq 0 ] || chown 65534:65534 "$work/runtime"
printf 'xwayland disable\noutput HEADLESS-1 resolution 1600x1200\n' >"$work/sway.conf"
chmod 644 "$work/sway.conf"
env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$work/runtime" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 "${as_user[@]}" sway -c "$work/sway.conf" >/dev/null 2>&1 &
servers+=($!)
sway=$!
until socket=$(ls "$work/runtime" 2>/dev/null | grep -E '^wayland-[0-9]+$'); do sleep 0.05; done

# A copy of each program the unprivileged user can run, in a folder of its own.
for n in "${!programs[@]}"; do
    program=${programs[$n]}
    mkdir -m 755 "$work/$n"
    cp "$program" "$work/$n/flag"
    chmod 755 "$work/$n/flag"
    options=()
    if [ -n "$image" ]; then
        cp "$image" "$work/$n/picture"
        chmod 644 "$work/$n/picture"
        options=(--image=picture)
    fi
    [ ${#as_user[@]} -eq 0 ] || chown 65534:65534 "$work/$n"
    (cd "$work/$n" && exec env DISPLAY="$x_display" FLAG_DISPLAY=window FLAG_FRAME_COUNT="$work/$n/x-frames" \
        LD_PRELOAD="$counter" ./flag "${options[@]}") &
    read -r x_cpu x_server_cpu x_frames <<<"$(measure $! "$x_server" "$work/$n/x-frames")"
    # The counter is loaded into the demo alone, by the user it runs as.
    (cd "$work/$n" && exec "${as_user[@]}" env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$work/runtime" \
        WAYLAND_DISPLAY="$socket" FLAG_FRAME_COUNT="$work/$n/wayland-frames" LD_PRELOAD="$counter" ./flag "${options[@]}") &
    read -r w_cpu w_server_cpu w_frames <<<"$(measure $! "$sway" "$work/$n/wayland-frames")"
    echo "$program, 1600 x 1200: X11 (Xvfb) $x_frames frames a second, $x_cpu% of one core, X server $x_server_cpu%;" \
         "Wayland (sway, pixman) $w_frames frames a second, $w_cpu%, compositor $w_server_cpu%:" \
         "$(awk -v w="$w_cpu" -v x="$x_cpu" 'BEGIN { printf "%.1f", (x > 0 ? w / x : 0) }') x"
done
