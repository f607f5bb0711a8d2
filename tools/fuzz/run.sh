#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   tools/fuzz/run.sh [seconds per target, default 60] [target ...]
# Targets: card_json board_map battle_triggers battle_scenario preferences saved_deck personality vfx json_text
# story_episode soul_attack world_data ai_deck game_message online_replies avatar_files lan_announce
# (default: all).
# Needs clang++ and its fuzzer runtime (Debian: clang, libclang-rt-14-dev); not part of CI.
# The build goes to build-fuzz/, the growing corpus and any crash input to build-fuzz/fuzz/.
# Exits non-zero when a target finds a crash, a leak or a timeout.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(card_json board_map battle_triggers battle_scenario preferences saved_deck personality vfx json_text
        story_episode soul_attack world_data ai_deck game_message online_replies avatar_files lan_announce)
fi
if ! command -v clang++ >/dev/null; then
    echo "clang++ is not installed" >&2
    exit 2
fi

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DZD_SANITIZE=ON -DZD_BUILD_FUZZ=ON -DZD_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/zd_fuzz_}"

# Seeds: the shipped content and the broken samples of each reader.
seeds_for() {
    case "$1" in
    card_json) echo assets/cards tests/fixtures/card_json tests/fixtures/card_loader ;;
    board_map) echo assets/maps tests/fixtures/map_loader tests/fixtures/board_map ;;
    battle_triggers) echo tools/fuzz/seeds/battle_triggers tests/fixtures/battle_triggers ;;
    battle_scenario) echo assets/battles tests/fixtures/battle_scenarios ;;
    preferences) echo tools/fuzz/seeds/preferences tests/fixtures/preferences ;;
    saved_deck) echo tools/fuzz/seeds/saved_deck ;;
    personality) echo assets/ai_personalities tests/fixtures/ai_personality ;;
    vfx) echo assets/vfx tests/fixtures/vfx ;;
    json_text) echo assets/cards assets/maps tools/fuzz/seeds tests/fixtures ;;
    story_episode) echo assets/story tools/fuzz/seeds/story_episode tests/fixtures/story_episode ;;
    online_replies) echo tools/fuzz/seeds/online_replies ;;
    soul_attack) echo assets/soul_attacks tools/fuzz/seeds/soul_attack tests/fixtures/soul_attack ;;
    world_data) echo assets/world_maps assets/npcs assets/objects tools/fuzz/seeds/world_data tests/fixtures/world_zone \
        tests/fixtures/world_npc tests/fixtures/world_object tests/fixtures/world_save ;;
    ai_deck) echo assets/ai_decks tests/fixtures/ai_deck tests/fixtures/recipes ;;
    game_message) echo tools/fuzz/seeds/game_message tests/fixtures/game_message ;;
    avatar_files) echo assets/avatar tests/fixtures/avatar tests/fixtures/avatar_config tests/fixtures/avatar_manifest \
        tests/fixtures/avatar_loadout ;;
    lan_announce) echo tools/fuzz/seeds/lan_announce tools/fuzz/seeds/game_message ;;
    esac
}

failed=()
for target in "${targets[@]}"; do
    work="$build/fuzz/$target"
    corpus="$work/corpus"
    mkdir -p "$corpus" "$work/findings"
    for folder in $(seeds_for "$target"); do
        find "$folder" -type f -name '*.json' -size -64k -exec cp -n {} "$corpus/" \; 2>/dev/null || true
    done
    echo "== $target: ${seconds}s"
    if ! ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/bin/zd_fuzz_$target" "$corpus" -dict=tools/fuzz/json.dict -max_total_time="$seconds" \
        -max_len=65536 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/findings/" >"$work/log.txt" 2>&1; then
        failed+=("$target")
        echo "   FOUND a problem: see $work/log.txt and $work/findings/"
    fi
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/log.txt" | sed 's/^/   /' || true
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Findings in: ${failed[*]}"
    exit 1
fi
echo "No findings."
