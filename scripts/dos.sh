#!/usr/bin/env bash
# Builds the DOS program, build-dos/FLAG.COM, from the unchanged core with the
# system's C++ compiler in 16-bit code mode; with --run, starts it in DOSBox
# with assets/flag.bmp beside it. --build-dir DIR builds into DIR instead.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-dos
run=no
while [ $# -gt 0 ]; do
    case "$1" in
        --run) run=yes ;;
        --build-dir) build="$2"; shift ;;
        *) echo "flag: dos.sh takes --run and --build-dir DIR, not $1" >&2; exit 1 ;;
    esac
    shift
done

cxx=${CXX:-g++}
packages=(binutils)
case "$cxx" in
    *clang*) packages+=(clang lld) ;;
    *) packages+=(g++) ;;
esac
[ "$run" = yes ] && packages+=(dosbox)
bash scripts/install-deps.sh "${packages[@]}"

# Real mode on a 386 with an x87: 32-bit code with operand-size prefixes, no
# C or C++ library but the program's own, floating point on the x87 with each
# operation rounded on its own.
flags=(-std=c++17 -m16 -march=i386 -ffreestanding -nostdlib -nostdinc++ -fno-exceptions -fno-rtti
       -fno-asynchronous-unwind-tables -fno-pie -fno-stack-protector -fcf-protection=none
       -fno-threadsafe-statics -ffp-contract=off -Os -flto -Wall -Wextra
       -Isrc/dos -Isrc/dos/libc -Isrc/core)
case "$cxx" in
    *clang*) flags+=(-fuse-ld=lld) ;;
esac
mkdir -p "$build"
"$cxx" "${flags[@]}" -static -no-pie -T src/dos/com.ld -Wl,--build-id=none,--no-warn-rwx-segments -o "$build/flag.elf" \
    src/dos/start.S src/dos/platform.cpp src/dos/libc/*.cpp src/core/*.cpp
objcopy -O binary "$build/flag.elf" "$build/FLAG.COM"
echo "$build/FLAG.COM: $(stat -c %s "$build/FLAG.COM") bytes" >&2

if [ "$run" = yes ]; then
    drive=$(mktemp -d)
    trap 'rm -rf "$drive"' EXIT
    cp "$build/FLAG.COM" assets/flag.bmp "$drive/"
    dosbox -c "mount c $drive" -c "c:" -c "flag.com" -c "exit"
fi
