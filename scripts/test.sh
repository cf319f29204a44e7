#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: formatting, the optimised build with
# warnings as errors (unit, widget and end-to-end tests), and the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

echo "== formatting"
mapfile -t sources < <(git ls-files -- '*.cpp' '*.h' 2>/dev/null || find src tests bench tools -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror "${sources[@]}"

jobs=$(nproc 2>/dev/null || echo 2)

echo "== optimised build, warnings as errors"
cmake --preset ci
cmake --build --preset ci -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake --preset asan
cmake --build --preset asan -j "$jobs"

echo "== tests under the sanitizers (unit and widget)"
ctest --preset asan -LE e2e -j "$jobs"

echo "== all tests, optimised build"
ctest --preset ci

echo "== Windows: package, and the tests under Wine"
if reason=$(bash scripts/windows/build-sdk.sh --check 2>&1); then
  bash scripts/windows/package.sh
  bash scripts/windows/test.sh
else
  echo "Windows tests skipped: $reason"
fi
