#!/usr/bin/env bash
# Builds the page for a browser (the same core compiled to WebAssembly) into
# build-web/page and serves it on http://127.0.0.1:8000/.
#   --build-only     build, do not serve
#   --build-dir=DIR  build into DIR instead of build-web
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=false
build_dir=build-web
for argument in "$@"; do
    case "$argument" in
        --build-only) build_only=true ;;
        --build-dir=*) build_dir=${argument#--build-dir=} ;;
        *) echo "flag: web.sh takes --build-only and --build-dir=DIR, not $argument" >&2; exit 2 ;;
    esac
done

bash scripts/install-deps.sh cmake make emscripten python3
# Debian's emscripten finds its JavaScript tools there, with no download.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DFLAG_FAR_POINTER_DIR="$PWD/src/web" -DFLAG_WEB_PAGE_DIR="$(realpath -m "$build_dir")/page" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
$build_only && exit 0

echo "The flag is at http://127.0.0.1:8000/ (Ctrl-C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$build_dir/page" 8000
