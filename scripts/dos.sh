#!/usr/bin/env bash
# Builds the DOS program, build-dos/FLAG.COM, from the unchanged core with the
# system's C++ compiler in 16-bit code mode; with --run, starts it in DOSBox
# with assets/flag.bmp beside it. --measure runs it in DOSBox for five seconds
# of the emulated clock, at 25,000 instructions a millisecond (about a 486 at
# 66 MHz), at DOSBox's default (3,000 in real mode) and at the host's full
# speed, and prints the frames a second.
# --build-dir DIR builds into DIR instead.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-dos
run=no
measure=no
while [ $# -gt 0 ]; do
    case "$1" in
        --run) run=yes ;;
        --measure) measure=yes ;;
        --build-dir) build="$2"; shift ;;
        *) echo "flag: dos.sh takes --run, --measure and --build-dir DIR, not $1" >&2; exit 1 ;;
    esac
    shift
done

cxx=${CXX:-g++}
packages=(binutils)
case "$cxx" in
    *clang*) packages+=(clang) ;;
    *) packages+=(g++) ;;
esac
[ "$run" = yes ] && packages+=(dosbox)
[ "$measure" = yes ] && packages+=(dosbox xvfb)
bash scripts/install-deps.sh "${packages[@]}"

# Real mode on a 386 with an x87: 32-bit code with operand-size prefixes, no
# C or C++ library but the program's own, floating point on the x87 with each
# operation rounded on its own. Inlined across files, the renderer's loop
# stores each point straight; unrolled, the program would pass 4 KB.
flags=(-std=c++17 -m16 -march=i386 -ffreestanding -nostdlib -nostdinc++ -fno-exceptions -fno-rtti
       -fno-asynchronous-unwind-tables -fno-pie -fno-stack-protector -fcf-protection=none
       -fno-threadsafe-statics -ffp-contract=off -O2 -flto -Wall -Wextra
       -Isrc/dos -Isrc/dos/libc -Isrc/core)
mkdir -p "$build"
"$cxx" "${flags[@]}" -static -T src/dos/com.ld -Wl,--build-id=none,--no-warn-rwx-segments -o "$build/flag.elf" \
    src/dos/start.S src/dos/platform.cpp src/dos/libc/*.cpp src/core/*.cpp
objcopy -O binary "$build/flag.elf" "$build/FLAG.COM"
echo "$build/FLAG.COM: $(stat -c %s "$build/FLAG.COM") bytes" >&2

drive=$(mktemp -d)
trap 'rm -rf "$drive"' EXIT
cp "$build/FLAG.COM" assets/flag.bmp "$drive/"

if [ "$run" = yes ]; then
    dosbox -c "mount c $drive" -c "c:" -c "flag.com" -c "exit"
fi

if [ "$measure" = yes ]; then
    as --32 -o "$build/frame_rate.o" tests/dos/frame_rate.s
    ld -m elf_i386 -Ttext=0x100 -e _start --oformat binary -z noexecstack -o "$drive/FRAMES.COM" "$build/frame_rate.o"
    for cycles in "fixed 25000" auto max; do
        rm -f "$drive/FRAMES.DAT"
        printf '%s\n' "[sdl]" "output=surface" "[cpu]" "cycles=$cycles" "[mixer]" "nosound=true" \
            "[speaker]" "pcspeaker=false" "[autoexec]" "mount c $drive" "c:" "FRAMES.COM" "FLAG.COM" "exit" \
            >"$drive/dosbox.conf"
        HOME="$drive" SDL_AUDIODRIVER=dummy xvfb-run -a dosbox -conf "$drive/dosbox.conf" >/dev/null 2>&1
        frames=$(od -An -tu4 -N4 "$drive/FRAMES.DAT")
        ticks=$(od -An -tu2 -j4 -N2 "$drive/FRAMES.DAT")
        awk -v cycles="$cycles" -v frames="$frames" -v ticks="$ticks" 'BEGIN {
            seconds = ticks * 65536 / 1193182
            printf "cycles=%s: %d frames in %.2f s, %.1f frames a second\n", cycles, frames, seconds, frames / seconds }'
    done
fi
