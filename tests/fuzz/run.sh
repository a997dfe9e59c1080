#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in build/fuzz and
# runs each from its seed corpus. Any finding (crash, broken property, sanitizer report,
# leak, hang, memory limit) makes the script exit non-zero and names the input kept.
#
#   tests/fuzz/run.sh                 every target, FUZZ_SECONDS (60) each
#   tests/fuzz/run.sh typed_line      one target
#   tests/fuzz/run.sh read_data_set crash-0123abcd   repeat a kept input
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-60}
build=build/fuzz
all_targets=(read_data_set typed_line number_text utf8_stream)

CXX=${FUZZ_CXX:-clang++} cmake -S tests/fuzz -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

if [ $# -eq 2 ]; then
    exec "$build/$1_fuzzer" "$2"
fi
targets=("${@:-${all_targets[@]}}")

# The readDataSet target writes its scratch file in a folder of its own under TMPDIR.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lpda-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=()
for target in "${targets[@]}"; do
    seeds=tests/fuzz/corpus/$target
    if [ ! -d "$seeds" ]; then
        echo "run.sh: no target $target" >&2
        exit 2
    fi
    # New inputs go to the build's corpus; the seeds in the repository stay as they are.
    corpus=$build/corpus/$target
    artifacts=$build/findings/$target
    rm -rf "$artifacts"
    mkdir -p "$corpus" "$artifacts"
    log=$build/$target.log
    echo "fuzzing $target for ${seconds}s"
    status=0
    TMPDIR=$scratch "$build/${target}_fuzzer" "$corpus" "$seeds" \
        -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1 || status=$?
    # A report that did not stop the run (should the options above be lost) still counts.
    reports=$(grep -E -c 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|property broken' "$log" || true)
    grep -E '^stat::number_of_executed_units|^Done' "$log" | sed "s/^/  $target: /"
    if [ "$status" -ne 0 ] || [ "$reports" -ne 0 ]; then
        echo "  $target: FINDING (exit status $status); log: $log" >&2
        grep -E -A12 'ERROR:|runtime error:|property broken' "$log" | head -40 >&2 || true
        ls -d "$artifacts"/* >&2 2>/dev/null || true
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "run.sh: findings in ${failed[*]}; repeat one with: tests/fuzz/run.sh TARGET FILE" >&2
    exit 1
fi
echo "run.sh: no findings"
