#!/usr/bin/env bash
# Plays the first program of the story's end-to-end test in the real window on a virtual X display
# (Xvfb) at 1920 x 1080 and grabs the screen at the episode's first line, both characters on stage:
#   scripts/story-shot.sh [OUT.png]      (default build-ci/story-shot.png)
# Needs the test build of scripts/run-tests.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-ci/story-shot.png}")
ZD_TEST_PLATFORM=xcb ZD_REAL_WINDOW_SHOT="$out" SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
    xvfb-run -a -s "-screen 0 1920x1080x24" build-ci/bin/zd_screens_tests --gtest_filter='StoryRealWindow.*'
echo "$out"
