#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it in the folder this script is
# started from: that is where the program keeps vt_config.ini, so the keys never land in the
# repository.
set -euo pipefail
here=$PWD
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)"
cd "$here"
exec "$repo/build/release/src/kestrune-ocr"
