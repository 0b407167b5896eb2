#!/bin/sh
# Checks that the Debian packages needed to build, test and demo orv are
# installed.  Missing ones are installed with apt-get when running as root;
# otherwise the exact command is printed and the script fails.
set -e

PACKAGES="g++ cmake make pkg-config tcl-dev tk-dev libpng-dev libjpeg-dev \
libx11-dev xvfb xauth ghostscript python3 python3-pil imagemagick netpbm \
giflib-tools libjpeg-turbo-progs binutils x11-apps libxres-dev time"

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
    echo "orv: missing Debian packages:$missing" >&2
    echo "orv: install them with:" >&2
    echo "    sudo apt-get update && sudo apt-get install -y$missing" >&2
    exit 1
fi

echo "orv: installing missing Debian packages:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086
apt-get install -y -q --no-install-recommends $missing
