#!/usr/bin/env bash
# The benchmarks that need a real window, each under an X server of its own (Xvfb, no window
# manager): start to first frame of lpdacalc against floor_sdl on an 800x600 screen (both
# windows at scale 1), and key-down to present at scale 1 and at scale 2.
#
#   bench/window_benchmarks.sh [build folder]          default: build/default
#   STARTUP_RUNS=21 KEYS=200 bench/window_benchmarks.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/default}/bin

for program in startup_bench key_latency_bench lpdacalc floor_sdl; do
    if [ ! -x "$bin/$program" ]; then
        echo "window_benchmarks.sh: $bin/$program is missing; build the benchmarks first" >&2
        exit 1
    fi
done
unset SDL_VIDEODRIVER COMSPEC

xvfb-run -a -s "-screen 0 800x600x24" "$bin/startup_bench" "${STARTUP_RUNS:-21}"
echo "screen 800x600:"
xvfb-run -a -s "-screen 0 800x600x24" "$bin/key_latency_bench" "${KEYS:-200}"
echo "screen 1920x1080:"
xvfb-run -a -s "-screen 0 1920x1080x24" "$bin/key_latency_bench" "${KEYS:-200}"
