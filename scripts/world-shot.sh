#!/usr/bin/env bash
# Plays the world map's end-to-end test in the real window on a virtual X display (Xvfb) at
# 1920 x 1080, from the main menu through the arrival, the settings, the walk and the purse, and
# grabs the screen at Mirela's first line, with her in view:
#   scripts/world-shot.sh [OUT.png]      (default build-ci/world-shot.png)
# Needs the test build of scripts/run-tests.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-ci/world-shot.png}")
ZD_TEST_PLATFORM=xcb ZD_REAL_WINDOW_SHOT="$out" SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
    xvfb-run -a -s "-screen 0 1920x1080x24" build-ci/bin/zd_screens_tests --gtest_filter='WorldMapRealWindow.*'
echo "$out"
