#!/usr/bin/env bash
# lpda simulate against its floor: one nec2c run of the same deck, measured side by side in
# one run. The design is the 23-element 50-450 MHz LPDA (shortening factor 0.89, the guide
# spacing) with 81 frequencies.
#
#   bench/lpda_bench.sh [build folder]        default: build/default
#
# Goals: lpda's wall time at most 0.3 x the single run's on a machine with four or more cores;
# lpda's own CPU time (design, decks, waiting, parsing, merging, plot) under 5 % of nec2c's.
set -euo pipefail
cd "$(dirname "$0")/.."
lpda=${1:-build/default}/bin/lpda

if [ ! -x "$lpda" ]; then
    echo "lpda_bench.sh: $lpda is missing; build first" >&2
    exit 1
fi
if ! command -v nec2c >/dev/null; then
    echo "lpda_bench.sh: nec2c is missing (Debian package nec2c)" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
design=(--lower 50 --upper 450 --factor .89 --guide --points 81)

"$lpda" nec "${design[@]}" -o "$work/deck.nec"
# Without the current listing, as lpda runs its own decks.
sed -i '0,/^FR /s//PT -1 0 0 0\nFR /' "$work/deck.nec"
segments=$(awk '$1 == "GW" { s += $3 } END { print s }' "$work/deck.nec")

# The floor: the whole deck in one nec2c run.
TIMEFORMAT='%R %U %S'
read -r single_wall single_user single_sys < <({ time nec2c -i "$work/deck.nec" -o "$work/whole.out" >/dev/null 2>&1; } 2>&1)

# lpda simulate: decks, parallel nec2c runs, parsing, merging, table and plot.
timing=$("$lpda" simulate "${design[@]}" --plot "$work/plot.png" --timing 2>&1 >/dev/null |
    grep 'timing:')
# "lpda: timing: wall W s, lpda CPU S s, nec2c CPU C s in N runs"
read -r lpda_wall lpda_cpu nec_cpu runs < <(echo "$timing" |
    sed -E 's/.*wall ([0-9.]+) s, lpda CPU ([0-9.]+) s, nec2c CPU ([0-9.]+) s in ([0-9]+) runs.*/\1 \2 \3 \4/')

awk -v sw="$single_wall" -v su="$single_user" -v ss="$single_sys" -v lw="$lpda_wall" \
    -v lc="$lpda_cpu" -v nc="$nec_cpu" -v runs="$runs" -v cores="$(nproc)" -v seg="$segments" '
BEGIN {
    printf "design: 50-450 MHz, tau 0.89, guide spacing, 23 elements, %d segments, 81 frequencies\n", seg
    printf "cores: %d, nec2c runs in parallel: %d\n\n", cores, runs
    printf "%-44s %10s\n", "one nec2c run of the whole deck (wall)", sprintf("%.2f s", sw)
    printf "%-44s %10s\n", "one nec2c run of the whole deck (CPU)", sprintf("%.2f s", su + ss)
    printf "%-44s %10s\n", "lpda simulate --plot (wall)", sprintf("%.2f s", lw)
    printf "%-44s %10s\n", "nec2c CPU under lpda", sprintf("%.2f s", nc)
    printf "%-44s %10s\n\n", "lpda own CPU", sprintf("%.3f s", lc)
    printf "%-44s %10s   goal %s\n", "wall: lpda / single run", sprintf("%.3f", lw / sw),
           (cores >= 4 ? "<= 0.3" : "<= 0.3 (needs 4 or more cores)")
    printf "%-44s %10s   goal < 0.05\n", "CPU: lpda own / nec2c", sprintf("%.4f", lc / nc)
}'
