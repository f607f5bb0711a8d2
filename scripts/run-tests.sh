#!/usr/bin/env bash
# Installs what is missing, builds Debug with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build-ci -DCMAKE_BUILD_TYPE=Debug -DZD_SANITIZE=ON
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
# Qt and fontconfig keep process-lifetime allocations that LeakSanitizer would report.
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
cd build-ci
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
