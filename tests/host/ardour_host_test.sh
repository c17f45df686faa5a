#!/usr/bin/env bash
# Loads the built VST3 bundle into Ardour, a host nobody here wrote, and checks what it sees.
# Usage: ardour_host_test.sh <bundle> <audio probe> <expected parameter names>
set -euo pipefail
bundle=$1 probe=$2 expected=$3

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
(cd "$work" && timeout 300 ardour7-lua "$(dirname "$0")/ardour_session.lua") >"$work/lua.log" 2>&1 || {
    cat "$work/lua.log" >&2
    exit 1
}

fail() { echo "FAIL: $*" >&2; cat "$work/lua.log" >&2; exit 1; }

# The host may add its own bypass switch after ours; ours come first, in order.
sed -n 's/^PARAM //p' "$work/lua.log" | head -n "$(wc -l <"$expected")" >"$work/params.txt"
diff -u "$expected" "$work/params.txt" || fail "parameter list differs"

grep -q '^EXPORTED true' "$work/lua.log" || fail "render failed"
render=$(find "$work/export" -name '*.wav' | head -n 1)
[ -n "$render" ] || fail "no rendered file"
stats=$("$probe" "$render")
echo "render: $stats"
# The host's 16-bit export adds dither, so silence means nothing above -80 dB.
grep -q 'onset=-1' <<<"$stats" || fail "render is not silent"

grep -q '^RELOADED 0.3100' "$work/lua.log" || fail "changed parameter did not survive the reload"
echo "ardour host test passed"
