#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Veldrune needs.
# Idempotent and quiet when everything is already there; run as root on Debian 12.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  clang llvm libclang-rt-14-dev lld
  libsdl2-dev libfreetype-dev libpng-dev zlib1g-dev libglm-dev libutfcpp-dev
  libcurl4-openssl-dev libssl-dev
  libopenal-dev libvorbis-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libgl-dev libgl1-mesa-dri libegl-mesa0 mesa-utils
  xvfb xauth x11-utils
  fonts-dejavu-core
  openssl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
