#!/usr/bin/env bash
# Start-up time of the program to its first page: from launch to the log line
# "[GameClient] Application started" (printed once the application root is built), then the
# program is stopped. A cold run starts on an empty, throwaway local data folder (no database,
# no preferences: the card import runs); the warm run that follows starts on the same folder
# again. Prints every run and the median of each kind: the time on the clock and the processor
# time the program used until then (all its threads, those that ended before the line too),
# which a busy machine stretches less.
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

work=$(mktemp -d "${TMPDIR:-/tmp}/zd-startup.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
readonly output=$work/output found=$work/found release=$work/release times=$work/times

# The processor time, in milliseconds, of every child this shell has reaped so far (the
# shell's `times`, which must run in this shell, not in a subshell).
reaped_cpu_ms() {
    awk 'NR == 2 {
        total = 0
        for (i = 1; i <= NF; ++i) {
            split($i, part, "m")
            sub(/s$/, "", part[2])
            total += part[1] * 60 + part[2]
        }
        printf "%.1f", total * 1000
    }' "$times"
}

# One start on the given data folder; prints the milliseconds to the marker line on the clock
# and of processor time. The processor time is the program's own, read when the shell reaps it:
# it holds its threads that ended before the line (the audio libraries open on one), which a
# reading of the live threads would miss. grep reads the program's output in blocks (a shell
# loop reading line by line would be slower than the program) in a reader of its own, which is
# reaped only after the program's time is taken, so its own time is not in the figure.
time_start() {
    local folder=$1 pid reader started ended before after
    rm -f "$output" "$found" "$release"
    mkfifo "$output" "$found" "$release"
    times >"$times"
    before=$(reaped_cpu_ms)
    started=$EPOCHREALTIME
    LOCALAPPDATA="$folder" "$program" >"$output" 2>&1 &
    pid=$!
    (
        if timeout "$limit_s" grep -q -m 1 -F "$marker" <"$output"; then
            echo found >"$found"
        else
            echo missing >"$found"
        fi
        read -r _ <"$release"
    ) &
    reader=$!
    local outcome
    read -r outcome <"$found"
    ended=$EPOCHREALTIME
    # Stopped at once, so what it does after the line is not counted, then ended.
    kill -STOP "$pid" 2>/dev/null || true
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    times >"$times"
    after=$(reaped_cpu_ms)
    echo >"$release"
    wait "$reader" 2>/dev/null || true
    if [[ $outcome != found ]]; then
        echo "no \"$marker\" within ${limit_s} s" >&2
        return 1
    fi
    awk -v a="$started" -v b="$ended" -v c="$before" -v d="$after" \
        'BEGIN { printf "%.1f %.1f\n", (b - a) * 1000, d - c }'
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

cold=()
warm=()
cold_cpu=()
warm_cpu=()
for ((i = 1; i <= runs; ++i)); do
    folder=$(mktemp -d "$work/data.XXXXXX")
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
