#!/usr/bin/env bash
# Installs every Debian 12 package the build, the program and the tests need.
# Idempotent: running it again installs nothing new.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-svg-dev libqt6svg6 qt6-image-formats-plugins
  libboost-context-dev libboost-stacktrace-dev
  libpugixml-dev libzip-dev nettle-dev libturbojpeg0-dev zlib1g-dev
  libimobiledevice-dev libusbmuxd-dev libplist-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libfftw3-dev
  libgpod-dev libgdk-pixbuf-2.0-dev libglib2.0-dev
  libbenchmark-dev libxcb1-dev
  clang libclang-rt-14-dev llvm lld
  xvfb xauth python3 openssl unzip fonts-dejavu-core util-linux mount desktop-file-utils
  sox libsox-fmt-mp3 flac tzdata
  libchromaprint-tools
  fuse3 libfuse3-dev
  e2fsprogs dosfstools exfatprogs exfat-fuse fusefat mtools
  procps ntfs-3g
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

[ "${#missing[@]}" -gt 0 ] || exit 0

# What to run as root, for a user who cannot install.
tell_missing() {
  {
    echo "setup.sh: these packages are missing: ${missing[*]}"
    echo "Install them as root (sudo, or su -c), then run this again:"
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
  } >&2
  exit 1
}

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || tell_missing
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update || tell_missing
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}" || tell_missing
