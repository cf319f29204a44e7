#!/usr/bin/env bash
# Runs the benchmarks of an existing build and prints each figure against its yardstick.
# Builds nothing; build first, optimised:
#
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
#   cmake --build build/bench -j2 --target bench_startup_app bench_startup_bare bench_idle_cpu \
#       bench_decode_chain bench_ocr_client bench_tidy bench_paste
#   bench/run_benchmarks.sh build/bench
#
# Environment: BENCH_RUNS (start-ups per program, default 15), BENCH_IDLE_MS (idle measuring
# window, default 10000), BENCH_DECODE_RUNS (decode chains per side and picture, default 15),
# BENCH_OCR_RUNS (recognitions per side, default 11), BENCH_TIDY_RUNS (tidies per size, default 5),
# BENCH_PASTE_RUNS (pastes per side, default 5).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../build/bench}"
bin="$(cd "$build" && pwd)/bench"
runs="${BENCH_RUNS:-15}"
idle_ms="${BENCH_IDLE_MS:-10000}"
decode_runs="${BENCH_DECODE_RUNS:-15}"
ocr_runs="${BENCH_OCR_RUNS:-11}"
tidy_runs="${BENCH_TIDY_RUNS:-5}"
paste_runs="${BENCH_PASTE_RUNS:-5}"

for exe in bench_startup_app bench_startup_bare bench_idle_cpu bench_decode_chain bench_ocr_client bench_tidy bench_paste; do
    if [[ ! -x "$bin/$exe" ]]; then
        echo "missing $bin/$exe: build the benchmarks first (see the top of this script)" >&2
        exit 2
    fi
done
for tool in Xvfb openbox xdotool python3 openssl curl; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
case "$build_type" in
    Release | RelWithDebInfo | MinSizeRel) ;;
    *) echo "warning: build type is '${build_type:-unset}'; figures of an unoptimised build mean little" >&2 ;;
esac

# The programs run in an empty directory of their own, so no settings file of this machine
# is read, and with a private runtime directory.
work="$(mktemp -d)"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$work/cwd"
cd "$work/cwd"

