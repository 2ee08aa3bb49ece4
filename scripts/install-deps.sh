#!/usr/bin/env bash
# Makes sure of the Debian packages named on the command line: checks for
# what each one brings on the system itself (a command, a pkg-config module, a
# header or a file, as the table below says), then installs only what is
# missing with apt-get. Without apt-get it names what is missing, with the
# packages that hold it on Debian, Fedora and Arch, and stops with status 1.
# A package the table does not know is looked up with dpkg. Safe to run again.
set -euo pipefail

# Debian | how it is found | what it is | Fedora | Arch
requirements='
cmake|command cmake|CMake|cmake|cmake
make|command make|make|make|make
g++|command c++|a C++17 compiler (GCC or clang)|gcc-c++|gcc
binutils|command objcopy|GNU binutils|binutils|binutils
pkg-config|command pkg-config|pkg-config|pkgconf-pkg-config|pkgconf
libsdl2-dev|module sdl2|SDL2|SDL2-devel|sdl2
libsdl2-image-dev|module SDL2_image|SDL2_image|SDL2_image-devel|sdl2_image
libpng-dev|module libpng|libpng|libpng-devel|libpng
libgif-dev|header gif_lib.h|giflib|giflib-devel|giflib
libx11-dev|module x11|Xlib (X11)|libX11-devel|libx11
libxtst-dev|module xtst|the XTest extension|libXtst-devel|libxtst
libxext-dev|module xext|the shared-memory extension (Xext)|libXext-devel|libxext
libwayland-dev|module wayland-client|the Wayland client library|wayland-devel|wayland
libgtest-dev|module gtest|GoogleTest|gtest-devel|gtest
libbenchmark-dev|module benchmark|Google Benchmark|google-benchmark-devel|benchmark
xvfb|command Xvfb|the virtual X server Xvfb|xorg-x11-server-Xvfb|xorg-server-xvfb
xdotool|command xdotool|xdotool|xdotool|xdotool
x11-utils|command xprop|xprop|xprop|xorg-xprop
openbox|command openbox|the window manager openbox|openbox|openbox
tmux|command tmux|tmux|tmux|tmux
valgrind|command valgrind|Valgrind|valgrind|valgrind
time|file /usr/bin/time|GNU time|time|time
clang|command clang++|clang|clang|clang
libclang-rt-14-dev|runtime fuzzer|the fuzzer runtime of clang|compiler-rt|compiler-rt
desktop-file-utils|command desktop-file-validate|desktop-file-validate|desktop-file-utils|desktop-file-utils
groff-base|command groff|groff|groff-base|groff
man-db|command man|man|man-db|man-db
dosbox|command dosbox|DOSBox|dosbox|dosbox
bochs|command bochs|Bochs|bochs|bochs
bochsbios|file /usr/share/bochs/BIOS-bochs-latest|the BIOS of Bochs|bochs-bios|bochs
vgabios|file /usr/share/vgabios/vgabios.bin|the VGA BIOS of Bochs|bochs-bios|bochs
bochs-x|plugin libbx_x|the X display of Bochs|bochs|bochs
emscripten|command em++|emscripten|emscripten|emscripten
chromium|command chromium|Chromium|chromium|chromium
nodejs|command node|Node.js|nodejs|nodejs
npm|command npm|npm|nodejs-npm|npm
python3|command python3|Python 3|python3|python
debhelper|command dh|debhelper|debhelper|debhelper
dpkg-dev|command dpkg-buildpackage|dpkg-buildpackage|dpkg-dev|dpkg
lintian|command lintian|lintian|lintian|lintian
devscripts|command hardening-check|hardening-check|devscripts|devscripts
fakeroot|command fakeroot|fakeroot|fakeroot|fakeroot
libxdamage-dev|module xdamage|the XDamage extension|libXdamage-devel|libxdamage
zlib1g-dev|module zlib|zlib|zlib-devel|zlib
libwebp-dev|module libwebp|libwebp|libwebp-devel|libwebp
liblcms2-dev|module lcms2|Little CMS 2|lcms2-devel|lcms2
libjpeg-dev|module libjpeg|libjpeg|libjpeg-turbo-devel|libjpeg-turbo
gcc|command gcc|a C compiler (GCC)|gcc|gcc
sway|command sway|the Wayland compositor sway|sway|sway
grim|command grim|grim|grim|grim
wtype|command wtype|wtype|wtype|wtype
xscreensaver|command xscreensaver|xscreensaver|xscreensaver|xscreensaver
xterm|command xterm|xterm|xterm|xterm
kitty|command kitty|kitty|kitty|kitty
libsixel-bin|command img2sixel|the tools of libsixel|libsixel-utils|libsixel
imagemagick|file /usr/bin/convert|ImageMagick|ImageMagick|imagemagick
gifsicle|command gifsicle|gifsicle|gifsicle|gifsicle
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
for package in "$@"; do
    if row=$(awk -F'|' -v package="$package" '$1 == package' <<<"$requirements") && [ -n "$row" ]; then
        IFS='|' read -r _ check name on_fedora on_arch <<<"$row"
        found ${check% *} "${check#* }" && continue
        others+=("$name (Debian $package, Fedora $on_fedora, Arch $on_arch)")
    else
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$' && continue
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
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing for ${missing[*]}: ${debian[*]}" >&2
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${debian[@]}" >&2
