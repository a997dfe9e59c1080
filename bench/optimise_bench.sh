#!/usr/bin/env bash
# lpda optimise against its floors, each measured in the same run:
#   quality   the winner of one series against the best design of a full 25 x 25 grid over
#             the same tau x sigma bounds at the winner's feeder and stub (--map), on
#             144-146 MHz (classic) and 14-30 MHz (carrel); goal: within 0.1 dB of the grid's
#             best worst-case gain with at most a fifth of its 625 evaluations;
#   throughput  the same 64 designs of 6 m (21 frequencies each) evaluated with one nec2c run
#             at a time and with N at once; goal: designs per second with N at least 0.8 x N
#             times one's;
#   CPU       lpda's own CPU time over nec2c's in the 14-30 MHz search; goal: under 5 %.
#
#   bench/optimise_bench.sh [build folder]        default: build/default
#
# The 14-30 MHz map evaluates 625 designs of 74 frequencies: several minutes on 15 cores.
set -euo pipefail
cd "$(dirname "$0")/.."
lpda=${1:-build/default}/bin/lpda

if [ ! -x "$lpda" ]; then
    echo "optimise_bench.sh: $lpda is missing; build first" >&2
    exit 1
fi
if ! command -v nec2c >/dev/null; then
    echo "optimise_bench.sh: nec2c is missing (Debian package nec2c)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)

quality() {  # name, then the options
    local name=$1
    shift
    "$lpda" optimise "$@" --map --json --timing >"$work/$name.json" 2>"$work/$name.err" || true
    python3 - "$work/$name.json" "$work/$name.err" "$name" <<'PY'
import json, re, sys
document = json.load(open(sys.argv[1]))
timing = open(sys.argv[2]).read()
winner = document["winner"]["search_figures"]
feasible = [m for m in document["map"] if m["violation"] == 0 and m["figures"]["built"]]
evaluations = document["search"]["evaluations"]
print(f"{sys.argv[3]}: {evaluations} designs searched, the grid 625")
if not feasible:
    print("  no design of the grid meets the constraints")
else:
    best = max(feasible, key=lambda m: m["figures"]["worst_gain_dbi"])
    gap = best["figures"]["worst_gain_dbi"] - winner["worst_gain_dbi"]
    print(f"  winner {winner['worst_gain_dbi']:.2f} dBi, grid's best {best['figures']['worst_gain_dbi']:.2f} dBi"
          f" (tau {best['tau']:.4f}, sigma {best['sigma']:.4f})")
    print(f"  {'gain: grid best - winner':40s} {gap:8.3f} dB   goal <= 0.1")
print(f"  {'evaluations: search / grid':40s} {evaluations / 625:8.3f}      goal <= 0.2")
m = re.search(r"lpda CPU ([0-9.]+) s, nec2c CPU ([0-9.]+) s", timing)
if m:
    print(f"  {'CPU: lpda own / nec2c (search and map)':40s} {float(m.group(1)) / float(m.group(2)):8.4f}      goal < 0.05")
PY
}

if [ "${OPTIMISE_BENCH_PARTS:-quality throughput}" != throughput ]; then
    quality "144-146 MHz, classic" --lower 144 --upper 146 --series classic
    quality "14-30 MHz, carrel" --lower 14 --upper 30 --series carrel
fi

# Throughput: the grid stage alone (64 designs in one batch), one run at a time and N.
search_seconds() {
    "$lpda" optimise --lower 50 --upper 54 --series classic --grid 8 --starts 0 --jobs "$1" \
        --search-points 21 \
        --timing 2>&1 >/dev/null | sed -nE 's/.*the search ([0-9.]+) s, ([0-9]+) designs.*/\1 \2/p'
}
read -r one designs < <(search_seconds 1)
echo
echo "throughput: $designs designs of 50-54 MHz (classic), 21 frequencies each"
for n in 4 "$cores"; do
    read -r many _ < <(search_seconds "$n")
    awk -v one="$one" -v many="$many" -v n="$n" -v d="$designs" 'BEGIN {
        printf "  one run at a time %.2f s (%.1f designs/s), %d at once %.2f s (%.1f designs/s)\n",
               one, d / one, n, many, d / many
        printf "  %-40s %8.2f      goal >= %.1f (0.8 x %d)\n", "designs per second: " n " / one", one / many, 0.8 * n, n
    }'
done

# What the machine itself gives: 64 runs of one such deck by xargs, one at a time and N. The
# deck as the search runs it: no current listing, the pattern forward and back alone.
"$lpda" nec --lower 50 --upper 54 --factor .95 --guide --points 21 -o - |
    sed -e '/^RP 0 19 37 /d' -e 's/^RP 0 1 361 1000 90 0 0 1$/RP 0 1 2 1000 90 0 0 180/' \
        -e '0,/^FR /s//PT -1 0 0 0\nFR /' >"$work/six.nec"
raw_seconds() {
    local start end
    start=$(date +%s.%N)
    seq 64 | xargs -P "$1" -I{} nec2c -i "$work/six.nec" -o "$work/six-{}.out"
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
raw_one=$(raw_seconds 1)
for n in 4 "$cores"; do
    raw_many=$(raw_seconds "$n")
    awk -v one="$raw_one" -v many="$raw_many" -v n="$n" 'BEGIN {
        printf "  %-40s %8.2f      (nec2c alone, 64 runs by xargs: %.2f s and %.2f s)\n", "the machine'"'"'s own: " n " / one", one / many, one, many
    }'
done
