#!/usr/bin/env bash
# Makes the Windows package on Debian: installs what is missing, builds the Windows libraries
# (or takes them from the cache), cross-builds kestrune-ocr.exe, and writes
# build/windows/kestrune-ocr-<version>-win64.zip and kestrune-ocr-<version>-win64.exe (the
# installer).
set -euo pipefail
cd "$(dirname "$0")/../.."
KESTRUNE_WIN_SDK=$(bash scripts/windows/build-sdk.sh | tail -n 1)
export KESTRUNE_WIN_SDK
cmake --preset windows
cmake --build --preset windows -j "$(nproc)"
cmake --build --preset windows --target windows_deploy
(cd build/windows && cpack -C Release)
ls -l build/windows/kestrune-ocr-*-win64.*
