#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those that
# are missing. Silent when everything is already there.
set -eu

packages="libwxgtk3.2-dev libgtk-3-dev liblzo2-dev libdeflate-dev libspng-dev zlib1g-dev libgtest-dev cmake make g++ pkg-config xvfb xauth"
# The icon's renderings, the package and its checker, and the tools that check the
# desktop files, the file type, the manual pages and the completion.
packages="$packages librsvg2-bin dpkg-dev lintian binutils desktop-file-utils appstream shared-mime-info xdg-utils"
packages="$packages libfile-mimeinfo-perl groff-base man-db bash-completion libxml2-utils"
# Sounds in the quick view: the MP3 decoder for the waveform, wxWidgets' media control and
# the GStreamer plugins it plays WAV and MP3 through, and lame, which makes the tests' MP3s.
packages="$packages libmpg123-dev libwxgtk-media3.2-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good lame"
# vesk mount and the window's Open as folder: the FUSE library and fusermount3.
packages="$packages libfuse3-dev fuse3"
# Optional: clang with its fuzzer runtime (the fuzz targets are skipped without it) and
# unzip and zip, which the command-line benchmarks compare vesk with.
optional="clang libclang-rt-dev unzip zip"

missing=""
for p in $packages $optional; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
        echo "setup: missing packages:$missing (run as root to install them)" >&2
        exit 1
    fi
fi
echo "setup: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# Optional packages may be absent from a mirror; the required ones may not.
$sudo apt-get install -y -qq --no-install-recommends $packages >/dev/null
$sudo apt-get install -y -qq --no-install-recommends $optional >/dev/null 2>&1 || true
