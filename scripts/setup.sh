#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need; only what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache clang clang-format libclang-rt-14-dev
  libwxgtk3.2-dev wx3.2-headers wx-common
  portaudio19-dev libasound2-dev libfftw3-dev libusb-1.0-0-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth openbox x11-apps umockdev libumockdev-dev
  sox flac
  python3 locales zip unzip
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# A locale that writes numbers with a decimal comma, so that the tests of locale-independent numbers
# run (the C locale alone would let them pass whatever the code does).
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing locale de_DE.UTF-8 (run as root to generate it)" >&2
    exit 1
  fi
  localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
