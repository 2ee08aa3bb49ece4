#!/bin/sh
# Times each picture of make_hostile_pictures through the program, one frame
# captured, and gives its exit status, seconds and peak memory (MB); with a
# second program, that one's figures beside. The 4000 x 3000 JPEG is timed
# through djpeg at an eighth as well, and the flag set's Brazil through
# rsvg-convert at 640 wide, the measures their reading is held to.
#   bench/measure_pictures.sh BUILD_FOLDER [OTHER_FLAG_BINARY]
set -eu
build=$1
other=${2:-}
cases=$(mktemp -d)
trap 'rm -rf "$cases"' EXIT
"$build/bench/make_hostile_pictures" "$cases"

# status seconds megabytes, of one run of "$@", ended after $seconds
seconds=60
measure() {
    out="$cases/out-$$"
    rm -rf "$out"
    if /usr/bin/time -f '%e %M' -o "$cases/time" timeout "$seconds" "$@" --output="$out" --frames=1 >/dev/null 2>"$cases/err"; then
        status=0
    else
        status=$?
    fi
    set -- $(tail -n 1 "$cases/time")
    echo "$status $1 $(( $2 / 1024 ))"
}

printf '%-20s %-16s %s\n' case "status s MB" "${other:+other: status s MB}"
# An endless stream of APP2 markers, the profile's parts, for 5 s at most.
mkfifo "$cases/stream"
app2_stream() {
    { cat "$cases/app2-start"; while cat "$cases/app2-block"; do :; done; } >"$cases/stream" 2>/dev/null &
    seconds=5
    measure "$1" --image=- <"$cases/stream"
    seconds=60
    wait
}

for name in default frame-bomb.gif animated-tail.webp thin.bmp scans.jpg text.png photo.jpg photo.webp \
    photo-lossy.webp photo.bmp stripes.gif large.png stdin:photo.jpg entity.svg entity-large.svg groups.svg \
    profile-parts.jpg app2-markers.jpg stream:app2 canvas.webp small-canvas.webp alpha-claim.webp sparse.png \
    truncated-rle8.bmp flag:br; do
    run() {
        case $name in
        default) measure "$1" ;;
        stdin:*) measure "$1" --image=- <"$cases/${name#stdin:}" ;;
        stream:app2) app2_stream "$1" ;;
        flag:*) measure "$1" --flag="${name#flag:}" ;;
        *) measure "$1" --image="$cases/$name" ;;
        esac
    }
    printf '%-20s %-16s %s\n' "$name" "$(run "$build/flag")" "$( [ -z "$other" ] || run "$other")"
done
/usr/bin/time -f 'djpeg -scale 1/8: %e s %M KB' djpeg -scale 1/8 "$cases/photo.jpg" >/dev/null
flags=$(sed -n 's/^FLAG_FLAGS_DIR:PATH=//p' "$build/CMakeCache.txt")
/usr/bin/time -f 'rsvg-convert -w 640: %e s %M KB' rsvg-convert -w 640 "$flags/br.svg" >/dev/null
