#!/usr/bin/env bash
# Builds the Debian package of the program into build-deb/ (or
# --build-dir=DIR) with dpkg-buildpackage, from a copy of the source made
# there, running the tests that need no display (DEB_BUILD_OPTIONS=nocheck
# leaves them out); then shows lintian's verdict and hardening-check's. Ends
# with the status 1 where lintian reports an error or a warning, or cannot
# check the package.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-deb
for argument in "$@"; do
    case "$argument" in
        --build-dir=?*) build=${argument#--build-dir=} ;;
        *) echo "flag: package.sh takes --build-dir=DIR, not $argument" >&2; exit 2 ;;
    esac
done
groups=(build package)
[[ " ${DEB_BUILD_OPTIONS:-} " == *" nocheck "* ]] || groups+=(check)
bash scripts/install-deps.sh "${groups[@]}"

rm -rf "$build/source" "$build"/flag_* "$build"/flag-dbgsym_*
mkdir -p "$build/source"
tar -c --exclude='./build*' --exclude=./.git --exclude=node_modules --exclude='./obj-*' . | tar -x -C "$build/source"
[[ " ${DEB_BUILD_OPTIONS:-} " == *" parallel="* ]] ||
    export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)"
(cd "$build/source" && dpkg-buildpackage -us -uc -b >../build.log 2>&1) ||
    { tail -n 40 "$build/build.log" >&2; echo "flag: the package did not build; $build/build.log has it all" >&2; exit 1; }
rm -rf "$build/source"
package=$(ls "$build"/flag_*.deb)
echo "$package: $(stat -c %s "$package") bytes" >&2

unpacked=$(mktemp -d)
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    # lintian warns of more as root, so there it runs as the user nobody, on
    # a copy in a folder of /tmp, which nobody can reach wherever TMPDIR and
    # the clone lie, and from there, as it reads the folder it starts in;
    # the lintian of this PATH.
    checked=$(mktemp -d -p /tmp)
    as_user=(runuser -u nobody -- env HOME=/tmp PATH="$PATH")
else
    checked=$(mktemp -d)
fi
trap 'rm -rf "$unpacked" "$checked"' EXIT
cp "$build"/flag_*.changes "$build"/flag_*.buildinfo "$build"/*.deb "$checked"
chmod -R a+rX "$checked"
status=0
verdict=$(cd "$checked" && "${as_user[@]}" lintian -EviIL +pedantic --fail-on error,warning flag_*.changes 2>&1) ||
    status=$?
[ -z "$verdict" ] || echo "$verdict"
dpkg -x "$package" "$unpacked"
# A program is marked as protected from control-flow attacks only when every
# object in it is, and the C library's start-up files of Debian 12 are not:
# that one check is left out.
hardening-check --nocfprotection "$unpacked/usr/games/flag"
case $status in
    0) ;;
    2) echo "flag: lintian reports an error or a warning" >&2; exit 1 ;;
    *) echo "flag: lintian could not check the package (status $status)" >&2; exit 1 ;;
esac
