#!/usr/bin/env bash
# Fuzzes the processor's state restore with libFuzzer for a bounded time (default 120 s).
# Usage: scripts/fuzz-state.sh [seconds]
set -euo pipefail
source "$(dirname "$0")/lib.sh"

seconds=${1:-120}
install_packages "${build_packages[@]}" clang libclang-rt-dev
CC=clang CXX=clang++ build build-fuzz RelWithDebInfo \
    "-DVOKRA_SANITIZER=fuzzer-no-link,address -DVOKRA_TESTS=OFF -DVOKRA_BENCHMARKS=OFF" vokra_state_fuzzer

# Seeds: a real saved state, the same bytes cut short, and states nested deeper than the reader
# allows (the stack once overflowed there).
corpus=$repo/build-fuzz/corpus
mkdir -p "$corpus"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
printf 'VC2!\x20\x00\x00\x00<VokraState customTag="x"><Slots/></VokraState>\x00' >"$corpus/seed-state"
printf 'VC2!\xff\xff\xff\x7f<VokraState>' >"$corpus/seed-long-length"
for depth in 99 100 101 40000; do
    python3 -c '
import struct, sys
depth = int(sys.argv[1])
text = b"<VokraState>" + b"<a>" * depth + b"</a>" * depth + b"</VokraState>\0"
sys.stdout.buffer.write(b"VC2!" + struct.pack("<I", len(text)) + text)
' "$depth" >"$corpus/seed-nested-$depth"
done

HOME=$home "$repo/build-fuzz/tests/fuzz/vokra_state_fuzzer" "$corpus" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -detect_leaks=0
