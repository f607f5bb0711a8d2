#!/usr/bin/env bash
# Plays the rhythm drill of the soul attack road test in the real window on a virtual X display
# (Xvfb) at 1920 x 1080 and grabs the screen in the middle of the drill:
#   scripts/soul-shot.sh [OUT.png]      (default build-ci/soul-shot.png)
# Needs the test build of scripts/run-tests.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-ci/soul-shot.png}")
ZD_TEST_PLATFORM=xcb ZD_REAL_WINDOW_SHOT="$out" SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
    xvfb-run -a -s "-screen 0 1920x1080x24" build-ci/bin/zd_screens_tests --gtest_filter='SoulAttackRealWindow.*'
echo "$out"
