#!/usr/bin/env bash
# Grabs the real window on the main menu from a virtual X display, to look at:
#   scripts/menu-shot.sh [OUT.png [build-mode [delay-ms]]]
# The program is the one of an existing build (build-ci by default; BUILD_DIR overrides it).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-ci}"
out="$(realpath -m "${1:-$build/menu_shot.png}")"
mode="${2:-demo}"
delay="${3:-2000}"

cmake --build "$build" --target zd_menu_shot
cd "$build/bin"
ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x720x24" ./zd_menu_shot "$out" "$mode" "$delay"
echo "$out"
