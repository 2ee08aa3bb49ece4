#!/usr/bin/env bash
# Builds the Debian package, FLAG.COM and the page a second time as another
# machine would, from a source tree at another path, with the clock 400 days
# ahead, in another time zone and locale and under another umask, and
# compares each with a first build: the same bytes, or diffoscope's account of
# what differs and the status 1. The first package is the one given
# (scripts/package.sh builds it); FLAG.COM is built twice here, and so is the
# page, unless one built already is given.
#   --package=DEB     the package built first
#   --work-dir=DIR    where the second builds are made (build-reproducible)
#   --first-page=DIR  a page built already from this tree, as scripts/web.sh
#                     builds it, to compare with instead of building one first
#   --skip-page       FLAG.COM and the package only
set -euo pipefail
cd "$(dirname "$0")/.."
work=build-reproducible package= page=yes first_page=
for argument in "$@"; do
    case "$argument" in
        --package=?*) package=$(realpath "${argument#--package=}") ;;
        --work-dir=?*) work=${argument#--work-dir=} ;;
        --first-page=?*) first_page=$(realpath "${argument#--first-page=}") ;;
        --skip-page) page=no ;;
        *) echo "flag: reproducible.sh takes --package=DEB, --work-dir=DIR, --first-page=DIR and --skip-page, not $argument" >&2
           exit 2 ;;
    esac
done
[ -n "$package" ] && [ -f "$package" ] || { echo "flag: reproducible.sh needs --package=DEB" >&2; exit 2; }
[ -z "$first_page" ] || [ -f "$first_page/index.html" ] ||
    { echo "flag: $first_page holds no page" >&2; exit 2; }
groups=(build package dos)
[ "$page" = no ] || groups+=(web)
bash scripts/install-deps.sh "${groups[@]}"

rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
elsewhere=$work/another/path/to/the/source
mkdir -p "$elsewhere"
tar -c --exclude='./build*' --exclude=./.git --exclude=node_modules --exclude='./obj-*' . | tar -x -C "$elsewhere"
# The other machine: its clock, time zone, locale and umask.
elsewhen() {
    (umask 0002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANG=C.UTF-8 "$@")
}
varied() {
    elsewhen faketime -f '+400d' "$@"
}
same=yes
compare() {
    if ! cmp -s "$1" "$2"; then
        same=no
        echo "flag: $1 and $2 differ:" >&2
        diffoscope --text - "$1" "$2" >&2 || true
    fi
}

(cd "$elsewhere" && varied env DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc -b \
    >"$work/package.log" 2>&1) ||
    { tail -n 40 "$work/package.log" >&2; echo "flag: the second package did not build" >&2; exit 1; }
compare "$package" "$work/another/path/to/the/$(basename "$package")"

(umask 0022 && TZ=UTC LC_ALL=C cmake -S . -B "$work/dos-first" --toolchain cmake/dos.cmake >/dev/null &&
    cmake --build "$work/dos-first" --parallel "$(nproc)" >/dev/null)
(cd "$elsewhere" && varied cmake -S . -B "$work/dos-second" --toolchain cmake/dos.cmake >/dev/null &&
    varied cmake --build "$work/dos-second" --parallel "$(nproc)" >/dev/null)
compare "$work/dos-first/FLAG.COM" "$work/dos-second/FLAG.COM"

if [ "$page" = yes ]; then
    if [ -z "$first_page" ]; then
        (umask 0022 && TZ=UTC LC_ALL=C cmake -S . -B "$work/web-first" --toolchain cmake/web.cmake \
            -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build "$work/web-first" --parallel "$(nproc)" >/dev/null)
        first_page=$work/web-first/page
    fi
    # Configuring fetches Debian's source of giflib, which dpkg-source will
    # not unpack under a clock from the future: that step keeps the real one.
    (cd "$elsewhere" && elsewhen cmake -S . -B "$work/web-second" --toolchain cmake/web.cmake \
        -DCMAKE_BUILD_TYPE=Release >/dev/null && varied cmake --build "$work/web-second" --parallel "$(nproc)" >/dev/null)
    for file in $(cd "$first_page" && find . -type f | sort); do
        compare "$first_page/$file" "$work/web-second/page/$file"
    done
    [ "$(cd "$first_page" && find . -type f | sort)" = "$(cd "$work/web-second/page" && find . -type f | sort)" ] ||
        { same=no; echo "flag: the two pages hold different files" >&2; }
fi
[ "$same" = yes ] || exit 1
echo "The package, FLAG.COM$([ "$page" = no ] || echo " and the page's files") are the same bytes from both builds" >&2
