#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for SECONDS
# (default 600), two at a time. An input that takes more than 10 seconds or
# 1024 MB is a fault as much as a crash is. Inputs that find a fault are
# kept in fuzz/findings/; copy them to tests/fixtures/fuzz/ once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g -O1"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKFX_BUILD_GUI=OFF -DKFX_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" > /dev/null
targets="fuzz_decode fuzz_writers fuzz_pdf fuzz_fax_tiff fuzz_thumbnail fuzz_str0 fuzz_output_name"
# shellcheck disable=SC2086
cmake --build build-fuzz -j2 --target $targets
mkdir -p fuzz/findings
run() {
    local target=$1 seeds=$2
    mkdir -p "build-fuzz/corpus/$target"
    "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=65536 \
        -artifact_prefix="fuzz/findings/$target-" -print_final_stats=1 \
        "build-fuzz/corpus/$target" $seeds > "build-fuzz/$target.log" 2>&1 || true
    tail -n 12 "build-fuzz/$target.log" | grep -E "stat::number_of_executed_units|Done|ERROR|SUMMARY" || true
    echo "$target: $(grep -c . "build-fuzz/$target.log") log lines, see build-fuzz/$target.log"
}
seeds="samples tests/fixtures/bad"
run fuzz_decode "$seeds" & run fuzz_writers "$seeds" & wait
run fuzz_pdf "$seeds" & run fuzz_fax_tiff "$seeds" & wait
run fuzz_thumbnail "$seeds" & run fuzz_str0 "" & wait
run fuzz_output_name ""
ls fuzz/findings
