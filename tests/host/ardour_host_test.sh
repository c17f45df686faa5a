#!/usr/bin/env bash
# Loads the built VST3 bundle into Ardour, a host nobody here wrote, and checks what it sees and
# plays: the parameter list, a silent render without samples, a parameter that survives a reload,
# and, with a saved state that points the four slots at sample folders, a layered render that a
# second reload reproduces.
# Usage: ardour_host_test.sh <bundle> <host tool> <expected parameter names>
set -euo pipefail
bundle=$1 tool=$2 expected=$3
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v ardour7-lua >/dev/null; then
    echo "ardour7-lua is not installed" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME/.vst3" "$work/export"
ln -s "$(readlink -f "$bundle")" "$HOME/.vst3/vokra.vst3"

# The Lua interpreter only sees cached scan results.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/vokra.vst3" >"$work/scan.log" 2>&1

export VOKRA_SESSION_DIR=$work/session VOKRA_EXPORT_DIR=$work/export
run_phase() {
    (cd "$work" && VOKRA_PHASE=$1 timeout 300 ardour7-lua "$here/ardour_session.lua") >"$work/$1.log" 2>&1 || {
        cat "$work/$1.log" >&2
        exit 1
    }
}
fail() { echo "FAIL: $*" >&2; cat "$work"/*.log >&2; exit 1; }
rendered() { sed -n "s/^RENDERED $1 //p" "$work"/*.log | head -n 1; }

run_phase create

# The host may add its own bypass switch after ours; ours come first, in order.
sed -n 's/^PARAM //p' "$work/create.log" | head -n "$(wc -l <"$expected")" >"$work/params.txt"
diff -u "$expected" "$work/params.txt" || fail "parameter list differs"
grep -q '^RELOADED 0.3100' "$work/create.log" || fail "changed parameter did not survive the reload"

for channel in 0 1; do
    silent=$("$tool" probe "$(rendered silent$channel)") || fail "no silent render"
    echo "without samples, channel $channel: $silent"
    grep -q 'peak=0 ' <<<"$silent" || fail "render without samples is not silent"
done

# Point the slots at sample folders through the plug-in's own saved state, then play.
"$tool" fixtures "$work/samples"
python3 "$here/inject_state.py" "$work/session/vokra_host.ardour" "$work/samples/state.bin"
run_phase play

for channel in 0 1; do
    played=$("$tool" probe "$(rendered played$channel)") || fail "no render with samples"
    echo "with samples, channel $channel: $played"
    peak=$(sed -n 's/.*peak=\([0-9.eE+-]*\).*/\1/p' <<<"$played")
    onsets=$(sed -n 's/.*onsets=\([0-9,]*\).*/\1/p' <<<"$played")
    awk -v p="$peak" 'BEGIN { exit !(p > 0.1 && p <= 1.0) }' || fail "peak $peak is not a layered hit within full scale"
    awk -v list="$onsets" 'BEGIN {
        n = split(list, o, ",");
        exit !(n == 2 && o[1] <= 64 && o[2] >= 48000 && o[2] <= 48064)
    }' || fail "onsets $onsets are not at the two notes"

    difference=$("$tool" compare "$(rendered played$channel)" "$(rendered replayed$channel)") || fail "no second render"
    echo "after reload, channel $channel: $difference"
    [ "$difference" = "difference=0" ] || fail "the reloaded session sounds different"
done
echo "ardour host test passed"
