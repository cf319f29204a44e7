#!/usr/bin/env bash
# Runs a Windows program under Wine, the way the tests and configure checks need it:
#   wine-run.sh [--sdk=DIR] [--dpi=N] [--codepage=N] [--timeout=S] PROGRAM.exe [ARGS...]
# A project-owned Wine prefix (KESTRUNE_WINEPREFIX, else ~/.cache/kestrune-wine/dpiN-cpN-KIND,
# KIND telling whether its programs have an X screen) is
# made once, under a lock, with the screen resolution and ANSI code page asked for; the SDK's
# and mingw's DLL folders go on the search path; Qt uses its offscreen platform unless
# QT_QPA_PLATFORM says otherwise. The run is bounded in time and keeps the program's status.
set -euo pipefail

sdk=${KESTRUNE_WIN_SDK:-}
dpi=96
codepage=936
limit=${KESTRUNE_WINE_TIMEOUT:-300}
while (($#)); do
  case $1 in
    --sdk=*) sdk=${1#--sdk=} ;;
    --dpi=*) dpi=${1#--dpi=} ;;
    --codepage=*) codepage=${1#--codepage=} ;;
    --timeout=*) limit=${1#--timeout=} ;;
    *) break ;;
  esac
  shift
done
if [ "${1:-}" = "--kill" ]; then
  # Ends every Wine process of the project's prefixes (the end of a test run).
  for prefix in ${KESTRUNE_WINEPREFIX:-} "$HOME"/.cache/kestrune-wine/*/; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix \
      "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -k </dev/null >/dev/null 2>&1 || true
  done
  exit 0
fi
(($#)) || { echo "usage: $0 [--sdk=DIR] [--dpi=N] [--codepage=N] [--timeout=S] PROGRAM [ARGS...]" >&2; exit 2; }

wine=$(command -v wine64 || command -v wine || true)
[ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
[ -n "$wine" ] || { echo "wine-run: Wine is not installed (Debian package wine64)" >&2; exit 2; }
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver

export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: nothing the program uses needs them, and their installers would prompt.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
# Qt's Windows platform needs a screen: a private virtual one when there is none. The
# offscreen platform runs with none at all, so that no X server's fonts or metrics reach it.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
screen=()
if [ "$QT_QPA_PLATFORM" = offscreen ]; then
  unset DISPLAY
elif [ -z "${DISPLAY:-}" ]; then
  screen=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi
# Programs with and without an X screen cannot share a prefix: its desktop process keeps the
# display driver of the first one.
kind=headless
{ [ -n "${DISPLAY:-}" ] || ((${#screen[@]})); } && kind=x
export WINEPREFIX=${KESTRUNE_WINEPREFIX:-$HOME/.cache/kestrune-wine/dpi$dpi-cp$codepage-$kind}
export WINEARCH=win64

# A code page is chosen through the locale Wine starts in; Wine maps it to the ANSI code page.
# (The name is enough: the host needs no such locale installed.)
case $codepage in
  936) locale=zh_CN.GB18030 ;;
  # An English Windows. Wine names the host's files in the host locale's character set, and
  # C.UTF-8 is the one locale every Debian has: with it a program under Wine can make and open
  # files of any name, as on Windows, while the ANSI code page stays 1252.
  1252) locale=C.UTF-8 ;;
  *) echo "wine-run: no locale known for code page $codepage" >&2; exit 2 ;;
esac

mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.kestrune-ready" ]; then
    rm -rf "$WINEPREFIX"
    DISPLAY= timeout 300 env LC_ALL=$locale LANG=$locale "$wine" wineboot --init >/dev/null 2>&1 || true
    "$wineserver" -w || true
    # The screen resolution, where Wine's display driver and GetDeviceCaps read it.
    hex=$(printf '%08x' "$dpi")
    for key in 'HKEY_CURRENT_USER\Control Panel\Desktop' \
      'HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
      DISPLAY= env LC_ALL=$locale LANG=$locale "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "0x$hex" /f >/dev/null 2>&1
    done
    "$wineserver" -w || true
    touch "$WINEPREFIX/.kestrune-ready"
  fi
) 9>"$WINEPREFIX.lock"

# The first Wine process of a prefix starts its server and the prefix's system processes,
# which outlive it and would keep the caller's output pipe open (a test runner then waits on
# it until its time runs out): they are started here, detached from the caller's output, and
# the server is kept for 30 s after its last client.
if ((${#screen[@]} == 0)); then
  "$wineserver" -p30 </dev/null >/dev/null 2>&1 || true
  env LC_ALL=$locale LANG=$locale "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
fi

to_windows() { printf 'Z:%s' "${1//\//\\}"; }
paths=()
if [ -n "$sdk" ]; then
  for d in qt/bin opencv/x64/mingw/bin opencv/bin tesseract/bin zbar/bin; do
    [ -d "$sdk/$d" ] && paths+=("$(to_windows "$sdk/$d")")
  done
fi
for d in /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib; do
  [ -d "$d" ] && paths+=("$(to_windows "$d")")
done
WINEPATH=$(IFS=';'; echo "${paths[*]}")
export WINEPATH
if [ -n "$sdk" ] && [ -d "$sdk/qt/plugins" ]; then
  export QT_PLUGIN_PATH=${QT_PLUGIN_PATH:-$(to_windows "$sdk/qt/plugins")}
fi
# Tests that check what Wine does not emulate (file access lists) look for this.
export KESTRUNE_UNDER_WINE=1
# Test helpers that are Python scripts run as Linux processes, started through Wine.
KESTRUNE_TEST_PYTHON=${KESTRUNE_TEST_PYTHON:-$(to_windows /usr/bin/python3)}
export KESTRUNE_TEST_PYTHON

# Qt Test on Windows writes its log to the debugger, not to standard output, unless told to
# write a file: KESTRUNE_QTEST_LOG=1 asks for a file and prints it afterwards.
log=
if [ "${KESTRUNE_QTEST_LOG:-}" = 1 ]; then
  log=$(mktemp --suffix=.txt)
  set -- "$@" -o "$(to_windows "$log"),txt"
fi
status=0
# Runs the program with its log to "$log"; sets finished and status.
run_logged() {
  timeout --kill-after=10 "$limit" "${screen[@]}" env LC_ALL=$locale LANG=$locale "$wine" "$@" &
  local pid=$!
  # Now and then a Wine process hangs on its way out after its last test has finished. Once
  # the log is complete the run has been decided: it is given 20 s to end, then ended, and
  # the log's own totals give the status.
  finished=0
  status=0
  while kill -0 "$pid" 2>/dev/null; do
    if grep -q '^\*\*\*\*\*\*\*\*\* Finished testing' "$log" 2>/dev/null; then
      finished=$((finished + 1))
      if [ "$finished" -ge 200 ]; then
        echo "wine-run: $1 did not end 20 s after its tests had finished; ended it" >&2
        kill "$pid" 2>/dev/null || true
        break
      fi
    fi
    sleep 0.1
  done
  wait "$pid" || status=$?
  if [ "$finished" -ge 200 ]; then
    status=0
    grep -q '^Totals: .* 0 failed' "$log" || status=1
  fi
}
if [ -z "$log" ]; then
  timeout --kill-after=10 "$limit" "${screen[@]}" env LC_ALL=$locale LANG=$locale "$wine" "$@" || status=$?
else
  run_logged "$@"
  # Qt Test writes its first line as soon as it starts. A failure with an empty log is Wine
  # failing to start the program (seen now and then on a loaded machine, silent with its
  # messages off): it is started once more, with Wine's error messages on, and said so.
  if [ "$status" -ne 0 ] && [ ! -s "$log" ]; then
    echo "wine-run: $1 ended with status $status before its first test; starting it once more" >&2
    WINEDEBUG=err+all run_logged "$@"
  fi
  cat "$log"
  rm -f "$log"
fi
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "wine-run: $1 did not finish within $limit s" >&2
fi
exit "$status"
