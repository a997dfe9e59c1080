#!/usr/bin/env bash
# The designer page's simulation against the command line's, in the same run: the same
# design document simulated through `lpda serve` (POST /api/simulate, read to its end) and by
# `lpda simulate --json`, alternately, ROUNDS times each; the medians and their ratio. The
# search likewise, against `lpda optimise --json`. The page's first load in Debian's chromium
# against a bare page of the same server (bench/designer_load.mjs). Then the page's files as
# the browser gets them, and gzip-compressed.
#   bench/designer_bench.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
rounds=${2:-7}
lpda=$build/bin/lpda
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

"$lpda" serve --no-open >"$work/out" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q '/#' "$work/out" && break; sleep 0.05; done
address=$(grep -o 'http://127.0.0.1:[0-9]*/#[0-9a-f]*' "$work/out")
base=${address%%/#*}
token=${address##*#}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); echo "$end - $start" | bc; }

while read -r name document; do
  echo "$document" >"$work/design.lpda"
  : >"$work/page" && : >"$work/cli"
  for _ in $(seq "$rounds"); do
    seconds curl -s -N -H "X-LPDA-Token: $token" --data-binary @"$work/design.lpda" \
      "$base/api/simulate" >>"$work/page"
    seconds "$lpda" simulate --json "$work/design.lpda" >>"$work/cli"
  done
  page=$(median <"$work/page")
  cli=$(median <"$work/cli")
  printf '%-28s page %6.3f s  lpda simulate --json %6.3f s  ratio %.3f\n' "$name" "$page" "$cli" \
    "$(echo "$page / $cli" | bc -l)"
done <<'DESIGNS'
sample-144-146 {"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":146}],"tau":0.95,"sigma":0.1805}
hf-14-30-over-ground {"lpda":1,"bands":[{"lower_mhz":14,"upper_mhz":30}],"tau":0.9,"ground":{"kind":"average","height_m":15},"frequencies":{"points":9}}
DESIGNS

# The search: POST /api/search (read to its end) against `lpda optimise --json` of the same
# document, a grid of 4 x 4 and one local search of 20 designs.
echo '{"lpda":1,"bands":[{"lower_mhz":144,"upper_mhz":146}],"tau":0.93,"sigma":"guide","optimise":{"goal":"gain","series":"classic"}}' >"$work/search.lpda"
: >"$work/page" && : >"$work/cli"
for _ in $(seq "$rounds"); do
  seconds curl -s -N -H "X-LPDA-Token: $token" --data-binary @"$work/search.lpda" \
    "$base/api/search?grid=4&starts=1&evaluations=20" >>"$work/page"
  seconds "$lpda" optimise --json "$work/search.lpda" --grid 4 --starts 1 --evaluations 20 >>"$work/cli"
done
page=$(median <"$work/page")
cli=$(median <"$work/cli")
printf '%-28s page %6.3f s  lpda optimise --json %6.3f s  ratio %.3f\n' "search-144-146" "$page" "$cli" \
  "$(echo "$page / $cli" | bc -l)"

LPDA=$lpda LPDA_WEB_MODULES=$build/web/page/node_modules node "$root/bench/designer_load.mjs" "$rounds"

pages=$build/web/page/dist
raw=$(find "$pages" -type f -exec cat {} + | wc -c)
compressed=0
for file in $(find "$pages" -type f); do
  compressed=$((compressed + $(gzip -9c "$file" | wc -c)))
done
echo "the page's files: $raw bytes, $compressed bytes gzip-compressed"
