#!/usr/bin/env bash
# Builds the Debian package of the program into build-deb/ (or
# --build-dir=DIR) with dpkg-buildpackage, from a copy of the source made
# there, running the tests that need no display (DEB_BUILD_OPTIONS=nocheck
# leaves them out); then shows lintian's verdict and hardening-check's. Ends
# with the status 1 where lintian reports an error or a warning.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-deb
for argument in "$@"; do
    case "$argument" in
        --build-dir=?*) build=${argument#--build-dir=} ;;
        *) echo "flag: package.sh takes --build-dir=DIR, not $argument" >&2; exit 2 ;;
    esac
done
bash scripts/install-deps.sh dpkg-dev debhelper lintian devscripts cmake make g++ pkg-config \
    libsdl2-dev libsdl2-image-dev libpng-dev libgif-dev libx11-dev libxtst-dev libxext-dev libwayland-dev libwebp-dev liblcms2-dev \
    zlib1g-dev
[[ " ${DEB_BUILD_OPTIONS:-} " == *" nocheck "* ]] ||
    bash scripts/install-deps.sh libgtest-dev libjpeg-dev libxdamage-dev tmux groff-base man-db desktop-file-utils

rm -rf "$build/source" "$build"/flag_* "$build"/flag-dbgsym_*
mkdir -p "$build/source"
tar -c --exclude='./build*' --exclude=./.git --exclude=node_modules --exclude='./obj-*' . | tar -x -C "$build/source"
[[ " ${DEB_BUILD_OPTIONS:-} " == *" parallel="* ]] || export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-} parallel=$(nproc)"
(cd "$build/source" && dpkg-buildpackage -us -uc -b >../build.log 2>&1) ||
    { tail -n 40 "$build/build.log" >&2; echo "flag: the package did not build; $build/build.log has it all" >&2; exit 1; }
rm -rf "$build/source"
package=$(ls "$build"/flag_*.deb)
echo "$package: $(stat -c %s "$package") bytes" >&2

unpacked=$(mktemp -d)
checked=$(mktemp -d)
trap 'rm -rf "$unpacked" "$checked"' EXIT
# lintian warns of more as root, so there it runs as the user nobody, on a
# copy that user can read.
cp "$build"/flag_*.changes "$build"/flag_*.buildinfo "$build"/*.deb "$checked"
chmod -R a+rX "$checked"
as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(runuser -u nobody -- env HOME=/tmp)
verdict=$("${as_user[@]}" lintian -EviIL +pedantic "$checked"/flag_*.changes 2>&1) || true
[ -z "$verdict" ] || echo "$verdict"
dpkg -x "$package" "$unpacked"
# A program is marked as protected from control-flow attacks only when every
# object in it is, and the C library's start-up files of Debian 12 are not:
# that one check is left out.
hardening-check --nocfprotection "$unpacked/usr/games/flag"
! grep -q '^[EW]: ' <<<"$verdict"
