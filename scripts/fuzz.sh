#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for FUZZ_TIME seconds (default
# 60) from its seed corpus in fuzz/corpus/<name>/. Fails when a target finds a
# crash; the crashing input is left in build-fuzz/crashes/<name>/.
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_TIME="${FUZZ_TIME:-60}"
JOBS="${JOBS:-$(nproc)}"
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTREL_FUZZ=ON -DKESTREL_TESTS=OFF -DKESTREL_BENCH=OFF -DKESTREL_WERROR=ON >/dev/null
cmake --build "$build" -j "$JOBS"

status=0
printf '%-14s %12s %8s %s\n' target executions corpus result
for target in "$build"/fuzz/fuzz_*; do
    name="${target##*/fuzz_}"
    seeds="fuzz/corpus/$name"
    work="$build/corpus/$name"
    crashes="$build/crashes/$name"
    mkdir -p "$seeds" "$work" "$crashes"
    log="$build/fuzz-$name.log"
    if "$target" -max_total_time="$FUZZ_TIME" -print_final_stats=1 -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$crashes/" "$work" "$seeds" >"$log" 2>&1; then
        result=ok
    else
        result="CRASH (see $log and $crashes)"
        status=1
    fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    corpus=$(find "$work" -type f | wc -l)
    printf '%-14s %12s %8s %s\n' "$name" "$runs" "$corpus" "$result"
done
exit $status
