#!/bin/sh
# Runs every fuzz target for a fixed time and prints its figures.
#
#   fuzz/run.sh [BUILD_DIR] [SECONDS]
#
# BUILD_DIR is a build with -DVUZAZ_FUZZ=ON (default build-fuzz), SECONDS the time per target
# (default 60). The seeds in fuzz/corpus/<target> are copied to a scratch corpus, so the
# checkout stays clean; an input that breaks a property or crashes is kept in
# BUILD_DIR/fuzz-findings. Exits non-zero when any target found something.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-fuzz}
seconds=${2:-60}
findings="$build/fuzz-findings"
mkdir -p "$findings"
scratch=$(mktemp -d)
# Each input is written to a file and read back; tmpfs keeps that (and its fsync) cheap.
tmp=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && tmp=/dev/shm
trap 'rm -rf "$scratch"' EXIT
failed=0
printf '%-26s %12s %8s %8s\n' target executions seconds crashes
for target in fuzz_port_choice_file fuzz_keyer_settings_file fuzz_ini_store; do
    mkdir -p "$scratch/$target"
    cp "$here/corpus/$target/"* "$scratch/$target/"
    log="$findings/$target.log"
    TMPDIR=$tmp "$build/fuzz/$target" "$scratch/$target" \
        -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" >"$log" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
    crashes=0
    if [ "$rc" -ne 0 ]; then
        crashes=1
        failed=1
    fi
    printf '%-26s %12s %8s %8s\n' "$target" "${runs:-?}" "${took:-?}" "$crashes"
done
exit "$failed"
