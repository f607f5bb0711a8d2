#!/usr/bin/env bash
# Installs what is missing, builds Debug with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test. Its last lines record what the run cost: the build time, the test time,
# how much of the build the compiler cache served and the five slowest suites.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# The cache's counters are cleared so that the hit rate below is this build's alone.
ccache --zero-stats >/dev/null 2>&1 || true
build_start=$(date +%s)
scripts/build.sh build-ci -DCMAKE_BUILD_TYPE=Debug -DZD_SANITIZE=ON
build_end=$(date +%s)

export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
# Qt and fontconfig keep process-lifetime allocations that LeakSanitizer would report.
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
cd build-ci
log=Testing/ctest_output.txt
mkdir -p Testing
set +e
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
test_end=$(date +%s)

cache_rate() {
    ccache --print-stats 2>/dev/null | awk -F'\t' '
        $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
        $1 == "cache_miss" { misses += $2 }
        END {
            total = hits + misses
            if (total > 0) printf "%d of %d compiles (%.1f %%)", hits, total, 100 * hits / total
            else print "no compiles"
        }'
}
echo
echo "Build time: $((build_end - build_start)) s"
echo "Test time: $((test_end - build_end)) s"
echo "Compiler cache hits: $(cache_rate)"
echo "Slowest suites:"
# CTest's lines read "  5/773 Test #123: screens.SomeRoad ......   Passed  312.45 sec".
# awk takes the first five itself, so no stage is cut off early (pipefail would end the run there).
sed -n 's/^ *[0-9]*\/[0-9]* *Test *#[0-9]*: \([^ ]*\) .* \([0-9.]*\) sec$/\2 \1/p' "$log" | sort -rn |
    awk 'NR <= 5 { printf "  %8.1f s  %s\n", $1, $2 }' || true
# CTest's summary again, as the run's closing line.
grep -E '^[0-9]+% tests passed' "$log" | tail -1 || true
exit "$status"
