#!/usr/bin/env bash
# The page's budgets in headless Chromium: transfer, navigation to the first
# frame, main-thread time per frame.
#   --screenshot  also write docs/web.png
set -euo pipefail
cd "$(dirname "$0")/.."
screenshot=()
for argument in "$@"; do
    case "$argument" in
        --screenshot) screenshot=("$PWD/docs/web.png") ;;
        *) echo "flag: measure-web.sh takes --screenshot, not $argument" >&2; exit 2 ;;
    esac
done
bash scripts/install-deps.sh browser
bash scripts/web.sh --build-only
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
FLAG_WEB_PAGE="$PWD/build-web/page" FLAG_CHROMIUM="$(command -v chromium)" node tests/web/measure.mjs "${screenshot[@]}"
