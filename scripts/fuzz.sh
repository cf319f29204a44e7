#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them one after another, each for the given time on its
# corpus, at the lowest priority.
#
#   bash scripts/fuzz.sh [seconds-per-target] [target...]
#
# Seconds default to 600; targets default to all of them (the folders of fuzz/corpus).
# FUZZ_JOBS sets the build's parallel jobs (default: all cores). New inputs the fuzzer finds
# go to build/fuzz/corpus-work/TARGET, which starts from the committed fuzz/corpus/TARGET;
# crash files go to build/fuzz/artifacts/TARGET, the fuzzer's output to
# build/fuzz/logs/TARGET.log. Standard output carries one line per target:
#
#   fuzz target=NAME seconds=N execs=N crashes=0
#   fuzz target=NAME seconds=N execs=N crashes=PATH[,PATH...]
#
# libFuzzer stops a target at its first crash. With FUZZ_KEEP_GOING=1 it runs in fork mode
# instead and goes on after crashes, timeouts and running out of memory, so that a known fault
# does not end the search for others; every crash file is then listed. The exit status is 1
# when any target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: $0 [seconds-per-target] [target...]" >&2
    exit 2
}

seconds=600
if [ $# -gt 0 ]; then
    [[ "$1" =~ ^[0-9]+$ ]] || usage
    seconds=$1
    shift
fi

all=()
for dir in fuzz/corpus/*/; do
    all+=("$(basename "$dir")")
done
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=("${all[@]}")
fi
for t in "${targets[@]}"; do
    [[ " ${all[*]} " == *" $t "* ]] || { echo "unknown target: $t (known: ${all[*]})" >&2; exit 2; }
done

bash scripts/install-deps.sh >&2
cmake --preset fuzz >&2
cmake --build --preset fuzz -j "${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}" \
    --target "${targets[@]/#/fuzz_}" >&2

mode=()
if [ "${FUZZ_KEEP_GOING:-0}" = 1 ]; then
    mode=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi

status=0
for t in "${targets[@]}"; do
    work=build/fuzz/corpus-work/$t
    artifacts=build/fuzz/artifacts/$t
    log=build/fuzz/logs/$t.log
    mkdir -p "$work" "$artifacts" "$(dirname "$log")"
    # Crash files of earlier runs stay, but only this run's are reported.
    marker=$(mktemp)
    start=$(date +%s)
    set +e
    # -close_fd_mask=1: the program's diagnostic lines on standard output are of no use here.
    nice -n 19 "build/fuzz/fuzz/fuzz_$t" "${mode[@]}" -max_total_time="$seconds" -timeout=10 \
        -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="$artifacts/" \
        "$work" "fuzz/corpus/$t" >"$log" 2>&1
    set -e
    end=$(date +%s)
    if [ "${FUZZ_KEEP_GOING:-0}" = 1 ]; then
        # Fork mode counts in its status lines: "#EXECS: cov: ...".
        execs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -n 1)
    else
        execs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
    fi
    crashes=$(find "$artifacts" -type f -newer "$marker" | sort | paste -sd, -)
    rm -f "$marker"
    if [ -n "$crashes" ]; then
        status=1
    fi
    echo "fuzz target=$t seconds=$((end - start)) execs=${execs:-0} crashes=${crashes:-0}"
done
exit $status
