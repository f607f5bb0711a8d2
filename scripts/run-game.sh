#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The launch settings are cached by CMake: an earlier build in the same folder that opened
# another screen first, or auto-played a match, would otherwise still do so. Reset them to
# the normal start.
launch_defaults=(
    -DZD_LAUNCH_TARGET=default
    -DZD_LAUNCH_VARS=
    -DZD_LAUNCH_FLAGS=
    -DZD_LAUNCH_STORY_SLOT=
    -DZD_LAUNCH_SCENARIO_ID=
    -DZD_LAUNCH_AI_RANDOM_P1=
    -DZD_LAUNCH_AI_RANDOM_P2=
    -DZD_LAUNCH_AI_AUTO_RESTART=
    -DZD_LAUNCH_AI_SPEED=
    -DZD_LAUNCH_AI_VISION=
    -DZD_LAUNCH_PLAYER_SIDE=
)
scripts/build.sh build-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZD_BUILD_TESTS=OFF "${launch_defaults[@]}"
exec build-release/bin/zerith_dromen "$@"
