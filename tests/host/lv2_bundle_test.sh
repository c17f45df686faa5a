#!/usr/bin/env bash
# Reads the built LV2 bundle the way hosts do, from a folder other than the one it was built in:
# - lv2ls finds it under the fixed URI, and lv2info describes an instrument with one MIDI input,
#   a stereo output and no audio input;
# - every stepped parameter offers one scale point per whole value of its range;
# - lv2_validate reports exactly the complaints listed in <allowed complaints>, all about the
#   framework's generated description: a new complaint, or one that went away, fails.
# Usage: lv2_bundle_test.sh <bundle> <plug-in URI> <allowed complaints>
set -euo pipefail
bundle=$1 uri=$2 allowed=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/lv2"
cp -rL "$bundle" "$work/lv2/vokra.lv2"
export LV2_PATH=$work/lv2:/usr/lib/lv2

lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"
lv2info "$uri" >"$work/info.txt"
lv2info -p "$work/description.ttl" "$uri" >/dev/null
grep -Eq '^\s*Class:\s+Instrument Plugin$' "$work/info.txt" || fail "not an instrument: $(grep Class: "$work/info.txt")"

# lv2info prints one paragraph per port; the written description separates ports with "] , [".
count_ports() { awk -v RS="$1" "$2 { ++n } END { print n + 0 }" "$3"; }
audio_out=$(count_ports "" '/AudioPort/ && /OutputPort/' "$work/info.txt")
audio_in=$(count_ports "" '/AudioPort/ && /InputPort/' "$work/info.txt")
atom_in=$(count_ports "" '/AtomPort/ && /InputPort/' "$work/info.txt")
midi_in=$(count_ports '\\] , \\[' '/AtomPort/ && /InputPort/ && /midi#MidiEvent/' "$work/description.ttl")
echo "audio outputs: $audio_out, audio inputs: $audio_in, event inputs: $atom_in, of which MIDI: $midi_in"
[ "$audio_out" -eq 2 ] && [ "$audio_in" -eq 0 ] && [ "$atom_in" -eq 1 ] && [ "$midi_in" -eq 1 ] ||
    fail "not one MIDI input and a stereo output"

serdi -i turtle -o ntriples "$work/lv2/vokra.lv2/dsp.ttl" | awk '
    function number(literal) { sub(/^"/, "", literal); sub(/".*/, "", literal); return literal + 0 }
    $2 ~ /#minimum>$/ { low[$1] = number($3) }
    $2 ~ /#maximum>$/ { high[$1] = number($3) }
    $2 ~ /#scalePoint>$/ { owner[$3] = $1 }
    $2 ~ /rdf-syntax-ns#value>$/ { value[$1] = number($3) }
    END {
        for (point in owner) {
            p = owner[point]; v = value[point]
            ++count[p]
            if (v != int(v) || v < low[p] || v > high[p] || seen[p, v]++) { print "stray scale point " v " of " p; bad = 1 }
        }
        for (p in count) {
            ++parameters
            if (count[p] != high[p] - low[p] + 1) { print p " has " count[p] " scale points"; bad = 1 }
        }
        print parameters " stepped parameters"
        exit bad
    }' || fail "scale points do not match the stepped ranges"

# One line per complaint: the message and the triple it is about, blank nodes left unnamed. The
# validator fails whenever it complains; what it said decides.
{ lv2_validate "$work/lv2/vokra.lv2"/*.ttl 2>&1 >/dev/null || true; } | awk '
    /^(error|warning):/ { if (entry != "") print entry; entry = $0; next }
    /^[ \t]+[^ \t]/ { sub(/^[ \t]+/, ""); if ($0 ~ /^b[0-9]+$/) $0 = "_"; entry = entry " | " $0 }
    END { if (entry != "") print entry }' | LC_ALL=C sort >"$work/complaints.txt"
grep -v '^#' "$allowed" | LC_ALL=C sort >"$work/allowed.txt"
echo "lv2_validate: $(wc -l <"$work/complaints.txt") complaints"
diff -u "$work/allowed.txt" "$work/complaints.txt" || fail "lv2_validate complains about something new, or no longer"
echo "lv2 bundle test passed"
