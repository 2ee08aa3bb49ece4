#!/usr/bin/env bash
# Builds the page for a browser (the same core compiled to WebAssembly) into
# build-web/page, through CMake with cmake/web.cmake, and serves it on
# http://127.0.0.1:8000/.
#   --build-only     build, do not serve
#   --build-dir=DIR  build into DIR instead of build-web
#   --port=N         serve on port N (0: any free port)
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=false
build_dir=build-web
port=8000
for argument in "$@"; do
    case "$argument" in
        --build-only) build_only=true ;;
        --build-dir=?*) build_dir=${argument#--build-dir=} ;;
        --port=*)
            port=${argument#--port=}
            [[ "$port" =~ ^[0-9]{1,5}$ ]] && [ "$port" -le 65535 ] ||
                { echo "flag: web.sh takes a port number from 0 to 65535, not $port" >&2; exit 2; } ;;
        *) echo "flag: web.sh takes --build-only, --build-dir=DIR and --port=N, not $argument" >&2; exit 2 ;;
    esac
done

bash scripts/install-deps.sh web
[ -f "$build_dir/CMakeCache.txt" ] ||
    cmake -S . -B "$build_dir" --toolchain cmake/web.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
$build_only && exit 0

exec python3 - "$build_dir/page" "$port" <<'PYTHON'
import functools, http.server, sys
folder, port = sys.argv[1], int(sys.argv[2])
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
try:
    server = http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)
except OSError as error:
    sys.exit(f'flag: cannot serve the page on 127.0.0.1:{port}: {error.strerror}')
print(f'The flag is at http://127.0.0.1:{server.server_address[1]}/ (Ctrl-C stops the server)', flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PYTHON
