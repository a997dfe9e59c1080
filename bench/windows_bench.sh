#!/usr/bin/env bash
# The Windows build's figures, each a ratio against a floor measured in the same run:
#   lpdacalc.exe under wine, start to the load dialog waiting for its answer, against
#   floor_sdl.exe (bench/floor_sdl.cpp cross-built the same way: one SDL frame through a
#   window surface), both started through wine in a new prefix with its server running, on a
#   virtual X display of their own (startup_bench with STARTUP_WINE_BIN; goal <= 1.2);
#   the installer's size (goal < 15 MB) against what it installs packed by xz -9, the
#   installer's own LZMA (solid), which no installer of those files undercuts by much.
#
#   bench/windows_bench.sh [windows build] [linux build]    default: build/windows build/default
#   STARTUP_RUNS=21 bench/windows_bench.sh
# after make windows; the Linux build provides startup_bench.
set -euo pipefail
cd "$(dirname "$0")/.."
windows=$(cd "${1:-build/windows}" && pwd)
linux=$(cd "${2:-build/default}" && pwd)
export WINEDEBUG=-all

cmake --build "$windows" --target floor_sdl lpdacalc >/dev/null
cmake --build "$linux" --target startup_bench >/dev/null
unset SDL_VIDEODRIVER COMSPEC LPDA_PRESENT

WINEPREFIX=$(mktemp -d)
export WINEPREFIX
trap 'timeout 30 wineserver -k 2>/dev/null; rm -rf "$WINEPREFIX"' EXIT
timeout 300 wineboot --init >/dev/null 2>&1
timeout 30 wineserver -k 2>/dev/null || true
# The server and its desktop start inside the display; the first, uncounted pair of
# startup_bench meets their start.
STARTUP_WINE_BIN=$windows/bin timeout 1800 tools/with-display bash -c '
  wineserver -p
  "$0" "${STARTUP_RUNS:-21}"
  status=$?
  wineserver -k
  exit $status' "$linux/bin/startup_bench"

(cd "$windows" && cpack -G NSIS >/dev/null)
installer=$(ls "$windows"/lpdacalc-*-win64.exe | head -1)
payload=$(ls -d "$windows"/_CPack_Packages/win64/NSIS/lpdacalc-*-win64/ | head -1)
size=$(stat -c %s "$installer")
floor=$(tar -C "$payload" -cf - . | xz -9 -T1 | wc -c)
awk -v size="$size" -v floor="$floor" -v name="$(basename "$installer")" 'BEGIN {
  printf "installer %s: %.2f MB (goal < 15 MB: %s)   its files by xz -9: %.2f MB   ratio %.2f\n",
    name, size / 1e6, size < 15e6 ? "meets the goal" : "MISSES the goal", floor / 1e6,
    size / floor }'
