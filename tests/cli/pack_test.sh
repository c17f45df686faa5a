#!/usr/bin/env bash
# The pack builder end to end: several types and job files, names from templates, the recipe
# inside every take read back by the tool and by other programs, levels checked with an
# independent meter, a run that keeps going past failed takes, and parallel and sharded runs that
# give the very files one process gives.
# Usage: pack_test.sh <vokra> <host tool>
set -uo pipefail
source "$(dirname "$0")/prelude.sh" "$@"
for program in ffmpeg ffprobe metaflac soxi cmp; do
    command -v "$program" >/dev/null || fail "$program is missing (scripts/setup.sh installs it)"
done

"$tool" fixtures "$work/samples" >/dev/null || fail "no fixtures"
samples=$work/samples
# One folder of kicks and snares, one of percussion, one with neither.
drums=$work/drums
mkdir -p "$drums" "$work/perc" "$work/none"
cp "$samples/low/Kick_Deep.wav" "$samples/mid/Kick_Punch.wav" "$drums/"
cp "$samples/high/Kick_Click.wav" "$drums/Snare_Crack.wav"
cp "$samples/mid/Kick_Punch.wav" "$drums/Snare_Body.wav"
cp "$samples/top/Perc_Tick.wav" "$work/perc/"
cp "$samples/top/Perc_Tick.wav" "$work/none/Perc_Only.wav"
slots=(--slot "$samples/low" --slot "$samples/mid" --slot "$samples/high" --slot "$samples/top")

# Several types in one run, each its own batch from the same folders.
run "$work/types.log" render --slot "$drums" --type Kick,Snare --count 2 --seed 4 --out "$work/types"
[ "$(find "$work/types" -name 'KICK_*_RR00[12].wav' | wc -l)" -eq 2 ] || { ls "$work/types"; fail "no two kicks"; }
[ "$(find "$work/types" -name 'SNARE_*_RR00[12].wav' | wc -l)" -eq 2 ] || { ls "$work/types"; fail "no two snares"; }
grep -q "^done: 4 takes written, 0 failed, 0 skipped" "$work/types.log" || { cat "$work/types.log"; fail "no summary"; }

# A job file of three entries: two types from one folder, one from another, WAV and FLAC.
mkdir -p "$work/job"
cat >"$work/job/pack.toml" <<TOML
# the whole pack
[[take]]
folders = ["$drums"]
type = ["Kick", "Snare"]
count = 3
name = "{type}-{n}"
out = "made/drums"

[[take]]
folders = ["../perc"]   # relative to this file
type = "Perc"
count = 2
format = "flac"
seed = 8
name = "perc_{seed}"
out = "made/perc"

[[take]]
folders = ["$drums"]
type = "Snare"
randomize = "all"
intensity = 40
format = "flac"
name = "one \"snare\" {n}"
out = "made/one"
TOML
run "$work/pack.log" pack "$work/job/pack.toml"
made=$work/job/made
for name in drums/KICK-001.wav drums/KICK-003.wav drums/SNARE-001.wav drums/SNARE-003.wav \
    'one/one _snare_ 001.flac'; do
    [ -f "$made/$name" ] || { find "$made"; fail "the job file did not make $name"; }
done
[ "$(find "$made/drums" -type f | wc -l)" -eq 6 ] || { find "$made"; fail "six drums expected"; }
[ "$(find "$made/perc" -name 'perc_*.flac' | wc -l)" -eq 2 ] || { find "$made"; fail "two FLAC percussion takes expected"; }
grep -q "^done: 9 takes written, 0 failed, 0 skipped" "$work/pack.log" || { cat "$work/pack.log"; fail "no summary of the pack"; }

