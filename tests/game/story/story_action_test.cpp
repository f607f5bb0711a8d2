/*
 * Checks how a story beat's loosely written action becomes a typed StoryAction. The parsers for
 * the action name, the player and the position are tried on their own first, then fromBeat is run
 * on whole beats that actionBeat builds. Two kinds of bad input are kept apart throughout: a value
 * that is not recognised falls back to a default or to nothing, while a recognised parameter
 * holding the wrong kind of value throws StoryActionError.
 */
#include "game/story/story_action.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

// The default argument becomes a JSON null, which leaves actionParams unset. That lets a test tell
// a beat without parameters from one with an empty object.
StoryBeat actionBeat(const std::string& name, Json params = nullptr) {
    StoryBeat beat;
    beat.type = BeatType::action;
    beat.action = name;
    if (!params.is_null()) {
        beat.actionParams = std::move(params);
    }
    return beat;
}

TEST(StoryActionTest, ActionNamesMatchWithoutUnderscoresInAnyCase) {
    // The loop needs the enumerators to be consecutive and preventUnitDeath to be the last; one
    // added after it would go unchecked until this bound is moved.
    for (int i = 0; i <= static_cast<int>(StoryActionType::preventUnitDeath); ++i) {
        const auto type = static_cast<StoryActionType>(i);
        EXPECT_EQ(StoryAction::parseActionType(std::string(toString(type))), type) << toString(type);
    }
    // Underscores are dropped wherever they stand and case is ignored, so even _spawn__unit_ comes
    // down to spawnunit.
    for (const char* name : {"SpawnUnit", "spawn_unit", "spawnunit", "SPAWN_UNIT", "_spawn__unit_"}) {
        EXPECT_EQ(StoryAction::parseActionType(name), StoryActionType::spawnUnit) << name;
    }
    EXPECT_EQ(toString(StoryActionType::preventUnitDeath), "preventUnitDeath");
    // The capture has to exist before the call that warns. An unknown name does not throw: it is
    // logged once and treated as showMessage.
    LogCapture log;
    EXPECT_EQ(StoryAction::parseActionType("dance"), StoryActionType::showMessage);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[StoryAction] Unknown action type: dance"});
}

TEST(StoryActionTest, PlayersAndPositionsReadAsTheirTablesSay) {
    struct PlayerRow {
        Json value;
        std::optional<Player> player;
    };
    // Case is ignored here too. An unknown word, a number or a null gives no player instead of an
    // error.
    const std::vector<PlayerRow> players = {
        {"player", Player::player1},   {"PLAYER1", Player::player1}, {"p1", Player::player1},
        {"opponent", Player::player2}, {"Player2", Player::player2}, {"P2", Player::player2},
        {"AI", Player::player2},       {"enemy", std::nullopt},      {5, std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const PlayerRow& row : players) {
        EXPECT_EQ(StoryAction::parsePlayer(row.value), row.player) << row.value.dump();
    }

    struct PositionRow {
        const char* json;
        std::optional<Position> position;
    };
    // A list needs at least two items and anything after the second is ignored; an object needs
    // both row and col. Other shapes give no position.
    const std::vector<PositionRow> positions = {
        {"[3, 4, 9]", Position(3, 4)},
        {"[3]", std::nullopt},
        {"[]", std::nullopt},
        {R"({"row": 3})", std::nullopt},
        {R"({"row": 3, "col": 4})", Position(3, 4)},
        {R"("3,4")", std::nullopt},
        {"7", std::nullopt},
    };
    for (const PositionRow& row : positions) {
        EXPECT_EQ(StoryAction::parsePosition(Json::parse(row.json)), row.position) << row.json;
    }
    // These have the right shape but hold something other than whole numbers, so they throw
    // instead of reading as no position.
    for (const char* wrong : {"[3.5, 1]", R"({"row": "a", "col": 1})", R"(["3", "4"])"}) {
        EXPECT_THROW(StoryAction::parsePosition(Json::parse(wrong)), StoryActionError) << wrong;
    }
}

TEST(StoryActionTest, ParameterPairsReadTheirAliasOnlyWhenTheFirstIsMissing) {
    // Both spellings of the card id are present and cardId wins, while unit_id, amount and
    // effect_type are used because their first names are absent. In the braces, pairs that begin
    // with a text make an object, whereas {2, 5} stays a list.
    const StoryAction full = StoryAction::fromBeat(actionBeat("spawn_unit", Json{{"player", "AI"},
                                                                                 {"cardId", "knight"},
                                                                                 {"card_id", "page"},
                                                                                 {"unit_id", "u7"},
                                                                                 {"position", {2, 5}},
                                                                                 {"amount", 4},
                                                                                 {"stat", "atk"},
                                                                                 {"effect_type", "heal"}}));
    EXPECT_EQ(full.type, StoryActionType::spawnUnit);
    EXPECT_EQ(full.player, Player::player2);
    EXPECT_EQ(full.cardId, "knight");
    EXPECT_EQ(full.unitId, "u7");
    EXPECT_EQ(full.position, Position(2, 5));
    EXPECT_EQ(full.value, 4);
    EXPECT_EQ(full.stat, "atk");
    EXPECT_EQ(full.effectType, "heal");
    // The text form leaves out stat and effectType although both are set on this action.
    EXPECT_EQ(full.toString(), "StoryAction(type: spawnUnit, player: player2, cardId: knight, unitId: u7, "
                               "position: Position(2, 5), value: 4)");

    // A null counts as absent, so card_id supplies page. The -3 under value is present, so amount
    // is ignored and the negative number is kept.
    const StoryAction aliased = StoryAction::fromBeat(
        actionBeat("addFlow", Json{{"cardId", nullptr}, {"card_id", "page"}, {"value", -3}, {"amount", 9}}));
    EXPECT_EQ(aliased.cardId, "page");
    EXPECT_EQ(aliased.value, -3);

    const StoryAction bare = StoryAction::fromBeat(actionBeat("endTurn"));
    EXPECT_EQ(bare.toString(),
              "StoryAction(type: endTurn, player: null, cardId: null, unitId: null, position: null, value: null)");
    // A beat without parameters still yields an empty object and not a null, so code that looks up
    // a key in params needs no special case.
    const Json& params = bare.params;
    EXPECT_TRUE(params.is_object());
    EXPECT_TRUE(params.empty());

    // Optional parameters are still checked when given: a wrong kind throws and is not quietly
    // dropped.
    for (const Json& wrong : {Json{{"value", 2.5}}, Json{{"cardId", 5}}, Json{{"amount", "3"}}, Json{{"stat", true}},
                              Json{{"position", {1.5, 2}}}}) {
        EXPECT_THROW(StoryAction::fromBeat(actionBeat("setFlow", wrong)), StoryActionError) << wrong.dump();
    }
    // Built by hand because actionBeat always sets an action.
    StoryBeat noAction;
    noAction.type = BeatType::action;
    try {
        StoryAction::fromBeat(noAction);
        // Without this line the test would pass if fromBeat did not throw. The catch is written
        // out so that the message can be checked as well as the type.
        ADD_FAILURE() << "a beat without an action was read";
    } catch (const StoryActionError& error) {
        EXPECT_STREQ(error.what(), "Beat has no action");
    }
}

} // namespace
} // namespace zd
