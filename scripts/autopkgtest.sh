#!/usr/bin/env bash
# Runs the package's as-installed tests (debian/tests) with autopkgtest on
# this machine (its null server) against a package built by
# scripts/package.sh: it installs the package and what the tests depend on,
# runs them, and removes the package again, whatever their outcome. A flag
# package installed already is never replaced: then it stops with status 1.
# Needs root, as installing does.
#   autopkgtest.sh DEB
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 1 ] && [ -f "$1" ] || { echo "flag: autopkgtest.sh takes the package's .deb" >&2; exit 2; }
package=$(realpath "$1")
[ "$(id -u)" -eq 0 ] || { echo "flag: autopkgtest.sh installs the package, which needs root" >&2; exit 1; }
if dpkg-query -W -f '${Status}' flag 2>/dev/null | grep -q installed; then
    echo "flag: a flag package is installed already; autopkgtest.sh leaves it as it is" >&2
    exit 1
fi
bash scripts/install-deps.sh autopkgtest
output=$(mktemp -d)
trap 'dpkg --purge flag >/dev/null 2>&1 || true; rm -rf "$output"' EXIT
status=0
autopkgtest --output-dir="$output/out" "$package" . -- null >"$output/log" 2>&1 || status=$?
grep -E '^[a-z-]+ +(PASS|FAIL|SKIP|FLAKY)' "$output/log" || true
if [ "$status" -ne 0 ]; then
    tail -n 60 "$output/log" >&2
    echo "flag: the as-installed tests failed (autopkgtest status $status)" >&2
    exit 1
fi
