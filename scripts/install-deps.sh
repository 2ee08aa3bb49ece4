#!/usr/bin/env bash
# Makes sure of what the groups named on the command line need. Two groups
# are the Debian package's own: build (its Build-Depends in debian/control,
# with the compiler and make that Debian takes for granted) and check (the
# Build-Depends marked <!nocheck>, for the tests). The others are the tools
# below, each row naming the groups it serves. For each package it checks
# what the package brings on the system itself (a command, a pkg-config
# module, a header or a file), then installs only what is missing with
# apt-get, without Recommends. Without apt-get it names what is missing, with
# the packages that hold it on Debian, Fedora and Arch, and stops with status
# 1. A package the table does not know is looked up with dpkg. Safe to run
# again.
set -euo pipefail
control=$(dirname "$0")/../debian/control

# Debian | groups beyond the package's own | how it is found | what it is | Fedora | Arch
packages='
cmake|web dos|command cmake|CMake|cmake|cmake
make|build web dos|command make|make|make|make
g++|build dos|command c++|a C++17 compiler (GCC or clang)|gcc-c++|gcc
gcc|measure|command gcc|a C compiler (GCC)|gcc|gcc
binutils|dos|command objcopy|GNU binutils|binutils|binutils
pkgconf||command pkg-config|pkg-config|pkgconf-pkg-config|pkgconf
libsdl2-dev||module sdl2|SDL2|SDL2-devel|sdl2
libpng-dev||module libpng|libpng|libpng-devel|libpng
libgif-dev||header gif_lib.h|giflib|giflib-devel|giflib
libx11-dev||module x11|Xlib (X11)|libX11-devel|libx11
libxtst-dev||module xtst|the XTest extension|libXtst-devel|libxtst
libxext-dev||module xext|the shared-memory extension (Xext)|libXext-devel|libxext
libwayland-dev||module wayland-client|the Wayland client library|wayland-devel|wayland
librsvg2-dev||module librsvg-2.0|librsvg|librsvg2-devel|librsvg
libxml2-dev||module libxml-2.0|libxml2, whose limits librsvg parses by|libxml2-devel|libxml2
libwebp-dev||module libwebp|libwebp|libwebp-devel|libwebp
liblcms2-dev||module lcms2|Little CMS 2|lcms2-devel|lcms2
zlib1g-dev||module zlib|zlib|zlib-devel|zlib
libjpeg-dev||module libjpeg|libjpeg|libjpeg-turbo-devel|libjpeg-turbo
libxdamage-dev||module xdamage|the XDamage extension|libXdamage-devel|libxdamage
libgtest-dev||module gtest|GoogleTest|gtest-devel|gtest
libbenchmark-dev||module benchmark|Google Benchmark|google-benchmark-devel|benchmark
tmux||command tmux|tmux|tmux|tmux
groff-base||command groff|groff|groff-base|groff
man-db||command man|man|man-db|man-db
desktop-file-utils||command desktop-file-validate|desktop-file-validate|desktop-file-utils|desktop-file-utils
libglib2.0-bin||command gio|gio, which opens a desktop entry|glib2|glib2
appstream||command appstreamcli|appstreamcli, which checks what software centres read|appstream|appstream
iso-codes|web|file /usr/share/iso-codes/json/iso_3166-1.json|the names of the countries, for the list of flags in the page|iso-codes|iso-codes
iso-flags-svg|pictures web|file /usr/share/iso-flags-svg/country-4x3/fr.svg|the flags of the countries, as SVG|none|none
build-essential|package|package build-essential|the tools every Debian package is built with|@development-tools|base-devel
debhelper|package|command dh|debhelper|debhelper|debhelper
dpkg-dev|package web|command dpkg-buildpackage|dpkg-buildpackage|dpkg-dev|dpkg
lintian|package|command lintian|lintian|lintian|lintian
devscripts|package|command hardening-check|hardening-check|devscripts|devscripts
xvfb|tests measure terminals pictures dosbox wayland|command Xvfb|the virtual X server Xvfb|xorg-x11-server-Xvfb|xorg-server-xvfb
xdotool|tests measure pictures wayland|command xdotool|xdotool|xdotool|xdotool
openbox|tests measure|command openbox|the window manager openbox|openbox|openbox
x11-utils|measure|command xprop|xprop|xprop|xorg-xprop
time|measure|file /usr/bin/time|GNU time|time|time
valgrind|tests|command valgrind|Valgrind|valgrind|valgrind
clang|clang|command clang++|clang|clang|clang
libclang-rt-14-dev|clang|runtime fuzzer|the fuzzer runtime of clang|compiler-rt|compiler-rt
dosbox|tests dosbox|command dosbox|DOSBox|dosbox|dosbox
bochs|tests|command bochs|Bochs|bochs|bochs
bochsbios|tests|file /usr/share/bochs/BIOS-bochs-latest|the BIOS of Bochs|bochs-bios|bochs
vgabios|tests|file /usr/share/vgabios/vgabios.bin|the VGA BIOS of Bochs|bochs-bios|bochs
bochs-x|tests|plugin libbx_x|the X display of Bochs|bochs|bochs
emscripten|web|command em++|emscripten|emscripten|emscripten
esbuild|web|command esbuild|esbuild|esbuild|esbuild
python3|web terminals measure|command python3|Python 3|python3|python
chromium|browser|command chromium|Chromium|chromium|chromium
nodejs|browser|command node|Node.js|nodejs|nodejs
npm|browser|command npm|npm|nodejs-npm|npm
sway|tests wayland|command sway|the Wayland compositor sway|sway|sway
grim|tests|command grim|grim|grim|grim
wtype|tests|command wtype|wtype|wtype|wtype
xscreensaver|tests|command xscreensaver|xscreensaver|xscreensaver|xscreensaver
libxml2-utils|tests|command xmllint|xmllint|libxml2|libxml2
xterm|tests terminals pictures|command xterm|xterm|xterm|xterm
kitty|tests terminals pictures|command kitty|kitty|kitty|kitty
imagemagick|pictures measure gif|file /usr/bin/convert|ImageMagick|ImageMagick|imagemagick
gifsicle|gif|command gifsicle|gifsicle|gifsicle|gifsicle
python3-pil|tests|file /usr/lib/python3/dist-packages/PIL/Image.py|Pillow, which decodes the WebP and GIF in the tests|python3-pillow|python-pillow
webp|measure|command img2webp|the WebP tools (gif2webp, img2webp)|libwebp-tools|libwebp-utils
librsvg2-bin|measure|command rsvg-convert|rsvg-convert, beside which the start of an SVG flag is measured|librsvg2-tools|librsvg
libjpeg-turbo-progs|measure|command djpeg|djpeg, beside which the decoding of a JPEG is measured|libjpeg-turbo-utils|libjpeg-turbo
mmdebstrap|fresh|command mmdebstrap|mmdebstrap|mmdebstrap|mmdebstrap
autopkgtest|autopkgtest|command autopkgtest|autopkgtest|none|none
mate-screensaver|autopkgtest|command mate-screensaver|the screensaver of MATE|mate-screensaver|mate-screensaver
faketime|package|command faketime|faketime|libfaketime|libfaketime
diffoscope-minimal|package|command diffoscope|diffoscope|diffoscope|diffoscope
'
# The package's own two groups and those the rows name.
groups="build check$(awk -F'|' '{ for (i = split($2, named, " "); i > 0; i--) seen[named[i]] }
    END { delete seen["build"]; for (group in seen) printf " %s", group }' <<<"$packages")"

