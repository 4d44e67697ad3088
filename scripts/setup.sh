#!/usr/bin/env bash
# Installs every Debian 12 package the build, the program and the tests need.
# Idempotent: running it again installs nothing new.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-image-formats-plugins
  libboost-context-dev libboost-stacktrace-dev
  libpugixml-dev libzip-dev nettle-dev libturbojpeg0-dev zlib1g-dev
  libimobiledevice-dev libusbmuxd-dev libplist-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libfftw3-dev
  libgpod-dev libgdk-pixbuf-2.0-dev libglib2.0-dev
  libbenchmark-dev
  clang libclang-rt-14-dev llvm lld
  xvfb xauth python3 openssl unzip fonts-dejavu-core util-linux mount desktop-file-utils
  sox libsox-fmt-mp3 flac tzdata
  libchromaprint-tools
  fuse3 libfuse3-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
