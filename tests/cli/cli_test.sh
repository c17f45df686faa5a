#!/usr/bin/env bash
# The command-line tool end to end: renders takes from sample folders, repeats them from a seed,
# leaves the user's settings alone, and answers bad input with a message, a non-zero exit and
# nothing written.
# Usage: cli_test.sh <vokra> <host tool>
set -uo pipefail
vokra=$1 tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
fail() { echo "FAIL: $*" >&2; exit 1; }
run() { # <log> <vokra arguments...>: fails the test when the tool does
    local log=$1
    shift
    "$vokra" "$@" >"$log" 2>&1 || { cat "$log"; fail "vokra $* failed"; }
}

"$tool" fixtures "$work/samples" >/dev/null || fail "no fixtures"
samples=$work/samples

# The user's own settings, which no run of the tool may change.
settings=$XDG_CONFIG_HOME/Corvane/Vokra/settings.xml
mkdir -p "$(dirname "$settings")"
printf '<VokraSettings accent="4293651435" exportFolder="/users/exports" format="1" bitDepth="1" rate="2"/>\n' >"$settings"
cp "$settings" "$work/settings.before"

"$vokra" --version | grep -q '^vokra [0-9]' || fail "no version"

run "$work/render.log" render --slot "$samples/low" --slot "$samples/mid" --slot "$samples/high" \
    --slot "$samples/top" --type Kick --count 2 --format flac --rate 48000 --randomize all \
    --intensity 30 --out "$work/out/new" --save-preset "Tests/Layered"
cat "$work/render.log"
[ "$(find "$work/out/new" -name 'KICK_*_RR00*.flac' | wc -l)" -eq 2 ] || fail "two numbered FLAC takes expected"
[ "$(ls "$work/out/new" | sed 's/_RR.*//' | sort -u | wc -l)" -eq 1 ] || fail "a batch has one time stamp"
grep -q $'\r' "$work/render.log" && fail "progress written to a log"
for take in "$work"/out/new/*.flac; do
    stats=$("$tool" probe "$take")
    echo "$stats"
    grep -q 'rate=48000' <<<"$stats" || fail "wrong rate"
    grep -q 'onsets=none' <<<"$stats" && fail "silent take"
done
"$vokra" presets | grep -qx "Tests/Layered" || fail "preset not listed"
preset=$XDG_CONFIG_HOME/Corvane/Vokra/Presets/Tests/Layered.xml
"$tool" lv2-decode "$(sed -n 's/.*state="\([^"]*\)".*/\1/p' "$preset")" "$work/preset.state" ||
    fail "the preset holds no state"
grep -aq 'folder="/users/exports"' "$work/preset.state" || fail "the preset does not carry the user's export folder"

# From the saved preset alone, one more take; twice in one second, never into the same file.
run "$work/preset.log" render --preset "Tests/Layered" --out "$work/out/preset"
run "$work/preset.log" render --preset "Tests/Layered" --out "$work/out/preset"
[ "$(find "$work/out/preset" -name 'KICK_*.wav' | wc -l)" -eq 2 ] || fail "the preset's takes are missing"
cmp -s "$settings" "$work/settings.before" || fail "settings.xml changed"

# A preset keeps its own sample type unless --type is given.
run "$work/perc.log" render --slot "$samples/top" --type Perc --out "$work/out/perc" --save-preset "Tests/Perc"
run "$work/perc.log" render --preset "Tests/Perc" --out "$work/out/perc-again"
ls "$work/out/perc-again" | grep -q '^PERC_' || fail "the preset's type was not kept"

# One folder for all four slots is scanned once; a file given as a slot plays in every take.
mkdir -p "$work/pool"
cp "$samples/low/Kick_Deep.wav" "$samples/mid/Kick_Punch.wav" "$work/pool/"
run "$work/pin.log" render --slot "$work/pool/Kick_Punch.wav" --slot "$work/pool" --count 3 --json \
    --seed 7 --out "$work/out/pin"
