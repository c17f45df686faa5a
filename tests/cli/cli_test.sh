#!/usr/bin/env bash
# The command-line tool end to end: renders takes from sample folders, repeats them from a seed,
# leaves the user's settings alone, and answers bad input with a message, a non-zero exit and
# nothing written.
# Usage: cli_test.sh <vokra> <host tool>
set -uo pipefail
source "$(dirname "$0")/prelude.sh" "$@"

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
# Every level: words by default, names and sound when asked; sounds are analysed once and kept.
mkdir -p "$work/nameless"
n=0
for sample in "$samples"/*/*.wav; do
    n=$((n + 1))
    cp "$sample" "$work/nameless/take $n.wav"
done
"$vokra" explain "$samples" "$work/nameless" --type Snare --match sound --json >"$work/sound.json" 2>"$work/sound.log" ||
    { cat "$work/sound.log"; fail "explain --match sound failed"; }
python3 -c '
import json, os, sys
lines = [json.loads(line) for line in open(sys.argv[1], "rb")]
assert lines, "no JSON lines"
for line in lines:
    for key in ("path", "seconds", "audible_seconds", "types", "how", "sound", "refused", "slots_1_3"):
        assert key in line, (key, line)
    assert os.path.exists(os.fsencode(line["path"])), line["path"]
    assert sorted(line["types"]) == sorted(line["how"]), line
    assert all(how in ("word", "name", "sound") for how in line["how"].values()), line
    assert not set(line["types"]) & set(line["refused"]), line
' "$work/sound.json" || fail "explain --json does not say what each type makes of each file"
index=$XDG_CACHE_HOME/vokra/sounds.index
[ -s "$index" ] || fail "no sound index in the cache folder"
cp "$index" "$work/index.before"
"$vokra" explain "$samples" "$work/nameless" --match sound >/dev/null 2>&1 || fail "a second explain failed"
cmp -s "$index" "$work/index.before" || fail "a second run over the same files analysed them again"
echo "damaged" >"$index"
"$vokra" explain "$samples" "$work/nameless" --type Snare --match sound --json >"$work/sound-again.json" 2>/dev/null ||
    fail "a damaged index stopped explain"
cmp -s "$work/sound.json" "$work/sound-again.json" || fail "a damaged index changed the answers"
[ "$(head -c 12 "$index")" = "VOKRA-SOUNDS" ] || fail "a damaged index was not written anew"
run "$work/render-sound.log" render --slot "$samples/low" --match sound --out "$work/out/sound"
expect_exit 2 "unknown matching level" explain "$samples" --match loose
expect_exit 2 "unknown matching level" render --slot "$samples" --out "$work/out" --match 2
expect_exit 2 "unknown sample type" explain "$samples" --type Bongo
expect_exit 2 "at least one folder" explain --loose-names
expect_exit 1 "does not exist" explain "$work/nowhere"
# Each command's own help.
for command in render explain presets pack info; do
    "$vokra" "$command" --help >"$work/help.log" 2>&1 || fail "$command --help failed"
    grep -q "^usage: vokra $command" "$work/help.log" || { cat "$work/help.log"; fail "no help for $command"; }
done

# Numbers are read whole and within range.
expect_exit 2 "--count must be" render --slot "$samples" --out "$work/out" --count 4294967297
expect_exit 2 "--intensity must be" render --slot "$samples" --out "$work/out" --intensity 4294967346
expect_exit 2 "--crop must be" render --slot "$samples" --out "$work/out" --crop 0.5abc
expect_exit 2 "--seed must be" render --slot "$samples" --out "$work/out" --seed 99999999999999999999

# A folder as downloads leave it. It lies where another user may read it, so that the tool can be
# run as one to whom a file is forbidden (root may read anything).
shared=$(mktemp -d /tmp/vokra-hostile.XXXXXX)
trap 'rm -rf "$work" "$shared"' EXIT
chmod 755 "$shared"
hostile=$shared/kit
python3 "$(dirname "$0")/hostile_kit.py" "$hostile" "$samples/low/Kick_Deep.wav" || fail "no hostile kit"
as_other() {
    if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; else "$@"; fi
}
cp "$vokra" "$shared/vokra" && chmod 755 "$shared/vokra"
mkdir -p "$shared/takes" && chmod 777 "$shared/takes"
HOME=$shared as_other timeout 30 "$shared/vokra" explain "$hostile" >"$work/hostile.log" 2>&1 ||
    { cat "$work/hostile.log"; fail "explain of the hostile folder failed or hung"; }
# file | what slots 1-3 say
while IFS='|' read -r name reason; do
    grep -A3 -F "$name" "$work/hostile.log" | grep -q -F "slots 1-3: $reason" ||
        { cat "$work/hostile.log"; fail "explain gives no \"$reason\" for $name"; }
done <<TABLE
kick_good_1.wav|takes it
kick_fifo.wav|no: unreadable (not a regular file
kick_device.wav|no: unreadable (not a regular file
kick_2881_channels.wav|no: unreadable (the header claims 2881 channels
kick_2gb.wav|no: unreadable (the header claims 12174 s
kick_1hz.wav|no: unreadable (the header claims a rate of 1 Hz
kick_header_only.flac|no: unreadable (it holds no audio
kick_empty.wav|no: unreadable (an empty file
kick_cut_short.wav|no: unreadable (cut short
kick_garbage.wav|no: unreadable (not audio
kick_ten_minutes.wav|no: too long for the slot (600.0 s
TABLE
if [ "$(id -u)" -eq 0 ]; then
    grep -A3 -F kick_secret.wav "$work/hostile.log" | grep -q "permission denied" ||
        { cat "$work/hostile.log"; fail "no permission denied for the secret file"; }
fi
HOME=$shared as_other timeout 120 "$shared/vokra" render --slot "$hostile" --count 3 --seed 3 \
    --out "$shared/takes" >"$work/hostile-render.log" 2>&1 ||
    { cat "$work/hostile-render.log"; fail "a batch over the hostile folder failed"; }
[ "$(find "$shared/takes" -name 'KICK_*_RR00*.wav' | wc -l)" -eq 3 ] || fail "the batch lost takes"
grep -q "warning: skipped .*kick_fifo.wav (not a regular file" "$work/hostile-render.log" ||
    { cat "$work/hostile-render.log"; fail "no warning for the FIFO"; }
# A folder whose only kick is too long or holds no audio says so, as explain does.
mkdir -p "$work/long" "$work/headeronly"
cp "$hostile/kick_ten_minutes.wav" "$work/long/"
cp "$hostile/kick_header_only.flac" "$work/headeronly/"
expect_exit 1 "kick_ten_minutes.wav: too long for the slot" render --slot "$work/long" --out "$work/out/long"
expect_exit 1 "kick_header_only.flac (it holds no audio)" render --slot "$work/headeronly" --out "$work/out/headeronly"

# Runs started in the same second share a folder without replacing each other's takes.
for flags in "" "--overwrite"; do
    rm -rf "$work/same"
    for run in 1 2; do
        # shellcheck disable=SC2086 # no flag or one word
        "$vokra" render --slot "$samples/low" --count 2 --seed 9 $flags --out "$work/same" >"$work/same-$run.log" 2>&1 &
    done
    wait
    [ "$(find "$work/same" -name '*.wav' | wc -l)" -eq 4 ] ||
        { ls "$work/same"; cat "$work"/same-*.log; fail "runs in one second lost takes ($flags)"; }
done

# A preset is replaced only when asked; names that become one file are refused, and the name
# saved is the one printed.
layered=$XDG_CONFIG_HOME/Corvane/Vokra/Presets/Tests/Layered.xml
cp "$layered" "$work/layered.before"
expect_exit 1 "Tests/Layered exists" render --slot "$samples/low" --out "$work/out/again" --save-preset "Tests/Layered"
cmp -s "$layered" "$work/layered.before" || fail "the preset was replaced"
run "$work/same.log" render --slot "$samples/low" --out "$work/out/again" --save-preset "Tests/Sa:me"
grep -q "saved preset Tests/Sa_me" "$work/same.log" || { cat "$work/same.log"; fail "the saved name was not printed"; }
expect_exit 1 "Tests/Sa_me exists" render --slot "$samples/low" --out "$work/out/again" --save-preset "Tests/Sa*me"
run "$work/same.log" render --slot "$samples/low" --out "$work/out/again" --save-preset "Tests/Sa*me" --overwrite

# Names that are not UTF-8 come back byte for byte through JSON, and plain output escapes them.
odd=$work/$(printf 'odd\377')
mkdir -p "$work/names"
cp "$samples/low/Kick_Deep.wav" "$work/names/$(printf 'kick_caf\351.wav')"
cp "$samples/low/Kick_Deep.wav" "$work/names/$(printf 'kick\nnewline.wav')"
"$vokra" render --slot "$work/names" --count 3 --json --out "$odd" >"$work/names.json" 2>"$work/names.log" ||
    { cat "$work/names.log"; fail "render into a folder whose name is not UTF-8 failed"; }
python3 -c '
import json, os, sys
for line in open(sys.argv[1], "rb"):
    take = json.loads(line)
    for path in [take["file"]] + [slot["file"] for slot in take["slots"] if slot["file"]]:
        assert os.path.exists(os.fsencode(path)), path
' "$work/names.json" || fail "a JSON path does not name its file"
"$vokra" explain "$work/names" >"$work/names-explain.log" 2>&1 || fail "explain of odd names failed"
grep -q -F 'kick_caf\xe9.wav' "$work/names-explain.log" ||
    { cat "$work/names-explain.log"; fail "a byte that is not UTF-8 was not escaped"; }
grep -q -F 'kick\nnewline.wav' "$work/names-explain.log" ||
    { cat "$work/names-explain.log"; fail "a newline in a name was not escaped"; }

# The tool creates nothing outside --out and starts no desktop service, even with a display.
bare=$work/bare-home
mkdir -p "$bare"
HOME=$bare XDG_CONFIG_HOME='' XDG_CACHE_HOME='' "$vokra" render --slot "$samples/low" --out "$work/out/bare" >/dev/null 2>&1 ||
    fail "a render with an empty home failed"
[ -z "$(find "$bare" -mindepth 1)" ] || { find "$bare"; fail "the tool wrote into the home folder"; }

echo "command-line test passed"
