#!/usr/bin/env bash
# Runs the LV2 bundle's plug-in binary in vokra_lv2_runner, with a state whose slots point at
# fixture samples, so that the counted audio-thread calls play real layered hits.
# Usage: lv2_realtime_test.sh <runner> <plug-in binary> <plug-in URI> <host tool>
set -euo pipefail
runner=$1 binary=$2 uri=$3 tool=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config

"$tool" fixtures "$work/samples"
"$tool" lv2-encode "$work/samples/state.bin" >"$work/state.txt"
"$runner" "$binary" "$(dirname "$binary")" "$uri" "$work/state.txt"