xvfb_pid=""
wm_pid=""
stop() {
    if [[ -n "$1" ]]; then
        kill "$1" 2>/dev/null || true
        { wait "$1"; } 2>/dev/null || true
    fi
}
cleanup() {
    stop "$wm_pid"
    stop "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display of our own: the server picks a free number and writes it once it is ready.
: >"$work/display"
Xvfb -displayfd 3 -screen 0 1366x768x24 -dpi 96 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_number=""
for _ in $(seq 200); do
    display_number="$(tr -dc 0-9 <"$work/display" || true)"
    [[ -n "$display_number" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
done
if [[ -z "$display_number" ]]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$display_number"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is up once it answers for the desktops it manages.
for _ in $(seq 100); do
    xdotool get_num_desktops >/dev/null 2>&1 && break
    sleep 0.05
done

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN {print (r <= t) ? "ok" : "OVER TARGET"}'; }

# One start-up: the launcher's wall clock goes in just before exec, so loading the shared
# libraries counts too.
startup_once() {
    local out
    out="$(KESTRUNE_BENCH_LAUNCH_US="${EPOCHREALTIME/./}" "$@" 2>>"$work/startup.log")" || {
        echo "$1 failed:" >&2
        tail -n 20 "$work/startup.log" >&2
        exit 1
    }
    grep '^BENCH ' <<<"$out"
}

echo "== start-up to first paint on Xvfb $DISPLAY with openbox ($runs runs each, alternating, medians)"
# One unrecorded run each first, so every recorded run finds the files in the page cache.
startup_once "$bin/bench_startup_app" >/dev/null
startup_once "$bin/bench_startup_bare" >/dev/null
startup_once "$bin/bench_startup_app" --offline-web >/dev/null
startup_once "$bin/bench_startup_bare" --label >/dev/null
: >"$work/app" && : >"$work/bare" && : >"$work/offline" && : >"$work/label"
for _ in $(seq "$runs"); do
    startup_once "$bin/bench_startup_app" >>"$work/app"
    startup_once "$bin/bench_startup_bare" >>"$work/bare"
    startup_once "$bin/bench_startup_app" --offline-web >>"$work/offline"
    startup_once "$bin/bench_startup_bare" --label >>"$work/label"
done
med() { field "$1" <"$work/$2" | median; }
app_ms="$(med startup_ms app)" bare_ms="$(med startup_ms bare)"
app_kib="$(med rss_kib app)" bare_kib="$(med rss_kib bare)"
r="$(ratio "$app_ms" "$bare_ms")"
echo "startup_ms app=$app_ms bare=$bare_ms ratio=${r}x (target <= 1.25x) $(verdict "$r" 1.25)"
r="$(ratio "$app_kib" "$bare_kib")"
echo "rss_kib    app=$app_kib bare=$bare_kib ratio=${r}x (target <= 1.15x) $(verdict "$r" 1.15)"

# What lies behind the two figures. 'offline' is the app with the update probe answered
# without touching the network stack; 'label' is the bare window with a line of Chinese text,
# which has to load fonts as every window with text does; cpu_ms is the CPU used up to the
# first paint, which a busy machine disturbs less than wall time.
echo "  info: medians      startup_ms  cpu_ms  rss_kib  anon_kib  file_kib   (vs bare)"
for who in app offline label bare; do
    printf '  info: %-11s %10s %7s %8s %9s %9s   %sx time, %sx cpu, %sx rss\n' "$who" \
        "$(med startup_ms $who)" "$(med cpu_ms $who)" "$(med rss_kib $who)" \
        "$(med anon_kib $who)" "$(med file_kib $who)" \
        "$(ratio "$(med startup_ms $who)" "$bare_ms")" \
        "$(ratio "$(med cpu_ms $who)" "$(med cpu_ms bare)")" \
        "$(ratio "$(med rss_kib $who)" "$bare_kib")"
done
echo "  info: offline = update probe answered without the network stack;" \
    "label = bare window holding a line of Chinese text"
echo "  info: startup_ms range app=$(field startup_ms <"$work/app" | sort -n | sed -n '1p;$p' | paste -sd/)" \
    "bare=$(field startup_ms <"$work/bare" | sort -n | sed -n '1p;$p' | paste -sd/)"

echo "== idle CPU, offscreen, ${idle_ms} ms window after the window has settled"
idle_once() {
    local out
    out="$(QT_QPA_PLATFORM=offscreen "$bin/bench_idle_cpu" --text-mb "$1" --measure-ms "$idle_ms" \
        2>>"$work/idle.log")" || {
        echo "bench_idle_cpu --text-mb $1 failed:" >&2
        tail -n 20 "$work/idle.log" >&2
        exit 1
    }
    grep '^BENCH ' <<<"$out"
}
full="$(idle_once 5)"
empty="$(idle_once 0)"
full_pct="$(field idle_cpu_percent <<<"$full")"
empty_pct="$(field idle_cpu_percent <<<"$empty")"
echo "idle_cpu_percent 5MB=$full_pct empty=$empty_pct (target < 0.5 % of a core)" \
    "$(awk -v a="$full_pct" -v b="$empty_pct" 'BEGIN {print (a < 0.5 && b < 0.5) ? "ok" : "OVER TARGET"}')"
echo "  info: after 5 MB went in, settled after $(field settle_ms <<<"$full") ms" \
    "having used $(field settle_cpu_ms <<<"$full") ms CPU (settled=$(field settled <<<"$full"))"

echo "== code readers on a 1920x1080 capture ($decode_runs runs each, alternating, medians)"
"$bin/bench_decode_chain" --runs "$decode_runs" >"$work/decode" 2>>"$work/decode.log" || {
    echo "bench_decode_chain failed:" >&2
    tail -n 20 "$work/decode.log" >&2
    exit 1
}
# 'bare' is the least the libraries must do for the same answer: one grey picture, a ZBar
# scan for QR codes only and, when it found none, one with ZBar's default configuration.
while read -r line; do
    v="$(field variant <<<"$line")"
    p="$(field program_ms <<<"$line")" b="$(field bare_ms <<<"$line")"
    r="$(ratio "$p" "$b")"
    echo "decode_chain $v: program=$p ms bare=$b ms ratio=${r}x (target <= 1.1x) $(verdict "$r" 1.1)"
    pb="$(field program_bar_ms <<<"$line")" bb="$(field bare_bar_ms <<<"$line")"
    echo "  info: $v: cpu program=$(field program_cpu_ms <<<"$line") bare=$(field bare_cpu_ms <<<"$line") ms;" \
        "program qr=$(field program_qr_ms <<<"$line") barcode=${pb/#-1.00/-} ms;" \
        "bare grey=$(field bare_grey_ms <<<"$line") qr=$(field bare_qr_ms <<<"$line") barcode=${bb/#-1.00/-} ms;" \
        "one default-config scan=$(field single_scan_ms <<<"$line") ms"
done < <(grep '^BENCH decode_chain ' "$work/decode")

echo "== OCR client, 4 MB PNG to the loopback HTTPS fake ($ocr_runs runs each, alternating, medians)"
ocr="$("$bin/bench_ocr_client" --runs "$ocr_runs" 2>>"$work/ocr.log" | grep '^BENCH ocr_client ')" || {
    echo "bench_ocr_client failed:" >&2
    tail -n 20 "$work/ocr.log" >&2
    exit 1
}
p="$(field program_ms <<<"$ocr")" c="$(field curl_ms <<<"$ocr")"
r="$(ratio "$p" "$c")"
echo "ocr_client_4MB: program=$p ms curl=$c ms ratio=${r}x (target <= 1.3x) $(verdict "$r" 1.3)"
echo "  info: png=$(field png_bytes <<<"$ocr") bytes, form body=$(field body_bytes <<<"$ocr") bytes;" \
    "cpu program=$(field program_cpu_ms <<<"$ocr") ms curl=$(field curl_cpu_ms <<<"$ocr") ms" \
    "(the fake's own work not counted); ocr_form_body() alone=$(field form_body_ms <<<"$ocr") ms"

echo "== paragraph tidy on recognised-looking text ($tidy_runs runs per size, medians)"
tidy="$("$bin/bench_tidy" --runs "$tidy_runs" 2>>"$work/tidy.log" | grep '^BENCH tidy ')" || {
    echo "bench_tidy failed:" >&2
    tail -n 20 "$work/tidy.log" >&2
    exit 1
}
s_ms="$(field small_ms <<<"$tidy")" l_ms="$(field large_ms <<<"$tidy")" r="$(field ratio <<<"$tidy")"
echo "tidy 10MB=$s_ms ms 20MB=$l_ms ms ratio=${r}x (target: 10 MB <= 100 ms, ratio <= 2.2)" \
    "$(awk -v a="$s_ms" -v r="$r" 'BEGIN {print (a <= 100 && r <= 2.2) ? "ok" : "OVER TARGET"}')"
echo "  info: sizes are UTF-8 MiB ($(field small_bytes <<<"$tidy") and $(field large_bytes <<<"$tidy") bytes," \
    "$(field small_lines <<<"$tidy") and $(field large_lines <<<"$tidy") lines);" \
    "cpu 10MB=$(field small_cpu_ms <<<"$tidy") ms 20MB=$(field large_cpu_ms <<<"$tidy") ms"

echo "== paste of 5 MiB of mixed Chinese and English lines, offscreen ($paste_runs runs each, alternating, medians)"
paste="$(QT_QPA_PLATFORM=offscreen "$bin/bench_paste" --runs "$paste_runs" 2>>"$work/paste.log" |
    grep '^BENCH paste ')" || {
    echo "bench_paste failed:" >&2
    tail -n 20 "$work/paste.log" >&2
    exit 1
}
p="$(field program_ms <<<"$paste")" b="$(field bare_ms <<<"$paste")"
r="$(ratio "$p" "$b")"
echo "paste_5MB: program=$p ms bare=$b ms ratio=${r}x (target <= 1.0x) $(verdict "$r" 1.0)"
echo "  info: $(field lines <<<"$paste") lines, $(field bytes <<<"$paste") bytes;" \
    "cpu program=$(field program_cpu_ms <<<"$paste") ms bare=$(field bare_cpu_ms <<<"$paste") ms;" \
    "document changes program=$(field program_changes <<<"$paste") bare=$(field bare_changes <<<"$paste");" \
    "bare without undo=$(field bare_no_undo_ms <<<"$paste") ms"
