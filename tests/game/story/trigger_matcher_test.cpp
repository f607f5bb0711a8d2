/*
 * Checks which story events a trigger accepts, with triggers written as the JSON that
 * StoryTrigger::fromJson reads, so parsing and matching are tested together. Small helpers build
 * events with just the fields a row needs. One table pairs a trigger with an event and the
 * expected answer, and a loop hands the pairs to TriggerMatcher::matches. A second test calls the
 * side comparison directly, with players the table does not use. The tests share no state and need
 * neither a board nor a running match.
 */
#include "game/story/trigger_matcher.h"

#include "game/story/story_game_event.h"
#include "game/story/story_trigger.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zd {
namespace {

// Goes through the parser instead of filling a StoryTrigger by hand, so a row also covers how type
// names and absent keys are read. Malformed JSON throws here and fails the test that asked for it.
StoryTrigger triggerFrom(const char* json) { return StoryTrigger::fromJson(Json::parse(json)); }

// Fields other than these three keep their defaults, and rows rely on that: a unitKill event built
// here carries no killer, and an event without a value shows what a threshold does when there is
// nothing to compare.
StoryGameEvent eventWith(TriggerType type, std::optional<Player> player = std::nullopt,
                         std::optional<int64_t> value = std::nullopt) {
    StoryGameEvent event;
    event.type = type;
    event.player = player;
    event.value = value;
    return event;
}

// The two empty arguments leave the killer out, so a row sees the dead unit's owner and card id
// alone. The owner is the side that "player" and "enemy_any" are compared with.
StoryGameEvent deathOf(Player owner, const std::string& cardId = "grunt") {
    return StoryGameEvent::unitDeath(std::nullopt, std::nullopt, owner, cardId);
}

TEST(TriggerMatcherTest, TriggersMatchTheEventsTheyDescribe) {
    struct Row {
        const char* name;
        const char* trigger;
        StoryGameEvent event;
        bool matches;
    };
    const auto p1 = Player::player1;
    const auto p2 = Player::player2;
    StoryGameEvent unitCount = eventWith(TriggerType::unitCount, p1);
    // Copies the shared event before setting the value, so the count of one row cannot leak into
    // another. countOf(2) is player 1's unitCount event with the value 2.
    const auto countOf = [&](int64_t value) {
        StoryGameEvent event = unitCount;
        event.value = value;
        return event;
    };
    // Player 1's knight kills player 2's grunt. killerUnitId has to look at the killer's card, so
    // "knight" matches and "archer" does not.
    StoryGameEvent killByKnight = StoryGameEvent::unitKill(p1, std::string("knight"), p2, "grunt");
    // The cycle number travels in value, so a trigger with cycle 2 matches and one with cycle 3
    // does not. The threshold row reuses the event: its 2 lies above the threshold of 1 and still
    // passes, because a cycleStart trigger does not compare thresholds.
    StoryGameEvent cycle = eventWith(TriggerType::cycleStart, std::nullopt, 2);
    StoryGameEvent equipped = eventWith(TriggerType::itemEquipped, p1);
    // An item's id is carried in cardId, which is what the trigger's itemId is compared with.
    equipped.cardId = "sword";
    // A turn, phase, named side or killer asked of an event that lacks it is a mismatch, whereas a
    // threshold with no value to compare is skipped. The "below" kinds are strict, so 3 against a
    // threshold of 3 fails. unitCount falls back to lte: with a threshold of 1, counts 0 and 1
    // pass and 2 fails. An unknown comparison lets 0 and 9 through alike.
    const std::vector<Row> rows = {
        {"type differs", R"({"type": "turnStart"})", deathOf(p1), false},
        {"type alone", R"({"type": "unitDeath"})", deathOf(p1), true},
        {"turn equal", R"({"type": "turnStart", "turn": 3})", StoryGameEvent::turnStart(p1, 3), true},
        {"turn differs", R"({"type": "turnStart", "turn": 3})", StoryGameEvent::turnStart(p1, 4), false},
        {"turn on an event without one", R"({"type": "unitDeath", "turn": 1})", deathOf(p1), false},
        // Sides.
        {"player any, event with a player", R"({"type": "unitDeath", "player": "any"})", deathOf(p2), true},
        {"player any, event without one", R"({"type": "sunPhaseStart", "player": "any"})",
         StoryGameEvent::zerithPhaseStart(true), true},
        {"player, event without one", R"({"type": "sunPhaseStart", "player": "player"})",
         StoryGameEvent::zerithPhaseStart(true), false},
        {"player is player1", R"({"type": "unitDeath", "player": "player"})", deathOf(p1), true},
        {"player is not player2", R"({"type": "unitDeath", "player": "player"})", deathOf(p2), false},
        {"opponent is player2", R"({"type": "unitDeath", "player": "opponent"})", deathOf(p2), true},
        {"unknown side text", R"({"type": "unitDeath", "player": "player1"})", deathOf(p1), false},
        // Phases.
        {"phase by value name", R"({"type": "phaseChange", "phase": "mainPhase"})",
         StoryGameEvent::phaseChange(GamePhase::mainPhase, p1), true},
        {"phase differs", R"({"type": "phaseChange", "phase": "battlePhase"})",
         StoryGameEvent::phaseChange(GamePhase::mainPhase, p1), false},
        {"phase on an event without one", R"({"type": "unitDeath", "phase": "mainPhase"})", deathOf(p1), false},
        // Units.
        {"enemy_any, player2 dies", R"({"type": "unitDeath", "unitId": "enemy_any"})", deathOf(p2), true},
        {"enemy_any, player1 dies", R"({"type": "unitDeath", "unitId": "enemy_any"})", deathOf(p1), false},
        {"ally_any, player1 dies", R"({"type": "unitDeath", "unitId": "ally_any"})", deathOf(p1), true},
        {"ally_any, player2 dies", R"({"type": "unitDeath", "unitId": "ally_any"})", deathOf(p2), false},
        {"boss_any, any side", R"({"type": "unitDeath", "unitId": "boss_any"})", deathOf(p1), true},
        {"enemy_any_any loses every _any", R"({"type": "unitDeath", "unitId": "enemy_any_any"})", deathOf(p1), false},
        {"any unit", R"({"type": "unitDeath", "unitId": "any"})", deathOf(p1, "anything"), true},
        {"card id of the unit", R"({"type": "unitDeath", "unitId": "grunt"})", deathOf(p1, "grunt"), true},
        {"other unit", R"({"type": "unitDeath", "unitId": "grunt"})", deathOf(p1, "knight"), false},
        // Thresholds.
        {"hp 2 below 3", R"({"type": "unitHpBelow", "threshold": 3})", eventWith(TriggerType::unitHpBelow, p1, 2),
         true},
        {"hp 3 not below 3", R"({"type": "unitHpBelow", "threshold": 3})", eventWith(TriggerType::unitHpBelow, p1, 3),
         false},
        {"no value skips the threshold", R"({"type": "unitHpBelow", "threshold": 3})",
         eventWith(TriggerType::unitHpBelow, p1), true},
        {"Flow 4 not below 4", R"({"type": "playerFlowBelow", "threshold": 4})",
         eventWith(TriggerType::playerFlowBelow, p1, 4), false},
        {"champion hp 9 below 10", R"({"type": "championHpBelow", "threshold": 10})",
         eventWith(TriggerType::championHpBelow, p1, 9), true},
        {"count 0, lte by default", R"({"type": "unitCount", "threshold": 1})", countOf(0), true},
        {"count 1, lte by default", R"({"type": "unitCount", "threshold": 1})", countOf(1), true},
        {"count 2, lte by default", R"({"type": "unitCount", "threshold": 1})", countOf(2), false},
        {"count 2, lte", R"({"type": "unitCount", "threshold": 1, "comparison": "lte"})", countOf(2), false},
        {"count 0, gte", R"({"type": "unitCount", "threshold": 1, "comparison": "gte"})", countOf(0), false},
        {"count 1, gte", R"({"type": "unitCount", "threshold": 1, "comparison": "gte"})", countOf(1), true},
        {"count 5, gte", R"({"type": "unitCount", "threshold": 1, "comparison": "gte"})", countOf(5), true},
        {"count 1, eq", R"({"type": "unitCount", "threshold": 1, "comparison": "eq"})", countOf(1), true},
        {"count 2, eq", R"({"type": "unitCount", "threshold": 1, "comparison": "eq"})", countOf(2), false},
        {"count 0, unknown comparison", R"({"type": "unitCount", "threshold": 1, "comparison": "more"})", countOf(0),
         true},
        {"count 9, unknown comparison", R"({"type": "unitCount", "threshold": 1, "comparison": "more"})", countOf(9),
         true},
        {"threshold on another kind passes", R"({"type": "cycleStart", "threshold": 1})", cycle, true},
        // Cycles, killers and items.
        {"cycle equal", R"({"type": "cycleStart", "cycle": 2})", cycle, true},
        {"cycle differs", R"({"type": "cycleStart", "cycle": 3})", cycle, false},
        {"killer any", R"({"type": "unitKill", "killerUnitId": "any"})", killByKnight, true},
        {"killer by card id", R"({"type": "unitKill", "killerUnitId": "knight"})", killByKnight, true},
        {"other killer", R"({"type": "unitKill", "killerUnitId": "archer"})", killByKnight, false},
        {"killer without data", R"({"type": "unitKill", "killerUnitId": "knight"})",
         eventWith(TriggerType::unitKill, p1), false},
        {"item equal", R"({"type": "itemEquipped", "itemId": "sword"})", equipped, true},
        {"item differs", R"({"type": "itemEquipped", "itemId": "axe"})", equipped, false},
        // Custom events go by name.
        {"custom by name", R"({"type": "custom", "cardId": "gate_opened"})", StoryGameEvent::custom("gate_opened"),
         true},
        {"custom of another name", R"({"type": "custom", "cardId": "gate_opened"})",
         StoryGameEvent::custom("gate_closed"), false},
        {"custom without a name, whatever its condition", R"({"type": "custom", "conditionId": "unused"})",
         StoryGameEvent::custom("anything"), true},
        {"custom from an unknown type", R"({"type": "TurnStart", "cardId": "gate"})", StoryGameEvent::custom("gate"),
         true},
        {"snake-case type", R"({"type": "turn_start"})", StoryGameEvent::turnStart(p2, 1), true},
    };
    for (const Row& row : rows) {
        // The trace names the failing row, and EXPECT lets the loop go on, so one wrong row does
        // not hide the ones after it.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TriggerMatcher::matches(triggerFrom(row.trigger), row.event), row.matches) << row.event.toString();
    }
}

TEST(TriggerMatcherTest, SideTextsMatchPlayers) {
    EXPECT_TRUE(TriggerMatcher::matchesPlayer("any", std::nullopt));
    // "any" is not limited to the two sides of a duel, and it does not need a player at all.
    EXPECT_TRUE(TriggerMatcher::matchesPlayer("any", Player::player5));
    EXPECT_FALSE(TriggerMatcher::matchesPlayer("player", std::nullopt));
    // "opponent" does not mean everyone except player 1: player 2 matches in the table above,
    // player 3 is refused.
    EXPECT_FALSE(TriggerMatcher::matchesPlayer("opponent", Player::player3));
    // The side texts are compared with their exact case, so a capital letter makes the text an
    // unknown side, which matches nobody here.
    EXPECT_FALSE(TriggerMatcher::matchesPlayer("Player", Player::player1));
}

} // namespace
} // namespace zd
