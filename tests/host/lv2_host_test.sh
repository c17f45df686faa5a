#!/usr/bin/env bash
# Plays the built LV2 bundle in two hosts nobody here wrote.
# Ardour: the parameters as it shows them must be the plug-in's own (names, ranges, defaults, and
# switches and whole numbers as such); without samples it renders silence; with the state the
# VST3 test's session saved, it renders the very hits the VST3 rendered, saves the same state
# (less the VST3 wrapper's own trailer), and a reload reproduces the render.
# jalv, under a JACK server of its own: loads the state Ardour saved and plays looped notes.
# Usage: lv2_host_test.sh <bundle> <plug-in URI> <host tool> <hand-off folder of the VST3 test>
set -euo pipefail
bundle=$1 uri=$2 tool=$3 handoff=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_checks.sh"

for program in ardour7-lua jalv jackd jack_midiseq jack_rec; do
    command -v "$program" >/dev/null || { echo "$program is not installed" >&2; exit 1; }
done
[ -s "$handoff/vst3-state.bin" ] || { echo "the VST3 test left no saved state in $handoff" >&2; exit 1; }

work=$(mktemp -d)
pids=()
# Clients before their server, which they would otherwise wait for.
cleanup() {
    exec 3>&-
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME/.lv2"
ln -s "$(readlink -f "$bundle")" "$HOME/.lv2/vokra.lv2"
export LV2_PATH=$HOME/.lv2:/usr/lib/lv2

# The LV2 wrapper keeps the whole state as one text literal; put the VST3 session's there.
session=$work/session
"$tool" lv2-encode "$handoff/vst3-state.bin" >"$work/vst3-state.txt"
export VOKRA_SESSION_DIR=$session VOKRA_PLUGIN=$uri VOKRA_PLUGIN_TYPE=LV2
export VOKRA_INJECT="sed -i 's|StateString> \"[^\"]*\"|StateString> \"$(cat "$work/vst3-state.txt")\"|' $session/plugins/*/state*/state.ttl"
run_ardour lv2 "create inject play"

sed -n 's/^PROPERTY //p' "$work/lv2.log" | sort >"$work/host-parameters.txt"
"$tool" parameters | sort >"$work/plugin-parameters.txt"
[ "$(wc -l <"$work/plugin-parameters.txt")" -eq 72 ] || fail "the plug-in does not list 72 parameters"
diff -u "$work/plugin-parameters.txt" "$work/host-parameters.txt" || fail "Ardour shows the parameters differently"

for channel in 0 1; do
    expect_silent "$(rendered silent$channel)"
    expect_hits "$(rendered played$channel)" 2 0 48000
    expect_identical "$handoff/vst3-played$channel.wav" "$(rendered played$channel)" "the VST3's state as LV2, channel $channel"
    expect_identical "$(rendered played$channel)" "$(rendered replayed$channel)" "after reload, channel $channel"
done

# The folder of the state Ardour saved last, as its session file names it.
state_dir=$(echo "$session"/plugins/*)/$(sed -n 's/.*state-dir="\([^"]*\)".*/\1/p' "$session/vokra_host.ardour" | head -n 1)
saved_text=$(sed -n 's/.*StateString> "\([^"]*\)".*/\1/p' "$state_dir/state.ttl")
"$tool" lv2-decode "$saved_text" "$work/lv2-state.bin" || fail "no state in $state_dir"
cmp "$work/lv2-state.bin" "$handoff/samples/state.bin" || fail "the LV2 session saved another state than the VST3 one loaded"
echo "the LV2 session saved the VST3's state"

# jalv: a dummy JACK server clocked at 48 kHz, a note every second from a sequencer, a recorder.
export JACK_DEFAULT_SERVER=vokra-test-$$ JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 >"$work/jack_wait.log" 2>&1 || fail "the JACK server did not start"

wait_for_port() {
    for _ in $(seq 100); do
        jack_lsp 2>/dev/null | grep -qx "$1" && return 0
        sleep 0.1
    done
    fail "no JACK port $1"
}

# jalv reads commands from standard input and quits at its end: keep it open.
mkfifo "$work/jalv.in"
jalv -x -n vokra -l "$state_dir" <"$work/jalv.in" >"$work/jalv.log" 2>&1 &
pids+=($!)
exec 3>"$work/jalv.in"
wait_for_port vokra:audio_out_2
sleep 1 # the plug-in loads its samples in the background after the restore

jack_rec -f "$work/jalv.wav" -d 3 vokra:audio_out_1 vokra:audio_out_2 >"$work/jack_rec.log" 2>&1 &
recorder=$!
jack_midiseq notes 48000 0 60 12000 >"$work/midiseq.log" 2>&1 &
pids+=($!)
wait_for_port notes:out
jack_connect notes:out vokra:in
wait "$recorder" || fail "jack_rec failed"
# Without real-time scheduling on a busy machine, the server may lose a period now and then.
expect_hits "$work/jalv.wav" 2 "" 48000 4800
echo "lv2 host test passed"
