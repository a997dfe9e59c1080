#!/usr/bin/env bash
# lpda simulate against its floor: one nec2c run of the same deck, measured side by side in
# one run. The design is the 23-element 50-450 MHz LPDA (shortening factor 0.89, the guide
# spacing) with 81 frequencies.
#
#   bench/lpda_bench.sh [build folder [earlier build folder]]        default: build/default
#
# Goals: lpda's wall time at most 0.3 x the single run's on a machine with four or more cores;
# lpda's own CPU time (design, decks, waiting, parsing, merging, plot) under 5 % of nec2c's.
#
# With an earlier build (one of a single segmentation for every frequency, built from an
# earlier commit into a folder of its own), both are measured in the same run: the stepped
# segmentation's nec2c CPU at most 0.45 x the earlier one's and its wall time at most 0.5 x;
# a narrow band (144-146 MHz, the sample data set's design, with its fine sweep) within 2 % of
# the earlier time (medians of LPDA_BENCH_ROUNDS rounds, default 21) and the same figures.
set -euo pipefail
cd "$(dirname "$0")/.."
lpda=${1:-build/default}/bin/lpda
earlier=${2:+$2/bin/lpda}

if [ ! -x "$lpda" ]; then
    echo "lpda_bench.sh: $lpda is missing; build first" >&2
    exit 1
fi
if [ -n "$earlier" ] && [ ! -x "$earlier" ]; then
    echo "lpda_bench.sh: $earlier is missing; build the earlier commit first" >&2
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
    printf "cores: %d, nec2c runs (pieces of the sweep, at most one per core at once): %d\n\n", cores, runs
    printf "%-44s %10s\n", "one nec2c run of the whole deck (wall)", sprintf("%.2f s", sw)
    printf "%-44s %10s\n", "one nec2c run of the whole deck (CPU)", sprintf("%.2f s", su + ss)
    printf "%-44s %10s\n", "lpda simulate --plot (wall)", sprintf("%.2f s", lw)
    printf "%-44s %10s\n", "nec2c CPU under lpda", sprintf("%.2f s", nc)
    printf "%-44s %10s\n\n", "lpda own CPU", sprintf("%.3f s", lc)
    printf "%-44s %10s   goal %s\n", "wall: lpda / single run", sprintf("%.3f", lw / sw),
           (cores >= 4 ? "<= 0.3" : "<= 0.3 (needs 4 or more cores)")
    printf "%-44s %10s   goal < 0.05\n", "CPU: lpda own / nec2c", sprintf("%.4f", lc / nc)
}'

[ -n "$earlier" ] || exit 0

# The same simulate by the earlier build, then each build's once more, in turns.
simulate_timing() {  # program: wall, nec2c CPU
    "$1" simulate "${design[@]}" --timing 2>&1 >/dev/null | grep 'timing:' |
        sed -E 's/.*wall ([0-9.]+) s, lpda CPU [0-9.]+ s, nec2c CPU ([0-9.]+) s.*/\1 \2/'
}
read -r earlier_wall earlier_cpu < <(simulate_timing "$earlier")
read -r again_wall again_cpu < <(simulate_timing "$lpda")
awk -v ew="$earlier_wall" -v ec="$earlier_cpu" -v lw="$lpda_wall" -v lc="$nec_cpu" \
    -v aw="$again_wall" -v ac="$again_cpu" '
BEGIN {
    printf "\nthe same design by the earlier build (one segmentation for every frequency)\n"
    printf "%-44s %10s\n", "earlier lpda simulate (wall)", sprintf("%.2f s", ew)
    printf "%-44s %10s\n", "earlier nec2c CPU", sprintf("%.2f s", ec)
    printf "%-44s %10s\n", "this lpda simulate once more (wall)", sprintf("%.2f s", aw)
    printf "%-44s %10s\n", "this nec2c CPU once more", sprintf("%.2f s", ac)
    printf "%-44s %10s   goal <= 0.45\n", "nec2c CPU: this / earlier", sprintf("%.3f", (lc + ac) / 2 / ec)
    printf "%-44s %10s   goal <= 0.5\n", "wall: this / earlier", sprintf("%.3f", (lw + aw) / 2 / ew)
}'

# A narrow band: one segmentation in either build, so the same decks, time and figures.
narrow=(--lower 144 --upper 146 --factor .95 --spacing .1805)
"$earlier" simulate "${narrow[@]}" --csv >"$work/narrow-earlier.csv" 2>/dev/null
"$lpda" simulate "${narrow[@]}" --csv >"$work/narrow.csv" 2>/dev/null
rounds=${LPDA_BENCH_ROUNDS:-21}
for ((round = 0; round < rounds; ++round)); do
    for who in earlier lpda; do
        program=$lpda
        [ $who = earlier ] && program=$earlier
        start=$(date +%s.%N)
        "$program" simulate "${narrow[@]}" >/dev/null 2>&1
        end=$(date +%s.%N)
        echo "$who $(echo "$end - $start" | bc -l)"
    done
done >"$work/narrow-times"
same=$(cmp -s "$work/narrow-earlier.csv" "$work/narrow.csv" && echo yes || echo NO)
awk -v rounds="$rounds" -v same="$same" '
    { t[$1, ++n[$1]] = $2 }
    function median(who,    i, j, k, x, v) {
        k = n[who]
        for (i = 1; i <= k; ++i) v[i] = t[who, i]
        for (i = 1; i <= k; ++i) for (j = i + 1; j <= k; ++j) if (v[j] < v[i]) { x = v[i]; v[i] = v[j]; v[j] = x }
        return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
    }
    END {
        e = median("earlier"); l = median("lpda")
        printf "\nnarrow band: 144-146 MHz (tau .95, sigma .1805), default sweep and fine sweep, medians of %d rounds\n", rounds
        printf "%-44s %10s\n", "earlier lpda simulate (wall)", sprintf("%.3f s", e)
        printf "%-44s %10s\n", "this lpda simulate (wall)", sprintf("%.3f s", l)
        printf "%-44s %10s   goal 0.98 to 1.02\n", "wall: this / earlier", sprintf("%.3f", l / e)
        printf "%-44s %10s   goal yes\n", "the same figures (CSV)", same
    }' "$work/narrow-times"
