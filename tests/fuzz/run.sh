#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in build/fuzz (or
# FUZZ_BUILD) and
# runs each from its seed corpus. Any finding (crash, broken property, sanitizer report,
# leak, hang, memory limit) makes the script exit non-zero and names the input kept.
#
#   tests/fuzz/run.sh                 every target, one after the other: the four first
#                                     targets FUZZ_SECONDS (60) each, the others
#                                     FUZZ_SECONDS_NEW (30) each
#   tests/fuzz/run.sh typed_line      one target
#   tests/fuzz/run.sh --long          every target at once, each until it has done
#                                     FUZZ_RUNS (10 000 000) runs (the four slowest in
#                                     four processes, FUZZ_FORK= more); prints runs
#                                     and runs/s
#   tests/fuzz/run.sh read_data_set crash-0123abcd   repeat a kept input
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-60}
seconds_new=${FUZZ_SECONDS_NEW:-30}
long_runs=${FUZZ_RUNS:-10000000}
build=${FUZZ_BUILD:-build/fuzz}
all_targets=(read_data_set typed_line number_text utf8_stream
             data_set_round_trip data_set_name key_line shell_line kurvbild_command_line
             kept_chart nec_output touchstone lpda_command_line)
# The targets added later share the CI time more sparingly.
new_targets=" data_set_round_trip data_set_name key_line shell_line kurvbild_command_line kept_chart nec_output touchstone lpda_command_line "
# Options of single targets: a data set is some 30 bytes, and inputs of a few lines are all
# its reader needs (items longer than that are the unit tests' part), at twice the speed;
# 2 KiB of key events type some 400 keys, past the line's 255 characters.
# nec2c's output: a frequency block of a small pattern cut is some 4 KiB.
declare -A target_options=([read_data_set]="-max_len=256" [key_line]="-max_len=2048"
                           [nec_output]="-max_len=4096")
# The long run: the four slowest targets (a screen per run; files on disk; kilobytes of
# nec2c output read three ways; lpda's whole command line parser built per run) fuzz in four
# processes each, which share the corpus and count their runs together.
fork=${FUZZ_FORK:-4}
declare -A long_options=([key_line]="-fork=$fork" [data_set_round_trip]="-fork=$fork"
                         [nec_output]="-fork=$fork" [lpda_command_line]="-fork=$fork")

long=false
if [ "${1:-}" = "--long" ]; then
    long=true
    shift
fi

CXX=${FUZZ_CXX:-clang++} cmake -S tests/fuzz -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Quiet when it builds; a failed build shows what the compiler said.
if ! build_log=$(cmake --build "$build" 2>&1); then
    printf '%s\n' "$build_log" >&2
    echo "run.sh: the fuzz targets do not build" >&2
    exit 1
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
if $long; then
    # Recording where each block was allocated costs the slow targets a fifth of their runs;
    # a finding, repeated as below, shows it again.
    ASAN_OPTIONS+=":malloc_context_size=0"
fi
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

if ! $long && [ $# -eq 2 ] && [ -f "$2" ]; then
    exec "$build/$1_fuzzer" "$2"
fi
targets=("${@:-${all_targets[@]}}")

# Targets that write files do so in folders of their own under TMPDIR; a memory file system
# keeps their flushes cheap where there is one.
scratch_parent=${TMPDIR:-/tmp}
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    scratch_parent=/dev/shm
fi
scratch=$(mktemp -d "$scratch_parent/lpda-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Runs one target; its log is build/fuzz/TARGET.log. Returns non-zero on a finding.
fuzz_one() {
    local target=$1 limit=$2 more=${3:-}
    # Absolute: some targets work in a folder of their own.
    local seeds=$PWD/tests/fuzz/corpus/$target
    # New inputs go to the build's corpus; the seeds in the repository stay as they are.
    local corpus=$PWD/$build/corpus/$target
    local artifacts=$PWD/$build/findings/$target
    rm -rf "$artifacts"
    mkdir -p "$corpus" "$artifacts" "$scratch/$target"
    local log=$build/$target.log
    local status=0
    # shellcheck disable=SC2086 # the options are words
    TMPDIR=$scratch/$target "$build/${target}_fuzzer" "$corpus" "$seeds" "$limit" \
        ${target_options[$target]:-} $more -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1 || status=$?
    # A report that did not stop the run (should the options above be lost) still counts.
    local reports
    reports=$(grep -E -c 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|property broken' "$log" || true)
    if [ "$status" -ne 0 ] || [ "$reports" -ne 0 ]; then
        return 1
    fi
}

# The figures of a finished target: runs, seconds, runs per second, corpus size.
summary() {
    local target=$1 log=$build/$1.log
    local runs time_s
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    time_s=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    if [ -z "$runs" ]; then
        # Several processes: the last of the parent's progress lines ("#RUNS: ... time: Ns").
        local last
        last=$(grep -E '^#[0-9]+: .* time: [0-9]+s' "$log" | tail -1)
        runs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"$last")
        time_s=$(sed -n 's/.* time: \([0-9]*\)s.*/\1/p' <<<"$last")
    fi
    local rate="-"
    if [ -n "$runs" ] && [ -n "$time_s" ] && [ "$time_s" -gt 0 ]; then
        rate=$((runs / time_s))
    fi
    local units
    units=$(find "$build/corpus/$target" -type f | wc -l)
    printf '  %-22s %10s runs  %6s s  %8s runs/s  corpus %s\n' "$target" "${runs:-?}" \
        "${time_s:-?}" "$rate" "$units"
}

report_finding() {
    local target=$1 log=$build/$1.log
    echo "  $target: FINDING; log: $log" >&2
    grep -E -A12 'ERROR:|runtime error:|property broken' "$log" | head -40 >&2 || true
    ls -d "$build/findings/$target"/* >&2 2>/dev/null || true
}

failed=()
if $long; then
    echo "fuzzing ${targets[*]} at once, $long_runs runs each"
    declare -A pids
    for target in "${targets[@]}"; do
        if [ ! -d "tests/fuzz/corpus/$target" ]; then
            echo "run.sh: no target $target" >&2
            exit 2
        fi
        fuzz_one "$target" -runs="$long_runs" "${long_options[$target]:-}" &
        pids[$target]=$!
    done
    for target in "${targets[@]}"; do
        if ! wait "${pids[$target]}"; then
            report_finding "$target"
            failed+=("$target")
        fi
    done
    for target in "${targets[@]}"; do
        summary "$target"
    done
else
    for target in "${targets[@]}"; do
        if [ ! -d "tests/fuzz/corpus/$target" ]; then
            echo "run.sh: no target $target" >&2
            exit 2
        fi
        limit=$seconds
        if [[ "$new_targets" == *" $target "* ]]; then
            limit=$seconds_new
        fi
        echo "fuzzing $target for ${limit}s"
        if ! fuzz_one "$target" -max_total_time="$limit"; then
            report_finding "$target"
            failed+=("$target")
        fi
        summary "$target"
    done
fi

if [ ${#failed[@]} -ne 0 ]; then
    echo "run.sh: findings in ${failed[*]}; repeat one with: tests/fuzz/run.sh TARGET FILE" >&2
    exit 1
fi
echo "run.sh: no findings"
