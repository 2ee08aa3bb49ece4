#!/usr/bin/env bash
# Builds the DOS program, build-dos/FLAG.COM, from the unchanged core with the
# system's C++ compiler (CXX) in 16-bit code mode, through CMake with
# cmake/dos.cmake.
#   --build-dir=DIR  build into DIR instead of build-dos
#   --run            then start it in DOSBox with assets/flag.bmp beside it
#   --measure        then run it in DOSBox for five seconds of the emulated
#                    clock, at 25,000 instructions a millisecond (about a 486
#                    at 66 MHz), at DOSBox's default (3,000 in real mode)
#                    and at the host's full speed, and print the frames a
#                    second
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-dos
run=no
measure=no
for argument in "$@"; do
    case "$argument" in
        --run) run=yes ;;
        --measure) measure=yes ;;
        --build-dir=?*) build=${argument#--build-dir=} ;;
        *) echo "flag: dos.sh takes --build-dir=DIR, --run and --measure, not $argument" >&2; exit 2 ;;
    esac
done

groups=(dos)
case "${CXX:-g++}" in
    *clang*) groups+=(clang) ;;
esac
[ "$run" = no ] && [ "$measure" = no ] || groups+=(dosbox)
bash scripts/install-deps.sh "${groups[@]}"

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" --toolchain cmake/dos.cmake >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null
echo "$build/FLAG.COM: $(stat -c %s "$build/FLAG.COM") bytes" >&2
[ "$run" = yes ] || [ "$measure" = yes ] || exit 0

drive=$(mktemp -d)
trap 'rm -rf "$drive"' EXIT
cp "$build/FLAG.COM" assets/flag.bmp "$drive/"
# The tests' DOSBox machine at the given speed, running the given commands.
dosbox_configuration() {
    local text
    text=$(<tests/dos/dosbox.conf.in)
    text=${text//@CAPTURES@/$drive}
    text=${text//@CYCLES@/$1}
    text=${text//@DRIVE@/$drive}
    printf '%s\n' "${text//@COMMANDS@/$2}" >"$drive/dosbox.conf"
}

if [ "$run" = yes ]; then
    dosbox_configuration auto FLAG.COM
    dosbox -conf "$drive/dosbox.conf"
fi

if [ "$measure" = yes ]; then
    bash scripts/build.sh dos_tools
    cp build/tests/dos/FRAMES.COM "$drive/"
    for cycles in "fixed 25000" auto max; do
        rm -f "$drive/FRAMES.DAT"
        dosbox_configuration "$cycles" $'FRAMES.COM\nFLAG.COM'
        HOME="$drive" SDL_AUDIODRIVER=dummy xvfb-run -a dosbox -conf "$drive/dosbox.conf" >/dev/null 2>&1
        frames=$(od -An -tu4 -N4 "$drive/FRAMES.DAT")
        ticks=$(od -An -tu2 -j4 -N2 "$drive/FRAMES.DAT")
        awk -v cycles="$cycles" -v frames="$frames" -v ticks="$ticks" 'BEGIN {
            seconds = ticks * 65536 / 1193182
            printf "cycles=%s: %d frames in %.2f s, %.1f frames a second\n", cycles, frames, seconds, frames / seconds }'
    done
fi
