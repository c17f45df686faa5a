# Shared by the host tests. Sourced, not run; the caller sets $work (its temporary folder, whose
# *.log files are shown on failure), $tool (the host tool) and $here (this folder).

fail() {
    echo "FAIL: $*" >&2
    cat "$work"/*.log >&2
    exit 1
}

# run_ardour <log name> <phases>: one Ardour process running ardour_session.lua, configured by the
# VOKRA_* variables the caller exported.
run_ardour() {
    (cd "$work" && VOKRA_PHASES=$2 timeout 300 ardour7-lua "$here/ardour_session.lua") >"$work/$1.log" 2>&1 ||
        fail "Ardour stopped during: $2"
}

# The file a session run reported for a render label such as played0.
rendered() { sed -n "s/^RENDERED $1 //p" "$work"/*.log | head -n 1; }

expect_silent() {
    local probe
    probe=$("$tool" probe "$1") || fail "no render in $1"
    echo "without samples: $probe"
    grep -q 'peak=0 ' <<<"$probe" || fail "render without samples is not silent"
}

# expect_hits <audio> <count> <first onset> <spacing> [tolerance]: at least <count> layered hits
# within full scale that start where the notes were placed, late by at most <tolerance> samples
# (64 unless given); an empty first onset allows any.
expect_hits() {
    local audio=$1 count=$2 first=$3 spacing=$4 tolerance=${5:-64} probe peak onsets
    probe=$("$tool" probe "$audio") || fail "no render in $audio"
    echo "with samples: $probe"
    peak=$(sed -n 's/.*peak=\([0-9.eE+-]*\).*/\1/p' <<<"$probe")
    onsets=$(sed -n 's/.*onsets=\([0-9,]*\).*/\1/p' <<<"$probe")
    awk -v p="$peak" 'BEGIN { exit !(p > 0.1 && p <= 1.0) }' || fail "peak $peak is not a layered hit within full scale"
    awk -v list="$onsets" -v count="$count" -v first="$first" -v spacing="$spacing" -v tolerance="$tolerance" 'BEGIN {
        n = split(list, o, ",");
        if (n < count || (first != "" && (o[1] < first || o[1] > first + tolerance)))
            exit 1;
        for (i = 2; i <= n; ++i)
            if (o[i] - o[i - 1] < spacing - tolerance || o[i] - o[i - 1] > spacing + tolerance)
                exit 1;
    }' || fail "onsets $onsets are not $count notes ${spacing} samples apart"
}

# expect_identical <audio> <audio> <what>
expect_identical() {
    local difference
    difference=$("$tool" compare "$1" "$2") || fail "cannot compare $1 and $2"
    echo "$3: $difference"
    [ "$difference" = "difference=0" ] || fail "$3 sounds different"
}
