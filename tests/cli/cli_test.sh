#!/usr/bin/env bash
# The command-line tool end to end: renders takes from sample folders, and answers bad input
# with a message and a non-zero exit.
# Usage: cli_test.sh <vokra> <host tool>
set -uo pipefail
vokra=$1 tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME" "$work/out"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$tool" fixtures "$work/samples" >/dev/null || fail "no fixtures"
samples=$work/samples

"$vokra" render --slot "$samples/low" --slot "$samples/mid" --slot "$samples/high" --slot "$samples/top" \
    --type Kick --count 2 --format flac --rate 48000 --randomize all --intensity 30 \
    --out "$work/out" --save-preset "Tests/Layered" >"$work/render.log" 2>&1 || { cat "$work/render.log"; fail "render failed"; }
cat "$work/render.log"
[ "$(find "$work/out" -name 'KICK_*_RR00*.flac' | wc -l)" -eq 2 ] || fail "two numbered FLAC takes expected"
for take in "$work"/out/*.flac; do
    stats=$("$tool" probe "$take")
    echo "$stats"
    grep -q 'rate=48000' <<<"$stats" || fail "wrong rate"
    grep -q 'onsets=none' <<<"$stats" && fail "silent take"
done
"$vokra" presets | grep -qx "Tests/Layered" || fail "preset not listed"

# From the saved preset alone, one more take.
"$vokra" render --preset "Tests/Layered" --out "$work/out" >"$work/preset.log" 2>&1 || { cat "$work/preset.log"; fail "render from preset failed"; }
[ "$(find "$work/out" -name 'KICK_*.wav' | wc -l)" -eq 1 ] || fail "the preset's take is missing"

expect_exit() {
    local code=$1 message=$2
    shift 2
    "$vokra" "$@" >"$work/bad.log" 2>&1
    local actual=$?
    [ "$actual" -eq "$code" ] || { cat "$work/bad.log"; fail "exit $actual instead of $code for: $*"; }
    grep -q -- "$message" "$work/bad.log" || { cat "$work/bad.log"; fail "no message \"$message\" for: $*"; }
}
expect_exit 2 "unknown sample type" render --slot "$samples" --out "$work/out" --type Bongo
expect_exit 2 "--count must be" render --slot "$samples" --out "$work/out" --count 0
expect_exit 2 "--out is required" render --slot "$samples"
expect_exit 2 "unknown option" render --slot "$samples" --out "$work/out" --colour red
expect_exit 2 "needs a value" render --slot
expect_exit 1 "does not exist" render --slot "$samples" --out "$work/missing"
expect_exit 1 "does not exist" render --slot "$work/nowhere" --out "$work/out"
expect_exit 1 "cannot load the preset" render --preset "No/Such" --out "$work/out"
# Why files are or are not offered; loose names are a choice of the render too.
"$vokra" explain "$samples" --type Kick --loose-names >"$work/explain.log" 2>&1 || { cat "$work/explain.log"; fail "explain failed"; }
grep -q "files each slot takes" "$work/explain.log" || { cat "$work/explain.log"; fail "explain gave no counts"; }
"$vokra" render --slot "$samples/low" --out "$work/out" --loose-names >"$work/loose.log" 2>&1 || { cat "$work/loose.log"; fail "render with loose names failed"; }
expect_exit 2 "unknown sample type" explain "$samples" --type Bongo
expect_exit 2 "at least one folder" explain --loose-names
expect_exit 1 "does not exist" explain "$work/nowhere"
echo "command-line test passed"
