# Sourced by the scripts that draw under an X server of their own, with
# $work a folder of theirs. start_x_server SIZE starts Xvfb with one screen
# of SIZE (1024x768) in 24-bit colour, on a display number it finds free, and
# returns once it takes clients, with DISPLAY set to it and its process in
# $server; stop_x_server ends it.
start_x_server() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
    server=$!
    while [ ! -s "$work/display" ]; do
        kill -0 "$server" 2>/dev/null || { echo "flag: Xvfb ended before it took clients" >&2; return 1; }
        sleep 0.05
    done
    export DISPLAY=:$(cat "$work/display")
}

stop_x_server() {
    kill "$server"; wait "$server" 2>/dev/null || true
    server=
}
