#!/usr/bin/env bash
# Builds everything and runs every test: first the normal build (with a minute
# each of the window and the terminal, memcheck runs, the page in headless
# Chromium, FLAG.COM in DOSBox and Bochs, and the Debian package built,
# checked by lintian and unpacked), then the Linux program's tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer (clang), with a
# short run of the keystroke reader's fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh xvfb xdotool openbox tmux valgrind clang libclang-rt-14-dev desktop-file-utils groff-base man-db \
    dosbox bochs bochsbios vgabios bochs-x emscripten chromium nodejs npm python3 \
    libxdamage-dev sway grim wtype xscreensaver xterm kitty \
    binutils dpkg-dev debhelper lintian devscripts
bash scripts/build.sh
(cd build && ctest --output-on-failure --parallel "$(nproc)" --timeout 300)

CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLAG_SANITIZE=ON -DFLAG_FUZZ=ON >/dev/null
cmake --build build-sanitize --parallel "$(nproc)"
cd build-sanitize
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 --label-exclude soak
