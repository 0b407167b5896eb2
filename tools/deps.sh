#!/bin/sh
# Checks that the Debian packages a make target needs are installed, and
# installs the missing ones with apt-get when running as root; otherwise
# prints the exact command and fails.  Where dpkg is missing (not Debian)
# it says that it cannot check, and the build goes on with what CMake
# finds.
# Usage: deps.sh TARGET, where TARGET is
#   build   compiler, CMake, Tcl/Tk with their development files, libpng,
#           zlib, libjpeg, libtiff, libwebp, Xlib, libpaper (what the
#           plug-ins and orvimg need; install too)
#   demo    build, and an Xvfb for the demo's windows, Ghostscript for its
#           PostScript figure
#   test    demo, and the programs the tests compare against (Pillow,
#           ImageMagick, netpbm, giflib-tools, cjpeg/djpeg, exiftool,
#           binutils, xwd, xwininfo, GNU time, tcl-thread) and the libraries
#           only the test modules link (XRes), man to check the manual pages
#   bench   demo, the programs the benchmarks time us against, and XRes (the
#           benchmarks load a test module)
set -e

build="g++ cmake make pkg-config tcl-dev tk-dev libpng-dev zlib1g-dev \
libjpeg-dev libtiff-dev libwebp-dev libx11-dev libpaper-dev"
display="xvfb xauth"
demo="$build $display ghostscript"
test="$demo python3 python3-pil imagemagick netpbm giflib-tools \
libjpeg-turbo-progs libimage-exiftool-perl libtiff-tools webp binutils \
x11-apps x11-utils libxres-dev time man-db tcl-thread"
bench="$demo python3 python3-pil imagemagick libjpeg-turbo-progs webp x11-apps \
libxres-dev"

target=${1:-test}
case "$target" in
    build) PACKAGES=$build ;;
    demo) PACKAGES=$demo ;;
    test) PACKAGES=$test ;;
    bench) PACKAGES=$bench ;;
    *) echo "deps.sh: unknown target \"$target\": must be build, demo, test or bench" >&2
       exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "orv: no dpkg here: cannot check the packages that make $target needs;" \
        "building with what CMake finds" >&2
    exit 0
fi

missing=""
for p in $PACKAGES; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $p" ;;
    esac
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "orv: make $target needs Debian packages that are missing:$missing" >&2
    echo "orv: install them with:" >&2
    echo "    sudo apt-get update && sudo apt-get install -y$missing" >&2
    exit 1
fi

echo "orv: make $target: installing missing Debian packages:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086
apt-get install -y -q --no-install-recommends $missing
