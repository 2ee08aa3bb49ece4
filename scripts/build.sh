#!/usr/bin/env bash
# Builds the program for Linux into build/ (the program is build/flag), or
# into --build-dir=DIR; any other arguments name targets. Prints nothing when
# everything is up to date, and one line for each step that did work; the
# compiler's output only when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
targets=()
for argument in "$@"; do
    case "$argument" in
        --build-dir=?*) build=${argument#--build-dir=} ;;
        -*) echo "flag: build.sh takes --build-dir=DIR and target names, not $argument" >&2; exit 2 ;;
        *) targets+=(--target "$argument") ;;
    esac
done
bash scripts/install-deps.sh cmake make g++ pkg-config libsdl2-dev libsdl2-image-dev libpng-dev libgif-dev libx11-dev libxtst-dev libxext-dev libwayland-dev \
    libgtest-dev libbenchmark-dev libwebp-dev liblcms2-dev libjpeg-dev zlib1g-dev
if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "Configuring $build/" >&2
    cmake -S . -B "$build" >/dev/null
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --build "$build" --parallel "$(nproc)" "${targets[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
steps=$(grep -c -E '^\[ *[0-9]+%\] (Building|Linking)' "$log" || true)
[ "$steps" -eq 0 ] || echo "Built $build/ ($steps files compiled or linked)" >&2
