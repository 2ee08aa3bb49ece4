#!/usr/bin/env bash
# The page's budgets in headless Chromium: transfer, navigation to the first
# frame, main-thread time per frame. With --screenshot, also writes
# docs/web.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh chromium nodejs python3
bash scripts/web.sh --build-only
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
screenshot=()
[ "${1:-}" = --screenshot ] && screenshot=("$PWD/docs/web.png")
FLAG_WEB_PAGE="$PWD/build-web/page" FLAG_CHROMIUM="$(command -v chromium)" node tests/web/measure.mjs "${screenshot[@]}"
