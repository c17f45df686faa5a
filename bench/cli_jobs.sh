#!/usr/bin/env bash
# How much faster the command-line tool renders a batch on two processes than on one, measured in
# one run, and whether the two runs wrote the very same files.
#
#   bench/cli_jobs.sh <vokra> <host tool> [takes] [rounds]
#
# Renders the batch with --jobs 1 and --jobs 2 in alternating rounds and prints each round's
# times, the ratio of the median times and whether every file matched byte for byte.
set -euo pipefail
vokra=${1:?vokra}
tool=${2:?host tool}
takes=${3:-40}
rounds=${4:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"
"$tool" fixtures "$work/samples" >/dev/null
s=$work/samples

render() { # <jobs> <folder>: prints the seconds the run took
    local start end
    start=$(date +%s.%N)
    "$vokra" render --slot "$s/low" --slot "$s/mid" --slot "$s/high" --slot "$s/top" \
        --count "$takes" --seed 1234 --randomize all --name "{type}_{n}" --jobs "$1" --out "$2" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

one=() two=()
for round in $(seq "$rounds"); do
    rm -rf "$work/one" "$work/two"
    one+=("$(render 1 "$work/one")")
    two+=("$(render 2 "$work/two")")
    printf 'round %d: --jobs 1 %.3f s, --jobs 2 %.3f s\n' "$round" "${one[-1]}" "${two[-1]}"
    diff -r "$work/one" "$work/two" >/dev/null || { echo "the two runs wrote different files"; exit 1; }
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
m1=$(median "${one[@]}")
m2=$(median "${two[@]}")
awk -v n="$takes" -v a="$m1" -v b="$m2" 'BEGIN {
    printf "%d takes: median --jobs 1 %.3f s (%.1f takes/s), --jobs 2 %.3f s (%.1f takes/s)\n", n, a, n / a, b, n / b
    printf "speed-up of --jobs 2 over --jobs 1: %.2fx; every file byte-identical\n", a / b
}'
