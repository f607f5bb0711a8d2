#!/usr/bin/env bash
# Start-up time of the program to its first page: from launch to the log line
# "[GameClient] Application started" (printed once the application root is built), then the
# program is stopped. A cold run starts on an empty, throwaway local data folder (no database,
# no preferences: the card import runs); the warm run that follows starts on the same folder
# again. Prints every run and the median of each kind: the time on the clock and the processor
# time the program used until then (all its threads), which a busy machine stretches less.
#
#   bench/startup_time.sh PROGRAM [RUNS]      (RUNS defaults to 5)
#
# Build PROGRAM as Release (a tree of its own, target zerith_dromen) and run on an idle
# machine. The screens are drawn offscreen unless QT_QPA_PLATFORM says otherwise.
set -euo pipefail

program=${1:?usage: $0 PROGRAM [RUNS]}
runs=${2:-5}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
readonly marker='[GameClient] Application started'
readonly limit_s=60

folders=()
cleanup() {
    for folder in "${folders[@]}"; do
        rm -rf -- "$folder"
    done
}
trap cleanup EXIT

# One start on the given data folder; prints the milliseconds to the marker line. grep reads
# the program's output in blocks (a shell loop reading line by line would be slower than the
# program and add its own time) and ends at the first marker.
time_start() {
    local folder=$1 fd pid started ended cpu_ns
    started=$EPOCHREALTIME
    exec {fd}< <(LOCALAPPDATA="$folder" exec "$program" 2>&1)
    pid=$!
    if timeout "$limit_s" grep -q -m 1 -F "$marker" <&"$fd"; then
        ended=$EPOCHREALTIME
        cpu_ns=$(cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { print sum + 0 }')
    else
        ended=""
    fi
    kill "$pid" 2>/dev/null || true
    exec {fd}<&-
    wait "$pid" 2>/dev/null || true
    if [[ -z $ended ]]; then
        echo "no \"$marker\" within ${limit_s} s" >&2
        return 1
    fi
    awk -v a="$started" -v b="$ended" -v c="$cpu_ns" 'BEGIN { printf "%.1f %.1f\n", (b - a) * 1000, c / 1e6 }'
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

cold=()
warm=()
cold_cpu=()
warm_cpu=()
for ((i = 1; i <= runs; ++i)); do
    folder=$(mktemp -d "${TMPDIR:-/tmp}/zd-startup.XXXXXX")
    folders+=("$folder")
    read -r c cc < <(time_start "$folder")
    read -r w wc < <(time_start "$folder")
    cold+=("$c")
    warm+=("$w")
    cold_cpu+=("$cc")
    warm_cpu+=("$wc")
    echo "run $i: cold ${c} ms (cpu ${cc} ms), warm ${w} ms (cpu ${wc} ms)"
done
echo "median of $runs: cold $(printf '%s\n' "${cold[@]}" | median) ms (cpu $(printf '%s\n' "${cold_cpu[@]}" | median) ms)," \
    "warm $(printf '%s\n' "${warm[@]}" | median) ms (cpu $(printf '%s\n' "${warm_cpu[@]}" | median) ms)"
