#!/usr/bin/env bash
# The processor share of each still screen in the real window: the main menu, a match's result
# banner, the deck builder, the story stage between lines and the world map with nobody walking.
# Each screen is opened by zd_idle_screens in a program of its own on a fresh, throwaway local
# data folder under a virtual display (Xvfb, software drawing), left to settle, then measured
# over SECONDS on the clock: the program's processor time as a share of one core, and the
# display server's beside it.
#
#   bench/idle_cpu.sh BUILD_FOLDER [SECONDS]      (SECONDS defaults to 10)
#
# BUILD_FOLDER is a Release tree configured with -DZD_BUILD_BENCH=ON (target zd_idle_screens).
# Run on an idle machine, pinned with taskset if the machine is shared.
set -euo pipefail

build=${1:?usage: $0 BUILD_FOLDER [SECONDS]}
seconds=${2:-10}
program=$build/bin/zd_idle_screens
[[ -x $program ]] || {
    echo "no $program: build the target zd_idle_screens first" >&2
    exit 2
}
command -v Xvfb >/dev/null || {
    echo "Xvfb is missing: run scripts/install-deps.sh" >&2
    exit 2
}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
unset QT_QPA_PLATFORM

work=$(mktemp -d "${TMPDIR:-/tmp}/zd-idle.XXXXXX")
xvfb_pid=""
cleanup() {
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf -- "$work"
}
trap cleanup EXIT

# A display number nobody uses, then the server on it.
display=99
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for ((i = 0; i < 100; ++i)); do
    [[ -e /tmp/.X11-unix/X$display ]] && break
    sleep 0.05
done
[[ -e /tmp/.X11-unix/X$display ]] || {
    echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2
    exit 2
}
export DISPLAY=:$display

# The processor time of a process so far, in milliseconds.
cpu_ms() {
    awk '{ printf "%.0f", ($14 + $15) * 1000 / ticks }' ticks="$(getconf CLK_TCK)" "/proc/$1/stat"
}

status=0
for screen in main-menu result-banner deck-builder story-stage world-map; do
    settle=5
    [[ $screen == story-stage ]] && settle=10
    data=$(mktemp -d "$work/data.XXXXXX")
    # The display server's share over the same stretch: read before and after the program's.
    LOCALAPPDATA=$data "$program" "$screen" "$seconds" "$settle" >"$work/out" 2>"$work/err" &
    pid=$!
    sleep "$settle"
    x_before=$(cpu_ms "$xvfb_pid")
    if wait "$pid"; then
        x_after=$(cpu_ms "$xvfb_pid")
        line=$(grep -E "^$screen: " "$work/out" || true)
        awk -v line="$line" -v x="$((x_after - x_before))" -v s="$seconds" \
            'BEGIN { printf "%s; display server %.1f %%\n", line, x / (s * 10) }'
    else
        echo "$screen: failed" >&2
        tail -5 "$work/err" >&2
        status=1
    fi
done
exit $status
