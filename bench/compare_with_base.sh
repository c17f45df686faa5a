#!/usr/bin/env bash
# Times the real processBlock (most expensive and typical settings) and the offline render of
# this checkout against an older commit, in alternating runs, and checks that both render the
# same sound.
#
#   bench/compare_with_base.sh <base commit> [rounds] [seconds per run]
#
# The base is built in a worktree beside this checkout (only vokra_bench, with this checkout's
# processBlock benchmark copied in, since older commits lack it). Prints each run's times-real-
# time, the median ratio per case, and the largest difference between the two builds' outputs.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

base_commit=${1:?base commit}
rounds=${2:-5}
seconds=${3:-1}
base_tree=${VOKRA_BASE_TREE:-$repo-base}

if [ ! -d "$base_tree" ]; then
    git -C "$repo" worktree add --detach "$base_tree" "$base_commit" >/dev/null
fi
git -C "$base_tree" checkout --quiet --detach "$base_commit"
cp "$repo/bench/processor/ProcessBlockBench.cpp" "$base_tree/bench/processor/"

for tree in "$base_tree" "$repo"; do
    CCACHE_BASEDIR=$tree cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVOKRA_FONT_DIR="$font_dir" >/dev/null
    CCACHE_BASEDIR=$tree cmake --build "$tree/build" --target vokra_bench >/dev/null
done

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
filter='^(ProcessBlockMostExpensive|ProcessBlockTypical|OfflineRenderDefault)$'
for round in $(seq "$rounds"); do
    for side in base this; do
        tree=$([ $side = base ] && echo "$base_tree" || echo "$repo")
        HOME=$home "$tree/build/bench/vokra_bench" --benchmark_filter="$filter" \
            --benchmark_min_time="$seconds" --benchmark_format=csv 2>/dev/null |
            awk -F, -v side=$side -v round="$round" \
                '/^"/ { gsub(/"/, "", $1); print round, side, $1, $NF }'
    done
done | tee "$home/runs" | awk '{ printf "round %s %-4s %-26s %8.1f x real time\n", $1, $2, $3, $4 }'

mkdir -p "$home/base" "$home/this"
HOME=$home VOKRA_BENCH_OUTPUT_DIR=$home/base "$base_tree/build/bench/vokra_bench" \
    --benchmark_filter=WriteOutputsForComparison >/dev/null 2>&1
HOME=$home VOKRA_BENCH_OUTPUT_DIR=$home/this "$repo/build/bench/vokra_bench" \
    --benchmark_filter=WriteOutputsForComparison >/dev/null 2>&1

# Each round's ratio comes from two runs next to each other in time; the median of those rounds
# is what a noisy shared machine allows.
echo
python3 - "$home/runs" "$home/base" "$home/this" <<'PYTHON'
import array, os, statistics, sys
runs, base, this = sys.argv[1:4]

values = {}
for line in open(runs):
    round_, side, case, value = line.split()
    values.setdefault(case, {}).setdefault(round_, {})[side] = float(value)
for case, rounds in sorted(values.items()):
    ratios = [r["this"] / r["base"] for r in rounds.values() if "this" in r and "base" in r]
    print(f"{case:26s} median ratio {statistics.median(ratios):.2f} over {len(ratios)} rounds")

print()
same = lambda x, y: x == y or (x != x and y != y)
for name in sorted(os.listdir(base)):
    a, b = array.array("f"), array.array("f")
    a.frombytes(open(os.path.join(base, name), "rb").read())
    b.frombytes(open(os.path.join(this, name), "rb").read())
    differing = sum(1 for x, y in zip(a, b) if not same(x, y))
    worst = max((0.0 if same(x, y) else abs(x - y) for x, y in zip(a, b)), default=0.0)
    print(f"{name[:-4]:26s} {len(a)} samples, {differing} differ, largest difference {worst:.3g}")
PYTHON
