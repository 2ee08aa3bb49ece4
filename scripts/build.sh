#!/usr/bin/env bash
# Builds the program for Linux into build/ (the program is build/flag), or
# into --build-dir=DIR; --tests builds the tests and benchmarks too, with
# what they need installed; any other arguments name targets. Prints nothing
# when everything is up to date, and one line for each step that did work;
# the compiler's output only when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
tests=OFF
targets=()
for argument in "$@"; do
    case "$argument" in
        --build-dir=?*) build=${argument#--build-dir=} ;;
        --tests) tests=ON ;;
        -*) echo "flag: build.sh takes --build-dir=DIR, --tests and target names, not $argument" >&2; exit 2 ;;
        *) targets+=(--target "$argument") ;;
    esac
done
groups=(build)
[ "$tests" = OFF ] || groups+=(check)
bash scripts/install-deps.sh "${groups[@]}"
# CMake writes its cache before it fails, the build system (with
# cmake_install.cmake) only once it has succeeded. A folder that builds the
# tests keeps them.
if [ ! -f "$build/cmake_install.cmake" ] ||
    { [ "$tests" = ON ] && ! grep -q '^BUILD_TESTING:BOOL=ON$' "$build/CMakeCache.txt"; }; then
    echo "Configuring $build/" >&2
    cmake -S . -B "$build" -DBUILD_TESTING=$tests >/dev/null
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --build "$build" --parallel "$(nproc)" "${targets[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
steps=$(grep -c -E '^\[ *[0-9]+%\] (Building|Linking)' "$log" || true)
[ "$steps" -eq 0 ] || echo "Built $build/ ($steps files compiled or linked)" >&2