# A job file with one bad line is refused whole, naming the line, and renders nothing.
# line number | what replaces it | what the message says
while IFS='|' read -r line text message; do
    rm -rf "$made"
    sed "${line}s/.*/$text/" "$work/job/pack.toml" >"$work/job/bad.toml"
    "$vokra" pack "$work/job/bad.toml" >"$work/bad.log" 2>&1 && { cat "$work/bad.log"; fail "a bad job file was taken"; }
    grep -q "bad.toml:$line: .*$message" "$work/bad.log" || { cat "$work/bad.log"; fail "line $line not named ($message)"; }
    [ ! -e "$made" ] || { find "$made"; fail "a bad job file rendered something"; }
done <<TABLE
12|count = many|--count must be
14|seed = -3|--seed must be
10|folders = ["nowhere"]|nowhere does not exist
4|type = ["Kick", "Bongo"]|unknown sample type
21|colour = "red"|unknown key
22|randomize = "all|not closed
TABLE

# The recipe inside every format: info prints the seed and the four sources; the other programs
# show it too; and a take renders again byte for byte from it.
for format in wav aiff flac; do
    run "$work/recipe.log" render "${slots[@]}" --seed 77 --randomize all --format "$format" --out "$work/recipe/$format"
    take=$(find "$work/recipe/$format" -type f)
    "$vokra" info "$take" >"$work/info.log" 2>&1 || { cat "$work/info.log"; fail "info on $format failed"; }
    grep -q "seed      77" "$work/info.log" || { cat "$work/info.log"; fail "info shows no seed ($format)"; }
    for source in Kick_Deep.wav Kick_Punch.wav Kick_Click.wav Perc_Tick.wav; do
        grep -q "slot .*$source" "$work/info.log" || { cat "$work/info.log"; fail "info shows no $source ($format)"; }
    done
    "$vokra" info --json "$take" | python3 -c '
import json, sys
recipe = json.loads(sys.stdin.read())
assert recipe["seed"] == 77 and recipe["type"] == "KICK", recipe
assert [s["file"] for s in recipe["slots"]] == ["Kick_Deep.wav", "Kick_Punch.wav", "Kick_Click.wav", "Perc_Tick.wav"], recipe
assert len(recipe["parameters"]) > 60, recipe
' || fail "info --json does not give the recipe ($format)"
    run "$work/again.log" render --from "$take" --out "$work/again/$format"
    cmp "$take" "$(find "$work/again/$format" -type f)" || fail "render --from gave another $format file"
done
metaflac --list "$(find "$work/recipe/flac" -type f)" >"$work/metaflac.log" || fail "metaflac cannot read the take"
[ "$(grep -c 'type: 4 (VORBIS_COMMENT)' "$work/metaflac.log")" -eq 1 ] || fail "not one comment block"
grep -q 'comment\[.\]: ENCODER=vokra ' "$work/metaflac.log" || { cat "$work/metaflac.log"; fail "no ENCODER comment"; }
grep -q 'DESCRIPTION=.*seed 77' "$work/metaflac.log" || { cat "$work/metaflac.log"; fail "no DESCRIPTION comment"; }
wav=$(find "$work/recipe/wav" -type f)
ffprobe -v error -show_entries format_tags -of flat "$wav" >"$work/ffprobe.log" || fail "ffprobe cannot read the WAV"
grep -q '^format.tags.encoder="vokra ' "$work/ffprobe.log" || { cat "$work/ffprobe.log"; fail "no software in the WAV's INFO"; }
grep -q 'seed=77' "$work/ffprobe.log" || { cat "$work/ffprobe.log"; fail "no comment in the WAV's INFO"; }
python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
at = data.find(b"bext")
assert at > 0 and b"seed 77, from Kick_Deep.wav" in data[at + 8:at + 8 + 256], "no bext description"
' "$wav" || fail "no bext description in the WAV"
soxi -a "$(find "$work/recipe/aiff" -type f)" | grep -q '^seed=77' || fail "soxi shows no annotation in the AIFF"
# A source that is gone: a clear refusal, nothing written.
mkdir -p "$work/moved"
cp -r "$samples/low" "$work/moved/"
run "$work/moved.log" render --slot "$work/moved/low" --seed 5 --out "$work/moved/out"
rm "$work/moved/low/Kick_Deep.wav"
"$vokra" render --from "$(find "$work/moved/out" -type f)" --out "$work/moved/again" >"$work/moved.log" 2>&1 &&
    fail "a take rendered again without its source"
