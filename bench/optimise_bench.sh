#!/usr/bin/env bash
# lpda optimise against its floors, each measured in the same run:
#   quality   the winner of one series against the best design of a full 25 x 25 grid over
#             the same tau x sigma bounds at the winner's feeder and stub (--map), on
#             144-146 MHz (classic) and 14-30 MHz (carrel); goal: within 0.1 dB of the grid's
#             best worst-case gain with at most a fifth of its 625 evaluations;
#   throughput  the same 64 designs of 6 m (21 frequencies each) evaluated with one nec2c run
#             at a time and with N at once, medians of five rounds; goal: designs per second
#             with N at least 0.8 x N times one's;
#   CPU       lpda's own CPU time over nec2c's in the 14-30 MHz search; goal: under 5 %.
#
#   wide      with an earlier build (one segmentation for every frequency, built from an earlier
#             commit into a folder of its own): the search of 400-3000 MHz (--series any) by
#             both in the same run; goal: wall at most 0.5 x the earlier one's, a winner that
#             meets the same goal.
#
#   bench/optimise_bench.sh [build folder [earlier build folder]]        default: build/default
#
# OPTIMISE_BENCH_PARTS picks the parts (default "quality throughput", and "wide" with an
# earlier build).
#
# The 14-30 MHz map evaluates 625 designs of 74 frequencies: several minutes on 15 cores.
set -euo pipefail
cd "$(dirname "$0")/.."
lpda=${1:-build/default}/bin/lpda
earlier=${2:+$2/bin/lpda}
parts=${OPTIMISE_BENCH_PARTS:-quality throughput${earlier:+ wide}}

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

if [[ " $parts " == *" wide "* ]]; then
    if [ ! -x "${earlier:-}" ]; then
        echo "optimise_bench.sh: the wide part needs an earlier build folder" >&2
        exit 1
    fi
    wide=(optimise --lower 400 --upper 3000 --series any --timing)
    for who in earlier this; do
        program=$lpda
        [ $who = earlier ] && program=$earlier
        "$program" "${wide[@]}" >"$work/wide-$who.txt" 2>"$work/wide-$who.err" || true
    done
    python3 - "$work" <<'PY'
import re, sys
work = sys.argv[1]
def read(who):
    text = open(f"{work}/wide-{who}.txt").read()
    timing = open(f"{work}/wide-{who}.err").read()
    wall = float(re.search(r"timing: wall ([0-9.]+) s", timing).group(1))
    met = "goal met" in text
    variables = re.search(r"variables +(.*)", text).group(1)
    fine = re.search(r"fine sweep +(.*)", text).group(1)
    return wall, met, variables, fine
earlier, this = read("earlier"), read("this")
print("wide: lpda optimise --lower 400 --upper 3000 --series any")
for name, (wall, met, variables, fine) in (("earlier", earlier), ("this", this)):
    print(f"  {name:8s} {wall:8.1f} s, {'goal met' if met else 'goal MISSED'}: {variables}")
    print(f"  {'':8s} {fine}")
print(f"  {'wall: this / earlier':40s} {this[0] / earlier[0]:8.3f}      goal <= 0.5")
print(f"  {'the winner meets the same goal':40s} {'yes' if this[1] and earlier[1] else 'NO':>8s}      goal yes")
PY
fi

if [[ " $parts " == *" quality "* ]]; then
    quality "144-146 MHz, classic" --lower 144 --upper 146 --series classic
    quality "14-30 MHz, carrel" --lower 14 --upper 30 --series carrel
fi

[[ " $parts " == *" throughput "* ]] || exit 0

# Throughput: the grid stage alone (64 designs in one batch), one run at a time and N, and
# what the machine itself gives: 64 runs of one such deck by xargs, one at a time and N (the
# deck as the search runs it: no current listing, the pattern forward and back alone). A
# batch of N runs lasts a few tenths of a second, so each is taken OPTIMISE_BENCH_ROUNDS
# times (default 5), in turns; the medians are compared, the range shown.
search_seconds() {
    "$lpda" optimise --lower 50 --upper 54 --series classic --grid 8 --starts 0 --jobs "$1" \
        --search-points 21 \
        --timing 2>&1 >/dev/null | sed -nE 's/.*the search ([0-9.]+) s, ([0-9]+) designs.*/\1/p'
}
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
rounds=${OPTIMISE_BENCH_ROUNDS:-5}
for ((round = 0; round < rounds; ++round)); do
    for n in 1 4 "$cores"; do
        echo "lpda $n $(search_seconds "$n")"
        echo "xargs $n $(raw_seconds "$n")"
    done
done >"$work/throughput"
echo
echo "throughput: 64 designs of 50-54 MHz (classic), 21 frequencies each; medians of $rounds rounds"
awk -v cores="$cores" '
    { seconds[$1, $2, ++count[$1, $2]] = $3 }
    function median(who, n,    i, j, k, t, v) {
        k = count[who, n]
        for (i = 1; i <= k; ++i) v[i] = seconds[who, n, i]
        for (i = 1; i <= k; ++i) for (j = i + 1; j <= k; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        low[who, n] = v[1]; high[who, n] = v[k]
        return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
    }
    END {
        split("4 " cores, ns, " ")
        one = median("lpda", 1); rawOne = median("xargs", 1)
        printf "  one run at a time %.2f s (%.2f-%.2f), %.1f designs/s\n", one, low["lpda", 1], high["lpda", 1], 64 / one
        for (i = 1; i <= 2; ++i) {
            n = ns[i]
            many = median("lpda", n); rawMany = median("xargs", n)
            printf "  %d at once %.2f s (%.2f-%.2f), %.1f designs/s\n", n, many, low["lpda", n], high["lpda", n], 64 / many
            printf "  %-40s %8.2f      goal >= %.1f (0.8 x %d)\n", "designs per second: " n " / one", one / many, 0.8 * n, n
            printf "  %-40s %8.2f      (nec2c alone, 64 runs by xargs: %.2f s and %.2f s)\n", "the machine'"'"'s own: " n " / one", rawOne / rawMany, rawOne, rawMany
        }
    }' "$work/throughput"