# The Build-Depends of debian/control, those marked <!nocheck> (check) or the
# others (build); debhelper-compat is the package's helper, in the group
# package as debhelper.
build_depends() {
    awk -v want="$1" '
        /^[^ \t]/ { field = $1 }
        field == "Build-Depends:" {
            line = $0
            sub(/^Build-Depends:/, "", line)
            count = split(line, entries, ",")
            for (i = 1; i <= count; i++) {
                if (split(entries[i], words, /[ \t(]+/) == 0) continue
                name = words[1] == "" ? words[2] : words[1]
                if (name == "" || name == "debhelper-compat") continue
                if ((entries[i] ~ /<!nocheck>/) == (want == "check")) print name
            }
        }' "$control"
}

wanted=()
for group in "$@"; do
    [[ " $groups " == *" $group "* ]] ||
        { echo "flag: install-deps.sh takes the groups $groups, not $group" >&2; exit 2; }
    case "$group" in
        build|check) mapfile -t -O ${#wanted[@]} wanted < <(build_depends "$group") ;;
    esac
    mapfile -t -O ${#wanted[@]} wanted < <(awk -F'|' -v group="$group" 'index(" " $2 " ", " " group " ") { print $1 }' <<<"$packages")
done

found() {
    local kind=$1 what=$2
    case "$kind" in
        command) command -v "$what" >/dev/null 2>&1 ;;
        module) command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "$what" ;;
        header) echo "#include <$what>" | "${CXX:-c++}" -E -x c++ - >/dev/null 2>&1 ;;
        file) [ -e "$what" ] ;;
        package) dpkg-query -W -f='${Status}' "$what" 2>/dev/null | grep -q '^install ok installed$' ;;
        runtime) command -v clang >/dev/null 2>&1 &&
            compgen -G "$(clang -print-resource-dir)/lib/*/libclang_rt.$what*" >/dev/null ;;
        plugin) compgen -G "/usr/lib*/bochs/plugins/$what*" >/dev/null ||
            compgen -G "/usr/lib/*/bochs/plugins/$what*" >/dev/null ;;
    esac
}

missing=() debian=() others=()
declare -A seen
for package in "${wanted[@]}"; do
    [ -z "${seen[$package]:-}" ] || continue
    seen[$package]=1
    if row=$(awk -F'|' -v package="$package" '$1 == package' <<<"$packages") && [ -n "$row" ]; then
        IFS='|' read -r _ _ check name on_fedora on_arch <<<"$row"
        found ${check% *} "${check#* }" && continue
        others+=("$name (Debian $package, Fedora $on_fedora, Arch $on_arch)")
    else
        found package "$package" && continue
        name=$package
        others+=("the Debian package $package")
    fi
    missing+=("$name")
    debian+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
    echo "flag: missing $(IFS=';'; echo "${others[*]}" | sed 's/;/; /g'); install them and run this again" >&2
    exit 1
fi
# sudo hands on only the environment it is told to.
as_root=(env DEBIAN_FRONTEND=noninteractive)
[ "$(id -u)" -eq 0 ] || as_root=(sudo "${as_root[@]}")
echo "Installing for ${missing[*]}: ${debian[*]}" >&2
# dpkg's account of each package only where the install fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { "${as_root[@]}" apt-get update -qq && "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${debian[@]}"; } \
    >"$log" 2>&1; then
    cat "$log" >&2
    echo "flag: apt-get could not install ${debian[*]}" >&2
    exit 1
fi