grep -q "Kick_Deep.wav of slot 1 is not there" "$work/moved.log" || { cat "$work/moved.log"; fail "the missing source is not named"; }

# Levels, measured by another meter: loudness within 0.5 LU, true peak within 0.1 dB.
ebur128() { ffmpeg -nostats -hide_banner -i "$1" -af ebur128=peak=true -f null - 2>&1; }
run "$work/loud.json" render "${slots[@]}" --crop 1 --loudness -14 --count 3 --seed 21 --randomize all --json --out "$work/loud"
run "$work/peak.json" render "${slots[@]}" --peak -1 --count 3 --seed 22 --randomize all --rate 48000 --json --out "$work/peak"
for take in "$work"/loud/*.wav; do
    loudness=$(ebur128 "$take" | sed -n 's/^ *I: *\(-*[0-9.]*\) LUFS$/\1/p' | tail -1)
    echo "$(basename "$take"): $loudness LUFS"
    python3 -c "import sys; sys.exit(abs(float('$loudness') + 14) > 0.5 + 1e-9)" || fail "$take measures $loudness LUFS, not -14"
done
for take in "$work"/peak/*.wav; do
    peak=$(ebur128 "$take" | sed -n '/True peak:/,$ s/^ *Peak: *\(-*[0-9.]*\) dBFS$/\1/p' | tail -1)
    echo "$(basename "$take"): true peak $peak dBFS"
    python3 -c "import sys; sys.exit(abs(float('$peak') + 1) > 0.1 + 1e-9)" || fail "$take peaks at $peak dBFS, not -1"
done
python3 -c '
import json, sys
for name, key, target, within in ((sys.argv[1], "loudness", -14, 0.5), (sys.argv[2], "true_peak", -1, 0.1)):
    takes = [json.loads(line) for line in open(name) if line.startswith("{")]
    assert len(takes) == 3, name
    for take in takes:
        assert "loudness" in take and "true_peak" in take, take.keys()
        assert abs(take[key] - target) <= within, (key, take[key])
' "$work/loud.json" "$work/peak.json" || fail "the JSON does not report the measured levels"

# Keep going: an entry whose folder holds no file of the type fails all its takes, the other
# entry writes all of its own, the summary says so and the exit status is 1.
cat >"$work/job/partly.toml" <<TOML
[[take]]
folders = ["$work/none"]
count = 3
out = "partly/none"
[[take]]
folders = ["$drums"]
count = 3
out = "partly/drums"
TOML
"$vokra" pack "$work/job/partly.toml" >"$work/partly.log" 2>&1
code=$?
[ "$code" -eq 1 ] || { cat "$work/partly.log"; fail "exit $code instead of 1 with failed takes"; }
[ "$(find "$work/job/partly/drums" -name 'KICK_*.wav' | wc -l)" -eq 3 ] || fail "the good folder's takes are missing"
[ -z "$(ls -A "$work/job/partly/none")" ] || fail "a failed take left a file"
[ "$(grep -c 'no file in .*none is of the type Kick' "$work/partly.log")" -eq 3 ] || { cat "$work/partly.log"; fail "each failed take is not reported"; }
grep -q "^done: 3 takes written, 3 failed, 0 skipped" "$work/partly.log" || { cat "$work/partly.log"; fail "no summary"; }
"$vokra" pack "$work/job/partly.toml" --fail-fast >"$work/fast.log" 2>&1 && fail "a failed fast run exited 0"
grep -q "^done: 0 takes written, 1 failed, 5 skipped" "$work/fast.log" || { cat "$work/fast.log"; fail "--fail-fast did not stop"; }
# A batch on several processes keeps going too.
"$vokra" render --slot "$work/none" --count 4 --jobs 2 --out "$work/none-out" >"$work/none.log" 2>&1 && fail "failed takes exited 0"
grep -q "^done: 0 takes written, 4 failed, 0 skipped" "$work/none.log" || { cat "$work/none.log"; fail "no summary from the workers"; }
grep -q $'\r' "$work/none.log" && fail "progress written to a log"

# On a terminal one line tells the progress; with --json there is none.
if command -v script >/dev/null; then
    script -qc "'$vokra' render --slot '$drums' --count 3 --jobs 1 --out '$work/tty' 2>&1 >/dev/null" /dev/null >"$work/tty.log"
    grep -q $'\r3/3 takes, .* takes/s, .* s left' "$work/tty.log" || { od -c "$work/tty.log" | head; fail "no progress on a terminal"; }
    script -qc "'$vokra' render --slot '$drums' --count 3 --json --out '$work/tty' 2>&1 >/dev/null" /dev/null >"$work/tty.log"
    grep -q 'takes/s' "$work/tty.log" && fail "progress shown with --json"
fi

# Parallel and sharded runs give one run's files, names and order.
args=(render --slot "$drums" --type Kick,Snare --count 12 --seed 99 --randomize all --name "{type}_{n}_{seed}")
run "$work/one.log" "${args[@]}" --jobs 1 --json --out "$work/par/one"
run "$work/two.log" "${args[@]}" --jobs 2 --json --out "$work/par/two"
for shard in 1/3 2/3 3/3; do
    run "$work/shard.log" "${args[@]}" --shard "$shard" --jobs 2 --out "$work/par/shards"
done
diff -r "$work/par/one" "$work/par/two" || fail "--jobs 2 gave other files than --jobs 1"
diff -r "$work/par/one" "$work/par/shards" || fail "the shards together are not the whole run"
[ "$(find "$work/par/one" -type f | wc -l)" -eq 24 ] || fail "24 takes expected"
same_lines() { sed -e "s|/par/$1/|/|" -e 's/ in [0-9.]* s$//' "$work/$1.log"; }
diff <(same_lines one) <(same_lines two) ||
    fail "--jobs 2 printed other lines or another order than --jobs 1"
[ -z "$(find "$work/par" -name '.vokra-stage-*')" ] || fail "staged files left behind"

# Names: fields filled in, made safe, never a collision within or across runs.
while IFS='|' read -r template expected; do
    rm -rf "$work/names"
    run "$work/names.log" render --slot "$drums" --seed 3 --count 2 --name "$template" --out "$work/names"
    run "$work/names.log" render --slot "$drums" --seed 3 --count 2 --name "$template" --out "$work/names"
    [ "$(find "$work/names" -type f | wc -l)" -eq 4 ] || { ls -A "$work/names"; fail "takes lost under $template"; }
    [ -f "$work/names/$expected" ] || { ls -A "$work/names"; fail "no $expected for $template"; }
done <<'TABLE'
{type}_{n}|KICK_001.wav
{type}|KICK_4.wav
../{type}/{n}|_KICK_001.wav
a:b*c?d"e<f>g\h {n}|a_b_c_d_e_f_g_h 002.wav
CON|_CON_2.wav
 ..hidden {preset}. |hidden_3.wav
{nothing}{n}|{nothing}001.wav
TABLE
# Bytes that are not UTF-8 and control characters in a template become their escapes.
rm -rf "$work/names"
run "$work/names.log" render --slot "$drums" --seed 3 --name $'caf\xe9 {n}\tx' --out "$work/names"
[ -f "$work/names/caf_xe9 001_tx.wav" ] || { ls -A "$work/names" | od -c; fail "a name that is not UTF-8 was not made safe"; }
echo "pack test passed"
