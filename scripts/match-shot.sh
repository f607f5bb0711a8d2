#!/usr/bin/env bash
# Plays the scripted match of the end-to-end test in the real window on a virtual X display
# (Xvfb) at 1920 x 1080 and grabs the screen once the first turn is over:
#   scripts/match-shot.sh [OUT.png]      (default build-ci/match-shot.png)
# Needs the test build of scripts/run-tests.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-ci/match-shot.png}")
ZD_TEST_PLATFORM=xcb ZD_REAL_WINDOW_SHOT="$out" SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
    xvfb-run -a -s "-screen 0 1920x1080x24" build-ci/bin/zd_screens_tests --gtest_filter='RealWindowRoad.*'
echo "$out"
