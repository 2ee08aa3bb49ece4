#!/usr/bin/env bash
# The window's own CPU at 1600 x 1200 full screen without graphics hardware:
# under a private Xvfb server, and under a private headless sway drawing with
# pixman (run by an unprivileged user where this runs as root), with the
# compositor's CPU beside it.
# Usage: scripts/measure-wayland.sh [--seconds=N] [FLAG...]  (programs to compare; build/flag by default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/x_server.sh
seconds=10
programs=()
for argument in "$@"; do
    case "$argument" in
        --seconds=*)
            seconds=${argument#--seconds=}
            [[ "$seconds" =~ ^[1-9][0-9]*$ ]] ||
                { echo "flag: measure-wayland.sh takes a whole number of seconds, not $seconds" >&2; exit 2; } ;;
        -*) echo "flag: measure-wayland.sh takes --seconds=N and programs, not $argument" >&2; exit 2 ;;
        *) programs+=("$(realpath "$argument")") ;;
    esac
done
bash scripts/install-deps.sh wayland >&2
if [ ${#programs[@]} -eq 0 ]; then
    bash scripts/build.sh flag >/dev/null
    programs=("$PWD/build/flag")
fi
ticks=$(getconf CLK_TCK)
work=$(mktemp -d)
chmod 755 "$work"
servers=()
trap 'for p in "${servers[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
percent() { awk -v a="$1" -v b="$2" -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.1f", (b - a) * 100 / t / s }'; }

# The CPU of the program started as process `$1` and of the server `$2`
# over the seconds, after two to settle; the program is then ended.
measure() {
    local runner=$1 server=$2
    sleep 2
    local before server_before after server_after
    before=$(cpu_ticks "$runner") server_before=$(cpu_ticks "$server")
    sleep "$seconds"
    after=$(cpu_ticks "$runner") server_after=$(cpu_ticks "$server")
    kill "$runner"
    while kill -0 "$runner" 2>/dev/null; do sleep 0.05; done
    echo "$(percent "$before" "$after") $(percent "$server_before" "$server_after")"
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
    (cd "$work/$n" && exec env DISPLAY="$x_display" FLAG_DISPLAY=window ./flag) &
    read -r x_cpu x_server_cpu <<<"$(measure $! "$x_server")"
    (cd "$work/$n" && exec env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY="$socket" \
        "${as_user[@]}" ./flag) &
    read -r w_cpu w_server_cpu <<<"$(measure $! "$sway")"
    echo "$program, 1600 x 1200: X11 (Xvfb) $x_cpu% of one core, X server $x_server_cpu%;" \
         "Wayland (sway, pixman) $w_cpu%, compositor $w_server_cpu%:" \
         "$(awk -v w="$w_cpu" -v x="$x_cpu" 'BEGIN { printf "%.1f", (x > 0 ? w / x : 0) }') x"
done
