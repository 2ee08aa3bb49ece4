#!/usr/bin/env bash
# Builds into build/ (the demo is build/flag); extra arguments name targets.
# Prints nothing when everything is up to date, and one line for each step
# that did work; the compiler's output only when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh cmake make g++ pkg-config libpng-dev libsdl2-dev libsdl2-image-dev libwebp-dev liblcms2-dev libjpeg-dev libx11-dev libgtest-dev libbenchmark-dev libgif-dev libxtst-dev zlib1g-dev
if [ ! -f build/CMakeCache.txt ]; then
    echo "Configuring build/" >&2
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --build build --parallel "$(nproc)" "${targets[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
steps=$(grep -c -E '^\[ *[0-9]+%\] (Building|Linking)' "$log" || true)
[ "$steps" -eq 0 ] || echo "Built build/ ($steps files compiled or linked)" >&2
