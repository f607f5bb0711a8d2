/*
 * Plays whole matches picked by a seed alone and checks that they end, that a seed repeats its
 * match, and that a match can be watched or torn down without side effects. A small helper hands
 * runHeadlessMatch fresh options; where the engine itself must be inspected, the test owns the
 * GameManager and passes it in. Runs are compared by their messages, final state and action count.
 */
#include "game/sim/headless_match.h"

#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "vfx/unit_overlay_controller.h"

#include "models/shipped_card_set.h"
#include "platform/async.h"
#include "platform/log.h"
#include "vfx/vfx_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zd {
namespace {

// Sets nothing but the seed, so two calls with one seed are given equal options and any difference
// between them comes from elsewhere.
HeadlessMatchResult play(uint32_t seed) {
    LogCapture quiet;
    HeadlessMatchOptions options;
    options.seed = seed;
    return runHeadlessMatch(test::shippedHeadlessCards(), options);
}

TEST(HeadlessCardSetTest, SortsTheShippedCards) {
    EXPECT_FALSE(test::shippedHeadlessCards().champions.empty());
    EXPECT_FALSE(test::shippedHeadlessCards().castles.empty());
    EXPECT_GE(test::shippedHeadlessCards().deckCards.size(), 100u);
}

// 200 seeded matches in four groups, each its own suite, so the groups run side by side as four
// test processes.
class SeededMatches : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SeededMatches, EveryMatchReachesItsEnd) {
    // The parameter is the first seed of a block of 50: 51 plays 51 to 100, and the next suite
    // starts at 101, so the blocks neither overlap nor leave a gap.
    const uint32_t first = GetParam();
    for (uint32_t seed = first; seed < first + 50; ++seed) {
        const auto result = play(seed);
        EXPECT_TRUE(result.finished) << "seed " << seed << ": " << result.error.value_or("") << "\n"
                                     << result.finalState;
        // The streamed text is evaluated only when the check fails, so the error is dereferenced
        // only when it holds a value.
        EXPECT_FALSE(result.error) << "seed " << seed << ": " << *result.error;
        EXPECT_GT(result.actionsTaken, 0) << "seed " << seed;
        if (result.finished) {
            EXPECT_FALSE(result.reason.empty()) << "seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SeedsFrom1, SeededMatches, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(SeedsFrom51, SeededMatches, ::testing::Values(51u));
INSTANTIATE_TEST_SUITE_P(SeedsFrom101, SeededMatches, ::testing::Values(101u));
INSTANTIATE_TEST_SUITE_P(SeedsFrom151, SeededMatches, ::testing::Values(151u));

TEST(HeadlessMatchTest, TheSameSeedPlaysTheSameMatch) {
    for (uint32_t seed : {7u, 2024u}) {
        const auto first = play(seed);
        const auto second = play(seed);
        EXPECT_EQ(first.messages, second.messages) << "seed " << seed;
        EXPECT_EQ(first.finalState, second.finalState) << "seed " << seed;
        EXPECT_EQ(first.actionsTaken, second.actionsTaken);
        EXPECT_EQ(first.winner, second.winner);
    }
    // Without this, a match that ignored its seed would pass the loop above.
    EXPECT_NE(play(7).finalState, play(8).finalState);
}

TEST(HeadlessMatchTest, OverlaysFollowAMatchWithoutChangingIt) {
    int64_t overlaysSeen = 0;
    for (uint32_t seed : {3u, 11u, 42u}) {
        const auto plain = play(seed);
        LogCapture quiet;
        // Declared before the manager, which keeps a plain pointer to it, so it is destroyed after
        // the manager.
        UnitOverlayController overlays;
        int64_t changes = 0;
        QObject::connect(&overlays, &UnitOverlayController::changed, [&changes]() { ++changes; });
        GameManager manager;
        manager.unitOverlayController = &overlays;
        HeadlessMatchOptions options;
        options.seed = seed;
        const auto shown = runHeadlessMatch(manager, test::shippedHeadlessCards(), options);
        EXPECT_EQ(shown.messages, plain.messages) << "seed " << seed;
        EXPECT_EQ(shown.finalState, plain.finalState) << "seed " << seed;
        overlaysSeen += changes;

        // A rebuild from the board leaves only overlays of units that are on it.
        overlays.syncWithGameState(manager.gameState->allUnits());
        for (const auto& [id, overlay] : overlays.overlays()) {
            EXPECT_TRUE(manager.gameState->unitsById.contains(overlay.unitId)) << "seed " << seed << ": " << id;
        }
    }
    // Some buff, debuff, shield or kill stack showed in these matches.
    EXPECT_GT(overlaysSeen, 0);
}

TEST(HeadlessMatchTest, PlayedAndTornDownMatchesLeaveNoEffectCleanupRunning) {
    const int before = VfxController::runningCleanupCount();
    for (uint32_t seed : {3u, 4u, 5u}) {
        LogCapture quiet;
        auto manager = std::make_unique<GameManager>();
        // The count is shared by the whole process, hence the comparison with a starting value:
        // from 0 it goes to 1 here and back to 0 after the reset, for each seed.
        EXPECT_EQ(VfxController::runningCleanupCount(), before + 1) << "a match engine's effects end by themselves";
        HeadlessMatchOptions options;
        options.seed = seed;
        EXPECT_TRUE(runHeadlessMatch(*manager, test::shippedHeadlessCards(), options).finished) << "seed " << seed;
        manager.reset();
        EXPECT_EQ(VfxController::runningCleanupCount(), before) << "seed " << seed;
    }
}

} // namespace
} // namespace zd