[ "$(grep -c '^scanned' "$work/pin.log")" -eq 1 ] || { cat "$work/pin.log"; fail "the folder was scanned more than once"; }
grep -q '^scanned .*/pool: 2 audio files' "$work/pin.log" || fail "wrong file count"
[ "$(grep -c '^{"file": .*"seed": .*"slots": \[{"file": "[^"]*/Kick_Punch.wav"' "$work/pin.log")" -eq 3 ] ||
    { cat "$work/pin.log"; fail "the pinned file did not play in every take, or no JSON line per take"; }

# The same seed gives the same files, another seed other files.
for seed in 11 11 12; do
    run "$work/seed.log" render --slot "$samples/low" --slot "$samples/mid" --slot "$samples/high" \
        --count 2 --randomize all --intensity 60 --seed "$seed" --out "$work/seed/$seed-$RANDOM"
done
first=("$work"/seed/11-*/*RR002.wav)
second=("$work"/seed/12-*/*RR002.wav)
cmp -s "${first[0]}" "${first[1]}" || fail "one seed gave two different takes"
cmp -s "${first[0]}" "${second[0]}" && fail "two seeds gave the same take"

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
expect_exit 2 "--seed must be" render --slot "$samples" --out "$work/out" --seed -4
expect_exit 2 "--out is required" render --slot "$samples"
expect_exit 2 "unknown option" render --slot "$samples" --out "$work/out" --colour red
expect_exit 2 "needs a value" render --slot
expect_exit 2 "CATEGORY/NAME" render --slot "$samples" --out "$work/out" --save-preset "Tests/"
expect_exit 1 "does not exist" render --slot "$work/nowhere" --out "$work/out"
expect_exit 1 "cannot load the preset" render --preset "No/Such" --out "$work/out"

# Takes that must not be written: exit 1, the cause named, and nothing left in the output folder
# (not even a temporary file). A silent sample comes from a take of empty slots.
mkdir -p "$work/bad/empty" "$work/bad/text" "$work/bad/silent"
echo "not audio" >"$work/bad/text/Kick_Fake.wav"
run "$work/silent.log" render --slot "$work/bad/empty" --allow-partial --out "$work/bad/made"
mv "$work"/bad/made/KICK_*.wav "$work/bad/silent/Kick_Silence.wav"
touch "$work/bad/file"
# file-size limit in KiB | what the message says | arguments after the output folder
while IFS='|' read -r limit message args; do
    rm -rf "$work/refused"
    mkdir -p "$work/refused"
    # shellcheck disable=SC2086 # the arguments are words without spaces
    (trap '' XFSZ; ulimit -f "$limit"; exec "$vokra" render --out "$work/refused" $args) >"$work/bad.log" 2>&1
    code=$?
    [ "$code" -eq 1 ] || { cat "$work/bad.log"; fail "exit $code instead of 1 for: $args"; }
    grep -q -- "$message" "$work/bad.log" || { cat "$work/bad.log"; fail "no message \"$message\" for: $args"; }
    [ -z "$(ls -A "$work/refused")" ] || { ls -A "$work/refused"; fail "files left behind for: $args"; }
done <<EOF
unlimited|no audio files in $work/bad/empty|--slot $work/bad/empty
unlimited|cannot decode $work/bad/text/Kick_Fake.wav (not audio|--slot $work/bad/text
unlimited|no file in $samples/low is of the type Snare|--slot $samples/low --type Snare
unlimited|stayed silent|--slot $work/bad/silent
16|could not write $work/refused/KICK_|--slot $samples/low --slot $samples/mid --slot $samples/high
unlimited|cannot create the output folder|--slot $samples/low --out $work/bad/file/out
EOF
cmp -s "$settings" "$work/settings.before" || fail "settings.xml changed"

# Why files are or are not offered; loose names are a choice of the render too.
"$vokra" explain "$samples" --type Kick --loose-names >"$work/explain.log" 2>&1 || { cat "$work/explain.log"; fail "explain failed"; }
grep -q "files each slot takes" "$work/explain.log" || { cat "$work/explain.log"; fail "explain gave no counts"; }
"$vokra" render --slot "$samples/low" --out "$work/out" --loose-names >"$work/loose.log" 2>&1 || { cat "$work/loose.log"; fail "render with loose names failed"; }
expect_exit 2 "unknown sample type" explain "$samples" --type Bongo
expect_exit 2 "at least one folder" explain --loose-names
expect_exit 1 "does not exist" explain "$work/nowhere"
echo "command-line test passed"
