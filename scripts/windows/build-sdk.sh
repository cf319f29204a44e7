#!/usr/bin/env bash
# Builds the Windows libraries the program needs (Qt qtbase, OpenCV, Tesseract with Leptonica,
# ZBar) with Debian's mingw-w64 cross compiler, from Debian's own source packages, into a
# cache outside the repo. Prints the SDK's folder on its last line.
#
#   bash scripts/windows/build-sdk.sh [--from-source]
#
# The SDK's folder is named after a hash of its recipe, so a second run is instant and a
# changed recipe builds anew. Where the project's shared head start (prebuilt archives made
# by the same recipes) lies beside the repo, its archives are unpacked instead of building;
# --from-source, or KESTRUNE_WIN_SDK_FROM_SOURCE=1, builds everything regardless.
# KESTRUNE_WIN_SDK_CACHE chooses the cache folder (default ~/.cache/kestrune-win-sdk).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

from_source=${KESTRUNE_WIN_SDK_FROM_SOURCE:-0}
check=0
case ${1:-} in
  --from-source) from_source=1 ;;
  --check) check=1 ;;  # exit 0 when the SDK can be had quickly (cached, or from the head start)
esac

mapfile -t recipe_files < <(find "$here/build-sdk.sh" "$here/sdk" "$repo/cmake/mingw-w64.cmake" -type f | sort)
hash=$(cat "${recipe_files[@]}" | sha256sum | cut -c1-16)
cache=${KESTRUNE_WIN_SDK_CACHE:-$HOME/.cache/kestrune-win-sdk}
sdk=$cache/$hash
head_start=${KESTRUNE_WIN_SDK_HEAD_START:-$repo/../shared/win-sdk}
if [ "$check" = 1 ]; then
  [ -f "$sdk/.complete" ] && { echo "cached in $sdk"; exit 0; }
  for a in qt6-mingw.tar.xz opencv-mingw.tar.xz tesseract-mingw.tar.xz; do
    [ -f "$head_start/$a" ] || {
      echo "no cached Windows SDK and no head start ($head_start/$a); building it from source takes about an hour: bash scripts/windows/build-sdk.sh"
      exit 1
    }
  done
  echo "made from the head start in $head_start"
  exit 0
fi

bash "$here/install-tools.sh" >&2

if [ -f "$sdk/.complete" ]; then
  echo "Windows SDK ready (cached): $sdk" >&2
  echo "$sdk"
  exit 0
fi

work=$cache/work-$hash
rm -rf "$sdk" "$work"
mkdir -p "$sdk" "$work/src" "$work/build"
export W=$work SDK=$sdk KESTRUNE_WIN_SDK=$sdk
# The recipes share the toolchain file of the program's own cross build.
export TOOLCHAIN=$repo/cmake/mingw-w64.cmake

# A private source list made from the system's own Debian archive entry, so that the user's
# apt configuration is not touched.
apt_source_setup() {
  [ -f "$work/aptsrc/.ready" ] && return 0
  mkdir -p "$work/aptsrc/lists/partial" "$work/aptsrc/cache/archives/partial"
  local codename uri
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  uri=$(python3 "$here/sdk/debian_uri.py" "$codename")
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$codename" >"$work/aptsrc/src.sources"
  apt-get "${APT_PRIVATE[@]}" update -qq
  touch "$work/aptsrc/.ready"
}
APT_PRIVATE=(-o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$work/aptsrc"
  -o "Dir::State::Lists=$work/aptsrc/lists" -o "Dir::Cache=$work/aptsrc/cache" -o APT::Sandbox::User=root)

# fetch_source PACKAGE: downloads a Debian source package into $W/src (no build dependencies).
fetch_source() {
  apt_source_setup
  (cd "$work/src" && apt-get "${APT_PRIVATE[@]}" source --download-only -qq "$1")
}

component() {  # component NAME ARCHIVE
  local name=$1 archive=$2 start
  start=$(date +%s)
  if [ "$from_source" != 1 ] && [ -n "$archive" ] && [ -f "$head_start/$archive" ]; then
    echo "== $name: unpacking the head start $archive" >&2
    tar -xJf "$head_start/$archive" -C "$sdk"
    mv "$sdk/${archive%.tar.xz}" "$sdk/$name"
  else
    echo "== $name: building from Debian's source package" >&2
    # shellcheck source=/dev/null
    . "$here/sdk/$name.sh"
  fi
  echo "== $name: $(($(date +%s) - start)) s" >&2
}

component qt qt6-mingw.tar.xz
component opencv opencv-mingw.tar.xz
component tesseract tesseract-mingw.tar.xz
component zbar ""
component json ""

touch "$sdk/.complete"
rm -rf "$work"
echo "Windows SDK ready: $sdk" >&2
echo "$sdk"
