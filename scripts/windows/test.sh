#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: the unit, widget and Win32-layer tests
# (ctest --preset windows), then the packaged program end to end on a virtual screen.
# Expects scripts/windows/package.sh to have run.
set -euo pipefail
cd "$(dirname "$0")/../.."
KESTRUNE_WIN_SDK=$(bash scripts/windows/build-sdk.sh 2>/dev/null | tail -n 1)
export KESTRUNE_WIN_SDK

# One virtual screen for the tests that need Qt's real Windows platform.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; bash scripts/windows/wine-run.sh --kill' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

status=0
# One at a time: under Wine the tests share one clipboard and one screen, and a test that
# finds the clipboard held open by another fails.
ctest --preset windows -j 1 || status=$?
# The packaged program on a desktop of its own.
(unset DISPLAY; ctest --test-dir build/windows -L wine_desktop --output-on-failure) || status=$?
exit $status
