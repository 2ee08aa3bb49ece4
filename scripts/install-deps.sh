#!/usr/bin/env bash
# Makes sure of what the other scripts need, named by the keys of the table
# below: checks each on the system itself (a command, a pkg-config module, a
# header or a file), then installs only what is missing with apt-get. Without
# apt-get it names what is missing, with the packages that hold it on Debian,
# Fedora and Arch, and stops with status 1. Safe to run again.
set -euo pipefail

# key | how it is found | what it is | Debian | Fedora | Arch
requirements='
cmake|command cmake|CMake|cmake|cmake|cmake
make|command make|make|make|make|make
compiler|command c++|a C++17 compiler (GCC or clang)|g++|gcc-c++|gcc
binutils|command objcopy|GNU binutils|binutils|binutils|binutils
pkg-config|command pkg-config|pkg-config|pkg-config|pkgconf-pkg-config|pkgconf
sdl2|module sdl2|SDL2|libsdl2-dev|SDL2-devel|sdl2
sdl2-image|module SDL2_image|SDL2_image|libsdl2-image-dev|SDL2_image-devel|sdl2_image
libpng|module libpng|libpng|libpng-dev|libpng-devel|libpng
giflib|header gif_lib.h|giflib|libgif-dev|giflib-devel|giflib
x11|module x11|Xlib (X11)|libx11-dev|libX11-devel|libx11
xtest|module xtst|the XTest extension|libxtst-dev|libXtst-devel|libxtst
gtest|module gtest|GoogleTest|libgtest-dev|gtest-devel|gtest
benchmark|module benchmark|Google Benchmark|libbenchmark-dev|google-benchmark-devel|benchmark
xvfb|command Xvfb|the virtual X server Xvfb|xvfb|xorg-x11-server-Xvfb|xorg-server-xvfb
xdotool|command xdotool|xdotool|xdotool|xdotool|xdotool
x11-utils|command xprop|xprop|x11-utils|xprop|xorg-xprop
openbox|command openbox|the window manager openbox|openbox|openbox|openbox
tmux|command tmux|tmux|tmux|tmux|tmux
valgrind|command valgrind|Valgrind|valgrind|valgrind|valgrind
time|file /usr/bin/time|GNU time|time|time|time
clang|command clang++|clang|clang|clang|clang
fuzzer|runtime fuzzer|the fuzzer runtime of clang|libclang-rt-14-dev|compiler-rt|compiler-rt
desktop-file-utils|command desktop-file-validate|desktop-file-validate|desktop-file-utils|desktop-file-utils|desktop-file-utils
groff|command groff|groff|groff-base|groff-base|groff
man|command man|man|man-db|man-db|man-db
dosbox|command dosbox|DOSBox|dosbox|dosbox|dosbox
bochs|command bochs|Bochs|bochs|bochs|bochs
bochs-bios|file /usr/share/bochs/BIOS-bochs-latest|the BIOS of Bochs|bochsbios|bochs-bios|bochs
vgabios|file /usr/share/vgabios/vgabios.bin|the VGA BIOS of Bochs|vgabios|bochs-bios|bochs
bochs-x|plugin libbx_x|the X display of Bochs|bochs-x|bochs|bochs
emscripten|command em++|emscripten|emscripten|emscripten|emscripten
chromium|command chromium|Chromium|chromium|chromium|chromium
node|command node|Node.js with npm|nodejs|nodejs-npm|npm
python3|command python3|Python 3|python3|python3|python
debhelper|command dh|debhelper|debhelper|debhelper|debhelper
dpkg-dev|command dpkg-buildpackage|dpkg-buildpackage|dpkg-dev|dpkg-dev|dpkg
lintian|command lintian|lintian|lintian|lintian|lintian
devscripts|command hardening-check|hardening-check|devscripts|devscripts|devscripts
fakeroot|command fakeroot|fakeroot|fakeroot|fakeroot|fakeroot
'

found() {
    local kind=$1 what=$2
    case "$kind" in
        command) command -v "$what" >/dev/null 2>&1 ;;
        module) command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "$what" ;;
        header) echo "#include <$what>" | "${CXX:-c++}" -E -x c++ - >/dev/null 2>&1 ;;
        file) [ -e "$what" ] ;;
        runtime) command -v clang >/dev/null 2>&1 &&
            compgen -G "$(clang -print-resource-dir)/lib/*/libclang_rt.$what*" >/dev/null ;;
        plugin) compgen -G "/usr/lib*/bochs/plugins/$what*" >/dev/null ||
            compgen -G "/usr/lib/*/bochs/plugins/$what*" >/dev/null ;;
    esac
}

missing=() debian=() others=()
for key in "$@"; do
    row=$(grep "^$key|" <<<"$requirements") || { echo "flag: install-deps.sh knows no requirement '$key'" >&2; exit 2; }
    IFS='|' read -r _ check name on_debian on_fedora on_arch <<<"$row"
    found ${check% *} "${check#* }" && continue
    missing+=("$name")
    debian+=("$on_debian")
    others+=("$name (Debian $on_debian, Fedora $on_fedora, Arch $on_arch)")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
    echo "flag: missing $(IFS=';'; echo "${others[*]}" | sed 's/;/; /g'); install them and run this again" >&2
    exit 1
fi
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing for ${missing[*]}: ${debian[*]}" >&2
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${debian[@]}" >&2
