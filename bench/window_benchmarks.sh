#!/usr/bin/env bash
# The benchmarks that need a real window, each under an X server of its own (Xvfb, no window
# manager), each figure a ratio against its floor measured in the same run, printed beside
# its goal:
#   start to the load dialog waiting for its answer, its peak memory, and kurvbild's start to
#   its chart, against floor_sdl (one frame through a window surface), on an 800x600 screen;
#   a full text screen against a memset, and one present at scale 1 (800x600) and scale 2
#   (1920x1080) against showing an already converted frame, through the window surface and
#   through SDL's renderer;
#   key-down to the present done at scale 1 and 2 (goal: under 2 ms at scale 1).
# The menu g round trip is headless: build/default/bin/flow_bench.
#
#   bench/window_benchmarks.sh [build folder]          default: build/default
#   STARTUP_RUNS=41 KEYS=200 ROUNDS=31 bench/window_benchmarks.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/default}/bin

for program in startup_bench console_bench key_latency_bench lpdacalc kurvbild floor_sdl; do
    if [ ! -x "$bin/$program" ]; then
        echo "window_benchmarks.sh: $bin/$program is missing; build the benchmarks first" >&2
        exit 1
    fi
done
unset SDL_VIDEODRIVER COMSPEC LPDA_PRESENT

small="-screen 0 800x600x24"
large="-screen 0 1920x1080x24"
xvfb-run -a -s "$small" "$bin/startup_bench" "${STARTUP_RUNS:-41}"
echo "screen 800x600:"
xvfb-run -a -s "$small" "$bin/console_bench" "${ROUNDS:-31}"
xvfb-run -a -s "$small" "$bin/key_latency_bench" "${KEYS:-200}"
echo "screen 1920x1080:"
xvfb-run -a -s "$large" "$bin/console_bench" "${ROUNDS:-31}" | grep -A1 "^present"
xvfb-run -a -s "$large" "$bin/key_latency_bench" "${KEYS:-200}"
