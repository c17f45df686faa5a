#!/usr/bin/env bash
# Loads the built VST3 bundle into Ardour, a host nobody here wrote, and checks what it sees and
# plays: the parameter list, a silent render without samples, a parameter that survives a reload,
# and, with a saved state that points the four slots at sample folders, a layered render that a
# second reload reproduces.
# With a hand-off folder, the sample folders are made there and the state this VST3 session saved
# (vst3-state.bin) and its layered render (vst3-played0.wav, vst3-played1.wav) are left beside
# them, for the LV2 test to load into another format.
# Usage: ardour_host_test.sh <bundle> <host tool> [hand-off folder]
set -euo pipefail
bundle=$1 tool=$2 handoff=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_checks.sh"

if ! command -v ardour7-lua >/dev/null; then
    echo "ardour7-lua is not installed" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "$handoff" ]; then
    mkdir -p "$handoff"
    rm -f "$handoff"/vst3-*
fi

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
# A bundle installed for the whole system is found where it lies, as Ardour searches /usr/lib/vst3
# by itself; a built one is linked into the temporary home's ~/.vst3.
case $(dirname "$(readlink -f "$bundle")") in
    /usr/lib/vst3) scanned=$bundle ;;
    *)
        mkdir -p "$HOME/.vst3"
        ln -s "$(readlink -f "$bundle")" "$HOME/.vst3/vokra.vst3"
        scanned=$HOME/.vst3/vokra.vst3
        ;;
esac

# The Lua interpreter only sees cached scan results.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$scanned" >"$work/scan.log" 2>&1

# Between the silent first render and the others, the slots are pointed at sample folders through
# the plug-in's own saved state.
samples=${handoff:-$work}/samples
rm -rf "$samples"
"$tool" fixtures "$samples"
session=$work/session
export VOKRA_SESSION_DIR=$session VOKRA_PLUGIN=vokra VOKRA_PLUGIN_TYPE=VST3
export VOKRA_INJECT="python3 '$here/vst3_state.py' inject '$session/vokra_host.ardour' '$samples/state.bin'"
run_ardour vst3 "create inject play"

# The host shows the plug-in's own parameter names, in order. It may add its own bypass switch
# after ours.
expected=$work/expected-names.txt
"$tool" parameters | cut -d'|' -f2 >"$expected"
[ "$(wc -l <"$expected")" -eq 72 ] || fail "the plug-in does not list 72 parameters"
sed -n 's/^PARAM //p' "$work/vst3.log" | head -n 72 >"$work/params.txt"
diff -u "$expected" "$work/params.txt" || fail "parameter list differs"
grep -q '^RELOADED 0.3100' "$work/vst3.log" || fail "changed parameter did not survive the reload"

for channel in 0 1; do
    expect_silent "$(rendered silent$channel)"
    expect_hits "$(rendered played$channel)" 2 0 48000
    expect_identical "$(rendered played$channel)" "$(rendered replayed$channel)" "after reload, channel $channel"
done

if [ -n "$handoff" ]; then
    python3 "$here/vst3_state.py" extract "$session/vokra_host.ardour" "$handoff/vst3-state.bin"
    for channel in 0 1; do
        cp "$(rendered played$channel)" "$handoff/vst3-played$channel.wav"
    done
fi
echo "ardour host test passed"
