/*
 * Checks how AITactics picks player1's stance from the health of both sides' champions and
 * castles, which enemy leaders it counts as known, and which cards it takes for ally-focused
 * support. The stance tests share a fixture with an open board: one helper places a leader and
 * links it to its owner, another asks for the stance. Sight changes through calculateVision, so
 * units are placed first, vision is recomputed next and the question comes last. Memory of unseen
 * units is written straight into lastKnownUnits.
 */
#include "game/ai/ai_tactics.h"

#include "game/test_board.h"
#include "platform/log.h"
#include "support/test_card_json.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zd {
namespace {

using test::cardFromJson;

class StrategicStanceTest : public testing::Test {
protected:
    std::unique_ptr<GameState> state = test::openBoard(15);

    // A champion or castle of the side with hp of printed hit points, or a card without stats.
    UnitOnBoardPtr side(const std::string& id, Player owner, Position at, UnitCategory category,
                        std::optional<int64_t> printed, int64_t current) {
        auto unit = test::place(*state, {id, owner, at,
                                         [printed](CardModel& card) {
                                             // Health is judged as current over printed hit
                                             // points, so the card's value is set apart from the
                                             // unit's; without stats the evaluation falls back on
                                             // its own maximum.
                                             if (printed) {
                                                 card.stats->hp = *printed;
                                             } else {
                                                 card.stats.reset();
                                             }
                                         },
                                         UnitOptions{}.withCategory(category)});
        unit->currentHp = current;
        // Fills the champion slot for a champion and the castle slot for any other category. The
        // owner has to be player1 or player2, as any other value would land in player2's state.
        PlayerState& owned = owner == Player::player1 ? state->player1 : state->player2;
        (category == UnitCategory::champion ? owned.championUnit : owned.castleUnit) = unit;
        // The player state shares this pointer, so a test can change currentHp later without
        // placing the unit again.
        return unit;
    }

    StrategicStance stance(const AIPersonality* personality = nullptr) {
        return AITactics::evaluateStrategicStance(Player::player1, personality, *state);
    }

