#!/usr/bin/env bash
# Debian packages for the Windows build: the mingw-w64 cross compiler, Wine to run what it
# makes, the host's Qt code generators, NSIS for the installer. Safe to run again.
set -euo pipefail
packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64 libz-mingw-w64-dev
  cmake ninja-build pkgconf qt6-base-dev-tools python3 xz-utils ca-certificates debian-archive-keyring
  nlohmann-json3-dev wine64 nsis zip
  xvfb xauth xdotool x11-utils imagemagick
)
bash "$(dirname "$0")/../install-packages.sh" "${packages[@]}"
