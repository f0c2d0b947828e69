#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for SECONDS
# (default 600), two at a time. An input that takes more than 10 seconds or
# 1024 MB is a fault as much as a crash is. Inputs that find a fault are
# kept in fuzz/findings/; copy them to tests/fixtures/fuzz/ once fixed.
# Needs clang and its libFuzzer (scripts/setup.sh --for fuzzing installs
# them, and is run here when they are missing). Exits 1 when any target
# reports a finding, naming the targets and their inputs.
#   fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
case $seconds in
'' | *[!0-9]*) echo "fuzz/run.sh: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac
if ! command -v clang++ > /dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2> /dev/null |
    grep -q "install ok installed"; then
    echo "fuzz/run.sh: clang and its libFuzzer are needed: installing them (scripts/setup.sh --for fuzzing)"
    scripts/setup.sh --packages-only --for fuzzing
fi
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g -O1"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKFX_BUILD_GUI=OFF -DKFX_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" > /dev/null
targets="fuzz_decode fuzz_decoders_agree fuzz_writers fuzz_pdf fuzz_fax_tiff fuzz_thumbnail fuzz_str0 fuzz_output_name"
# shellcheck disable=SC2086
cmake --build build-fuzz -j2 --target $targets
mkdir -p fuzz/findings
failed=build-fuzz/failed-targets
: > "$failed"
run() {
    local target=$1 seeds=$2 status=0
    mkdir -p "build-fuzz/corpus/$target"
    # shellcheck disable=SC2086
    "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=65536 \
        -artifact_prefix="fuzz/findings/$target-" -print_final_stats=1 \
        "build-fuzz/corpus/$target" $seeds > "build-fuzz/$target.log" 2>&1 || status=$?
    tail -n 12 "build-fuzz/$target.log" | grep -E "stat::number_of_executed_units|Done|ERROR|SUMMARY" || true
    echo "$target: exit $status, $(grep -c . "build-fuzz/$target.log") log lines, see build-fuzz/$target.log"
    [ "$status" -eq 0 ] || echo "$target" >> "$failed"
}
seeds="samples tests/fixtures/bad"
run fuzz_decode "$seeds" & run fuzz_writers "$seeds" & wait
run fuzz_pdf "$seeds" & run fuzz_fax_tiff "$seeds" & wait
run fuzz_thumbnail "$seeds" & run fuzz_str0 "" & wait
run fuzz_decoders_agree "$seeds" & run fuzz_output_name "" & wait
if [ -s "$failed" ]; then
    echo "fuzz/run.sh: findings in: $(tr '\n' ' ' < "$failed")" >&2
    ls -l fuzz/findings >&2
    exit 1
fi
echo "fuzz/run.sh: every target ran ${seconds} s without a finding"