    static AIPersonality adaptive(double threshold) {
        AIPersonality personality = AIPersonality::defaultPersonality();
        personality.strategy.adaptiveStance = true;
        personality.strategy.structureHealthThreshold = threshold;
        return personality;
    }
};

TEST_F(StrategicStanceTest, AFixedStanceIgnoresTheBoard) {
    // At 1 of 10 hit points this champion would call for a defensive stance if health were read,
    // so the results below show that it is not.
    side("own_champion", Player::player1, {13, 7}, UnitCategory::champion, 10, 1);
    AIPersonality fixed = AIPersonality::defaultPersonality();
    fixed.strategy.adaptiveStance = false;
    fixed.strategy.preferredStance = "Aggressive";
    EXPECT_EQ(stance(&fixed), StrategicStance::aggressive);
    fixed.strategy.preferredStance = "balanced";
    EXPECT_EQ(stance(&fixed), StrategicStance::advancing);
}

TEST_F(StrategicStanceTest, OwnHealthBelowTheThresholdHoldsBack) {
    const AIPersonality personality = adaptive(0.5);
    auto champion = side("own_champion", Player::player1, {13, 7}, UnitCategory::champion, 10, 4);
    side("enemy_champion", Player::player2, {1, 7}, UnitCategory::champion, 10, 1);
    // The enemy stands twelve rows away, out of player1's sight, so its 1 of 10 hit points cannot
    // turn the later results aggressive.
    state->calculateVision(Player::player1);
    EXPECT_EQ(stance(&personality), StrategicStance::defensive) << "40 % whatever the enemy's health";
    champion->currentHp = 5;
    EXPECT_EQ(stance(&personality), StrategicStance::advancing) << "50 % is not below the threshold; enemy unseen";
    EXPECT_EQ(stance(), StrategicStance::advancing) << "the default personality is adaptive with 0.5";

    // The champion stays at exactly 0.5, so the castle's 9 of 20 has to be what tips the stance
    // back.
    side("own_castle", Player::player1, {14, 7}, UnitCategory::building, 20, 9);
    EXPECT_EQ(stance(&personality), StrategicStance::defensive) << "the weaker of castle (45 %) and champion";
}

// Both ratios start at 0.7, above 0.65, and 12 of 20 takes the castle down to 0.6. Measured
// against 10 instead, the castle would still count as more than healthy and the second result
// would fail.
TEST_F(StrategicStanceTest, CardsWithoutHitPointsCountTheirDefaults) {
    const AIPersonality personality = adaptive(0.65);
    side("own_champion", Player::player1, {13, 7}, UnitCategory::champion, std::nullopt, 7);
    auto castle = side("own_castle", Player::player1, {14, 7}, UnitCategory::building, std::nullopt, 14);
    EXPECT_EQ(stance(&personality), StrategicStance::advancing) << "7 of 10 and 14 of 20";
    castle->currentHp = 12;
    EXPECT_EQ(stance(&personality), StrategicStance::defensive) << "12 of 20";
}

TEST_F(StrategicStanceTest, AWeakEnemyIsPressedSeenOrRemembered) {
    const AIPersonality personality = adaptive(0.5);
    side("own_champion", Player::player1, {13, 7}, UnitCategory::champion, 10, 10);
    auto enemy = side("enemy_champion", Player::player2, {5, 7}, UnitCategory::champion, 10, 10);
    EXPECT_EQ(stance(&personality), StrategicStance::advancing) << "nothing known of the enemy counts as healthy";

    // The snapshot is a separate copy: the real champion keeps 10 of 10, and the 0.2 that falls
    // below the limit of 0.3 comes from memory alone.
    auto snapshot = std::make_shared<UnitOnBoard>(enemy->copyForFog());
    snapshot->currentHp = 2;
    state->lastKnownUnits.insert_or_assign(enemy->instanceId, snapshot);
    EXPECT_EQ(stance(&personality), StrategicStance::aggressive) << "last seen at 20 %, no castle known";

    // The scout stands next to the champion and brings it into sight, where its live 10 of 10
    // outranks the remembered 2.
    test::place(*state, {"scout", Player::player1, {6, 7}});
    state->calculateVision(Player::player1);
    ASSERT_TRUE(state->getVisibleEnemyChampion(Player::player1));
    EXPECT_EQ(stance(&personality), StrategicStance::advancing) << "the champion in sight is healthy";
    enemy->currentHp = 2;
    EXPECT_EQ(stance(&personality), StrategicStance::aggressive);
    enemy->currentHp = 3;
    EXPECT_EQ(stance(&personality), StrategicStance::advancing) << "30 % is not below 0.3";

    // The champion at 0.3 is not weak enough, so the castle's 5 of 20 must be what turns the
    // stance.
    auto castle = side("enemy_castle", Player::player2, {4, 7}, UnitCategory::building, 20, 5);
    state->calculateVision(Player::player1);
    EXPECT_EQ(stance(&personality), StrategicStance::aggressive) << "the castle in sight at 25 %";
    (void)castle;
}

// The champion or castle the computer knows is the one in sight, else its snapshot, as the game
// state gives them one after the other, through every change of what the player sees.
TEST_F(StrategicStanceTest, TheKnownEnemyLeadersMatchTheOnesInSightThenTheSnapshots) {
    // Takes the expected leader from the game state's lookups, sight first and memory second, and
    // compares pointers: the same object has to come back, not an equal copy.
    const auto expectSame = [this](const char* step) {
        SCOPED_TRACE(step);
        // Starts true so that a lookup with nothing in sight has to write false itself; an
        // untouched flag would fail the check.
        bool seen = true;
        UnitOnBoardPtr expected = state->getVisibleEnemyChampion(Player::player1);
        const bool championInSight = expected != nullptr;
        if (!expected) {
            expected = state->getLastKnownEnemyChampion(Player::player1);
        }
        EXPECT_EQ(AITactics::knownEnemyChampion(Player::player1, *state, seen), expected);
        EXPECT_EQ(seen, championInSight);
        expected = state->getVisibleEnemyCastle(Player::player1);
        const bool castleInSight = expected != nullptr;
        if (!expected) {
            expected = state->getLastKnownEnemyCastle(Player::player1);
        }
        EXPECT_EQ(AITactics::knownEnemyCastle(Player::player1, *state, seen), expected);
        EXPECT_EQ(seen, castleInSight);
    };
    expectSame("no enemy champion or castle");
    auto champion = side("enemy_champion", Player::player2, {3, 7}, UnitCategory::champion, 10, 10);
    auto castle = side("enemy_castle", Player::player2, {2, 7}, UnitCategory::building, 20, 20);
    expectSame("out of sight, never seen");
    for (const UnitOnBoardPtr& unit : {champion, castle}) {
        auto snapshot = std::make_shared<UnitOnBoard>(unit->copyForFog());
        state->lastKnownUnits.insert_or_assign(unit->instanceId, snapshot);
    }
    bool seen = true;
    // The comparisons in expectSame would also pass if both sides returned null, so this makes
    // sure the snapshot is really found.
    ASSERT_NE(AITactics::knownEnemyChampion(Player::player1, *state, seen), nullptr);
    EXPECT_FALSE(seen);
    expectSame("out of sight, remembered");
    test::place(*state, {"scout", Player::player1, {4, 7}});
    state->calculateVision(Player::player1);
    ASSERT_EQ(AITactics::knownEnemyChampion(Player::player1, *state, seen), champion);
    EXPECT_TRUE(seen);
    expectSame("in sight and remembered");
    // The test fixes no answer of its own for leaders at zero; it asks that both ways of looking
    // them up treat them alike.
    champion->currentHp = 0;
    castle->currentHp = 0;
    expectSame("in sight with no hit points left");
}

// The role has to be support, and the preferences have to name an ally kind and no enemy kind such
// as unit, castle, building or king. The entry "any" is neutral: harmless beside ally_king, not
// enough alone.
TEST(AITacticsAllySupport, OnlySupportThatPrefersAlliesAndNoEnemyKind) {
    struct Case {
        const char* card;
        bool allyFocused;
    };
    // Two of the cards carry no ai_tags and are judged by their stats and effects: healing its
    // neighbours makes one ally-focused, while high defence without such an effect does not.
    const Case cases[] = {
        {R"({"type": "unit", "ai_tags": {"role": "support", "target_preference": ["ally_unit"]}})", true},
        {R"({"type": "unit", "ai_tags": {"role": "support", "target_preference": ["ally_king", "any"]}})", true},
        {R"({"type": "unit", "ai_tags": {"role": "support", "target_preference": ["ally_unit", "unit"]}})", false},
        {R"({"type": "unit", "ai_tags": {"role": "support", "target_preference": ["ally_unit", "castle"]}})", false},
        {R"({"type": "unit", "ai_tags": {"role": "support", "target_preference": ["building", "ally_champion"]}})",
         false},
        {R"({"type": "unit", "ai_tags": {"role": "support", "target_preference": ["king", "ally_unit"]}})", false},
        {R"({"type": "unit", "ai_tags": {"role": "support", "target_preference": ["any"]}})", false},
        {R"({"type": "unit", "stats": {"hp": 4, "atk": 3, "def": 3},
            "effects": [{"trigger": "on_turn_start", "effect": "heal_adjacent"}]})",
         true},
        {R"({"type": "unit", "stats": {"hp": 4, "atk": 1, "def": 4}})", false},
        {R"({"type": "unit", "ai_tags": {"role": "attacker", "target_preference": ["ally_unit"]}})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AITactics::isAllyFocusedSupport(*cardFromJson(c.card)), c.allyFocused) << c.card;
    }
}

} // namespace
} // namespace zd
