#!/usr/bin/env bash
# Builds a deck and dresses the avatar as the end-to-end test's first run does, in the real
# window on a virtual X display (Xvfb) at 1920 x 1080, and grabs the screen with the finished
# deck and with the dressed avatar:
#   scripts/deck-shot.sh [FOLDER]      (default build-ci/deck-shot)
# Needs the test build of scripts/run-tests.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-ci/deck-shot}")
mkdir -p "$out"
ZD_TEST_PLATFORM=xcb ZD_DECK_ROAD_SCREENS="$out" SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
    xvfb-run -a -s "-screen 0 1920x1080x24" build-ci/bin/zd_screens_tests \
    --gtest_filter='DeckBuilderRoad.RealWindowGrabsTheDeckAndTheAvatar'
ls "$out"/deck-road-*.png
