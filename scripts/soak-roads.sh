#!/usr/bin/env bash
# Runs every end-to-end road suite RUNS times from a build folder and prints a table of passes per
# suite, with the final-journal digests each road printed in its summary line, so a road that
# gives another result on another run shows at once.
#
#   scripts/soak-roads.sh [--busy N] [--only REGEX] [--logs DIR] [RUNS] [BUILD]
#
# RUNS defaults to 5, BUILD to build-rel. --busy N starts N spinning processes beside the runs
# (a loaded machine) and stops them when the soak ends; --only keeps the suites whose name matches.
# Prefix it with taskset to pin it to cores, e.g. `taskset -c 0,1 scripts/soak-roads.sh --busy 2 10`
# for two busy cores. Each run's output is kept in BUILD/soak-roads/<suite>.<run>.log, or in DIR
# with --logs (so several soaks can run side by side from one build folder).
set -uo pipefail

busy=0
only=""
logs=""
positional=()
while [ $# -gt 0 ]; do
    case "$1" in
    --busy)
        busy=${2:?--busy takes a count}
        shift 2
        ;;
    --only)
        only=${2:?--only takes a regular expression}
        shift 2
        ;;
    --logs)
        logs=${2:?--logs takes a folder}
        shift 2
        ;;
    -h | --help)
        sed -n '2,12p' "$0"
        exit 0
        ;;
    *)
        positional+=("$1")
        shift
        ;;
    esac
done
runs=${positional[0]:-5}
build=${positional[1]:-build-rel}
case "$runs" in
'' | *[!0-9]*)
    echo "soak-roads: RUNS must be a whole number, not '$runs'" >&2
    exit 2
    ;;
esac
case "$busy" in
'' | *[!0-9]*)
    echo "soak-roads: --busy takes a whole number, not '$busy'" >&2
    exit 2
    ;;
esac
if [ ! -f "$build/CTestTestfile.cmake" ]; then
    echo "soak-roads: $build is no configured build folder with tests (configure with -DZD_BUILD_TESTS=ON)" >&2
    exit 2
fi

suites=(DemoBuildRoad DebugBuildRoad RealWindowRoad DeckBuilderRoad SoulAttackRoad StoryRoad StoryLessonRoad StoryEpisodesHeadless
    WorldMapRoad WorldMapDuelRoad LanTwoProgramsRoad OnlineTwoProgramsRoad ScenarioCatalogueRoad LockstepSoakTest)
if [ -n "$only" ]; then
    kept=()
    for suite in "${suites[@]}"; do
        if [[ "$suite" =~ $only ]]; then
            kept+=("$suite")
        fi
    done
    suites=("${kept[@]}")
fi

logs=${logs:-$build/soak-roads}
mkdir -p "$logs"

spinners=()
stop_spinners() {
    for pid in "${spinners[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${spinners[@]}"; do
        wait "$pid" 2>/dev/null
    done
    spinners=()
}
trap stop_spinners EXIT
trap 'stop_spinners; exit 130' INT TERM
for ((i = 0; i < busy; i++)); do
    bash -c 'while :; do :; done' &
    spinners+=("$!")
done

export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0

declare -A passes seconds digests
for suite in "${suites[@]}"; do
    passes[$suite]=0
    seconds[$suite]=0
    digests[$suite]=""
done

for ((run = 1; run <= runs; run++)); do
    for suite in "${suites[@]}"; do
        log="$logs/$suite.$run.log"
        start=$(date +%s)
        # Verbose: a passing suite's own output (its summary line with the digest) is kept too.
        # A suite is one CTest entry, or one entry a row ("screens.<suite>.<row>").
        (cd "$build" && ctest -R "[./]${suite}(\\.[A-Za-z0-9_]+)?\$" --no-tests=error --output-on-failure -V) >"$log" 2>&1
        status=$?
        took=$(($(date +%s) - start))
        seconds[$suite]=$((${seconds[$suite]} + took))
        # Each road's summary line names its final journal's digest as "digest=<hex>".
        digest=$(grep -o 'digest=[0-9a-fx]*' "$log" | sed 's/digest=//' | sort -u | tr '\n' ',' | sed 's/,$//')
        digests[$suite]="${digests[$suite]}${digests[$suite]:+ }${digest:--}"
        if [ $status -eq 0 ]; then
            passes[$suite]=$((${passes[$suite]} + 1))
            verdict=pass
        else
            verdict=FAIL
        fi
        printf 'run %d/%d  %-24s %s  %4ds  %s\n' "$run" "$runs" "$suite" "$verdict" "$took" "$log"
    done
done
stop_spinners

echo
printf '%-24s %7s %9s  %s\n' suite passes "mean s" "final-journal digests, run by run"
failed=0
for suite in "${suites[@]}"; do
    printf '%-24s %3d/%-3d %9d  %s\n' "$suite" "${passes[$suite]}" "$runs" $((${seconds[$suite]} / (runs > 0 ? runs : 1))) \
        "${digests[$suite]}"
    if [ "${passes[$suite]}" -ne "$runs" ]; then
        failed=1
    fi
done
exit $failed
