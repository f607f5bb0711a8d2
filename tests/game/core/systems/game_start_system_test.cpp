/*
 * Runs card effects through the game-start, turn-start and summon-bonus entry points and compares
 * the totals, messages and visual records they return. Cards are built with small helpers, placed
 * on units, and for the board-wide calls entered in a map from cell to unit. That map holds one
 * unit under several cells when it is large, so several tests guard against counting it more than
 * once. The last test covers how popup settings are read from JSON and written back.
 */
#include "game/core/systems/game_start_system.h"

#include "game/core/systems/rule_test_units.h"
#include "game/game_state.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zd {
namespace {

using test::effectOf;
using test::unitCard;

std::shared_ptr<UnitOnBoard> unitOf(CardModelPtr card, const std::string& id, std::optional<Player> owner,
                                    Position at) {
    return std::make_shared<UnitOnBoard>(std::move(card), id, owner, at);
}

// The subtype is what makes the card count for the summon bonus: the Totem further down carries
// the same effect without it and grants nothing. The name matters too, because it becomes the
// prefix of the messages and the source name of the bonus.
std::shared_ptr<CardModel> castleCard(std::vector<CardEffect> effects, const std::string& name = "Keep") {
    auto card = unitCard("keep", name, std::move(effects), 20);
    card->subtype = "castle";
    return card;
}

CardEffect withVfx(CardEffect effect, std::string vfxId, int64_t durationMs) {
    EffectVFXConfig vfx;
    vfx.vfx_id = std::move(vfxId);
    vfx.duration_ms = durationMs;
    effect.vfx = vfx;
    return effect;
}

// The parameters go in unchecked, so a test can pass a missing, zero, negative or wrongly typed
// interval and see how the condition copes.
CardEffect everyNTurns(CardEffect effect, Json params) {
    effect.effect_condition = test::conditionOf("turn_interval", std::move(params));
    return effect;
}

TEST(GameStartSystemTest, MerchantsStrongholdDrawsOneExtraCard) {
    auto castle = unitOf(GameState::createDefaultCastleCard(Player::player1), "castle_1", Player::player1, {14, 7});
    const auto result = GameStartSystem::processGameStartEffects(*castle, "Ada");
    EXPECT_EQ(result.cardsToDraw, 1);
    EXPECT_EQ(result.flowBonus, 0);
    // One card gives the singular "card"; the next test covers the plural. The effect carries no
    // visual config, so the draw counts but leaves no entry in drawVfx.
    EXPECT_EQ(result.messages, std::vector<std::string>{"Merchant's Stronghold: Ada draws 1 extra card"});
    EXPECT_TRUE(result.drawVfx.empty());
}

// Five effects go in and three count. The Flow bonus is 2 from gain_flow plus 1 from
// increase_max_flow, whose missing value is read as 1. The draw with the on_turn_start trigger is
// passed over, so cardsToDraw is 2 and not 3, and the unknown "dance" adds neither a number nor a
// message.
TEST(GameStartSystemTest, FlowAndDrawsAddUpWithTheirMessages) {
    auto named = effectOf("on_game_start", "gain_flow", 2);
    // A message in the action log replaces the standard wording, and both {player} marks must be
    // filled in, not just the first. The card name is still put in front.
    named.action_log = Json{{"message", "{player} gets ready, {player}!"}};
    auto draw = withVfx(effectOf("on_game_start", "draw_cards", 2), "card_burst", 900);
    draw.description = "Scouts report";
    draw.notification_popup = Json{{"hold_ms", 1500.7}};
    auto castle = unitOf(castleCard({named, effectOf("on_game_start", "increase_max_flow"), draw,
                                     effectOf("on_turn_start", "draw_cards"), effectOf("on_game_start", "dance")}),
                         "castle_1", Player::player1, {14, 7});

    const auto result = GameStartSystem::processGameStartEffects(*castle, "Ada");
    EXPECT_EQ(result.flowBonus, 3);
    EXPECT_EQ(result.cardsToDraw, 2);
    EXPECT_EQ(result.messages,
              (std::vector<std::string>{"Keep: Ada gets ready, Ada!", "Keep: Ada starts with +1 Max Flow",
                                        "Keep: Ada draws 2 extra cards"}));
    ASSERT_EQ(result.drawVfx.size(), 1u);
    const auto& info = result.drawVfx[0];
    EXPECT_EQ(info.vfxId, "card_burst");
    EXPECT_EQ(info.durationMs, 900);
    EXPECT_EQ(info.cardsDrawn, 2);
    EXPECT_EQ(info.cardName, "Keep");
    EXPECT_EQ(info.description, "Scouts report");
    ASSERT_TRUE(info.popupConfig.has_value());
    // The fraction is cut off, not rounded: 1500.7 becomes 1500.
    EXPECT_EQ(info.popupConfig->holdMs, 1500);
    // The castle stands at (14, 7), yet the position is left empty by this call, so code that
    // plays the visual can't take the place from here.
    EXPECT_FALSE(info.position.has_value());
}

// Relics are passed as a bare card, with no unit or board position behind them. The Flow wording
// differs from the castle's by the word "additional", while the draw wording is the same. A draw
// without a description or popup still yields a visual record, with those two fields unset.
TEST(GameStartSystemTest, ARelicGrantsAdditionalFlow) {
    auto relic = unitCard(
        "relic", "Old Lantern",
        {effectOf("on_game_start", "gain_flow", 1), withVfx(effectOf("on_game_start", "draw_cards"), "glow", 100)});
    relic->type = "relic";
    const auto result = GameStartSystem::processRelicGameStartEffects("Bo", *relic);
    EXPECT_EQ(result.flowBonus, 1);
    EXPECT_EQ(result.cardsToDraw, 1);
    EXPECT_EQ(result.messages, (std::vector<std::string>{"Old Lantern: Bo starts with +1 additional Flow",
                                                         "Old Lantern: Bo draws 1 extra card"}));
    ASSERT_EQ(result.drawVfx.size(), 1u);
    EXPECT_FALSE(result.drawVfx[0].description.has_value());
    EXPECT_FALSE(result.drawVfx[0].popupConfig.has_value());
}

// The interval is counted from min_turn, not from turn 1: with interval 3 and min_turn 2 the draw
// comes when turn - 2 is a multiple of 3, so on turns 2, 5 and 8. Counting from zero would give 3,
// 6 and 9. The max Flow effect on the same castle must not make other turns draw.
TEST(GameStartSystemTest, TurnStartDrawsFollowTheirInterval) {
    auto castle = unitOf(
        castleCard({everyNTurns(effectOf("on_turn_start", "draw_cards", 2), Json{{"interval", 3}, {"min_turn", 2}}),
                    effectOf("on_turn_start", "increase_max_flow", 1)}),
        "castle_1", Player::player1, {14, 7});
    std::vector<int64_t> drawn;
    for (int64_t turn = 1; turn <= 9; ++turn) {
        if (GameStartSystem::processTurnStartEffects(*castle, turn, "Ada").cardsToDraw > 0) {
            drawn.push_back(turn);
        }
    }
    EXPECT_EQ(drawn, (std::vector<int64_t>{2, 5, 8}));
    const auto fifth = GameStartSystem::processTurnStartEffects(*castle, 5, "Ada");
    // The turn-start wording drops "extra" and adds the turn number, unlike the game-start message
    // for the same effect.
    EXPECT_EQ(fifth.messages, std::vector<std::string>{"Keep: Ada draws 2 cards (Turn 5)"});
}

TEST(GameStartSystemTest, TurnConditionEdges) {
    struct Case {
        Json params;
        int64_t turn;
        bool holds;
    } cases[] = {
        {Json::object(), 1, true},
        {Json{{"interval", 2}, {"min_turn", 3}}, 2, false},
        {Json{{"interval", 2}, {"min_turn", 3}}, 7, true},
        {Json{{"interval", 2}, {"min_turn", 3}}, 6, false},
        // No interval: every turn from the first one on.
        {Json{{"interval", 0}, {"min_turn", 2}}, 3, true},
        {Json{{"interval", -2}}, 4, true},
        // A parameter that is no whole number takes its default.
        {Json{{"interval", "3"}, {"min_turn", 2.5}}, 2, true},
    };
    // With interval 2 and min_turn 3, turn 7 holds because 7 - 3 = 4 is even, turn 6 fails because
    // 3 is odd, and turn 2 fails for being too early. In the last case, reading "3" as a number or
    // 2.5 as a limit would make turn 2 fail; the defaults let it hold.
    for (const auto& c : cases) {
        auto effect = everyNTurns(effectOf("on_turn_start", "draw_cards"), c.params);
        EXPECT_EQ(GameStartSystem::checkEffectCondition(effect, c.turn), c.holds)
            << c.params.dump() << " turn " << c.turn;
    }
    // A condition type the turn check doesn't know lets the effect through instead of blocking it,
    // so a misspelt type in card data makes an effect fire each time.
    auto other = effectOf("on_turn_start", "draw_cards");
    other.effect_condition = test::conditionOf("night_only");
    EXPECT_TRUE(GameStartSystem::checkEffectCondition(other, 1));
}

// Without tile types no condition is set at all, so the gain is paid on any ground. The list is
// taken as raw JSON so that a test can also pass something that is not an array.
CardEffect flowGain(std::optional<Json> tileTypes = std::nullopt, int64_t amount = 1) {
    auto effect = effectOf("on_turn_start", "flow_gain", amount);
    if (tileTypes) {
        effect.effect_condition = test::conditionOf("on_tile_type", Json{{"tile_types", *tileTypes}});
    }
    return effect;
}

TileMap boardOf(int size, TileType type = TileType::grass) {
    TileMap tiles;
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            tiles.insert_or_assign(Position(row, col), Tile(Position(row, col), type));
        }
    }
    return tiles;
}

// A unit is entered once for each cell it covers, with the same shared pointer. Set its width and
// height before this call, since the cells are read here and not updated later. A unit placed on a
// taken cell replaces the one there.
void put(GameStartSystem::UnitsByCell& cells, const std::shared_ptr<UnitOnBoard>& unit) {
    for (const auto& cell : unit->getOccupiedPositions()) {
        cells.insert_or_assign(cell, unit);
    }
}

// The total of 3 is made of Swimmer's 1, standing on the water at (1, 1), and Anywhere's 2. Walker
// has the same condition but stands on grass. Anywhere's tile types are a plain text and not an
// array, which switches the restriction off, so it earns on grass. Foe belongs to the other
// player.
TEST(GameStartSystemTest, UnitFlowGainHonoursTheTileCondition) {
    auto tiles = boardOf(5);
    tiles.at(Position(1, 1)).type = TileType::water;
    GameStartSystem::UnitsByCell cells;
    auto swimmer = unitOf(unitCard("s", "Swimmer", {flowGain(Json::array({"water"}))}), "s", Player::player1, {1, 1});
    auto walker = unitOf(unitCard("w", "Walker", {flowGain(Json::array({"water"}))}), "w", Player::player1, {2, 2});
    auto anywhere = unitOf(unitCard("a", "Anywhere", {flowGain(Json("water"), 2)}), "a", Player::player1, {3, 3});
    auto foe = unitOf(unitCard("f", "Foe", {flowGain()}), "f", Player::player2, {4, 4});
    // Own units met first whose turn-start effects give no flow, or whose flow comes otherwise.
    auto healer =
        unitOf(unitCard("h", "Healer", {effectOf("on_turn_start", "heal_self", 2)}), "h", Player::player1, {0, 0});
    auto spring = unitOf(unitCard("p", "Spring", {effectOf("passive", "flow_gain", 5)}), "p", Player::player1, {0, 4});
    for (const auto& unit : {healer, spring, swimmer, walker, anywhere, foe}) {
        put(cells, unit);
    }

    const auto result = GameStartSystem::processUnitTurnStartEffects(cells, Player::player1, "Ada", tiles);
    EXPECT_EQ(result.flowGained, 3);
    EXPECT_EQ(result.messages, (std::vector<std::string>{"Swimmer: Ada gains +1 Flow", "Anywhere: Ada gains +2 Flow"}));
    ASSERT_EQ(result.units.size(), 2u);
    EXPECT_EQ(result.units[0], swimmer);
    EXPECT_EQ(result.units[1], anywhere);

    // With its tile gone from the map Swimmer's condition can't be met, so only Anywhere's 2
    // remain. A missing tile must count as a failed condition and not end in an error.
    tiles.erase(Position(1, 1));
    EXPECT_EQ(GameStartSystem::processUnitTurnStartEffects(cells, Player::player1, "Ada", tiles).flowGained, 2);
}

// The unit covers rows 1 to 2 and columns 2 to 3, and only the corner (2, 3) is water. One
// matching cell is enough for the tile condition, though it is not the anchor. Each effect pays
// once: 1 + 3 = 4, where paying per cell would give 4 for the first effect alone.
TEST(GameStartSystemTest, ALargeUnitEarnsItsFlowOnce) {
    auto tiles = boardOf(5);
    tiles.at(Position(2, 3)).type = TileType::water;
    GameStartSystem::UnitsByCell cells;
    auto big = unitOf(unitCard("big", "Colossus", {flowGain(), flowGain(Json::array({"water"}), 3)}), "big",
                      Player::player1, {1, 2});
    big->width = 2;
    big->height = 2;
    put(cells, big);
    ASSERT_EQ(cells.size(), 4u);

    const auto result = GameStartSystem::processUnitTurnStartEffects(cells, Player::player1, "Ada", tiles);
    EXPECT_EQ(result.flowGained, 4);
    EXPECT_EQ(result.messages,
              (std::vector<std::string>{"Colossus: Ada gains +1 Flow", "Colossus: Ada gains +3 Flow"}));
    // The list holds one entry per paying effect, so the same unit appears twice here, in step
    // with the messages.
    EXPECT_EQ(result.units.size(), 2u);
}

// The castle fills two cells of the map. Adding the bonus for each neighbouring cell would give 4,
// so the lookup has to remember which castles it has counted.
TEST(GameStartSystemTest, SummonBonusCountsEachOwnCastleOnce) {
    GameStartSystem::UnitsByCell cells;
    auto bonus = effectOf("passive", "summon_bonus_hp", 2);
    auto castle = unitOf(castleCard({bonus}), "castle_1", Player::player1, {5, 5});
    castle->width = 2;
    castle->height = 1;
    put(cells, castle);

    // (6, 5) touches both castle cells.
    const auto result = GameStartSystem::getSummonBonusHp(cells, {6, 5}, Player::player1);
    EXPECT_EQ(result.amount, 2);
    EXPECT_EQ(result.sourceName, "Keep");
    EXPECT_EQ(result.message, "Keep grants +2 HP to summoned unit");

    // When nothing applies, the name and message are unset rather than empty texts, so a caller
    // can test them before showing anything.
    const auto enemy = GameStartSystem::getSummonBonusHp(cells, {6, 5}, Player::player2);
    EXPECT_EQ(enemy.amount, 0);
    EXPECT_FALSE(enemy.sourceName.has_value());
    EXPECT_FALSE(enemy.message.has_value());
    EXPECT_EQ(GameStartSystem::getSummonBonusHp(cells, {8, 8}, Player::player1).amount, 0);
}

TEST(GameStartSystemTest, SummonBonusAmountsReadEveryNumberForm) {
    struct Case {
        std::optional<Json> value;
        std::optional<int64_t> intValue;
        int64_t expected;
    } cases[] = {
        {Json(3), std::nullopt, 3},   {Json(2.7), std::nullopt, 2},  {Json("4"), std::nullopt, 4},
        {Json("x"), std::nullopt, 0}, {std::nullopt, int64_t{5}, 5}, {Json(-2), std::nullopt, 0},
    };
    // The value comes first: 2.7 is cut to 2, the text "4" is parsed, and unreadable text gives 0.
    // The int_value field steps in when value is absent. A negative amount yields 0, so a castle
    // can't weaken a summoned unit.
    for (const auto& c : cases) {
        auto effect = effectOf("passive", "summon_bonus_hp", c.value);
        effect.int_value = c.intValue;
        GameStartSystem::UnitsByCell cells;
        put(cells, unitOf(castleCard({effect}), "castle_1", Player::player1, {5, 5}));
        EXPECT_EQ(GameStartSystem::getSummonBonusHp(cells, {5, 6}, Player::player1).amount, c.expected)
            << (c.value ? c.value->dump() : "int_value");
    }
    // A unit that is not a castle grants nothing.
    GameStartSystem::UnitsByCell cells;
    put(cells,
        unitOf(unitCard("totem", "Totem", {effectOf("passive", "summon_bonus_hp", 2)}), "t", Player::player1, {5, 5}));
    EXPECT_EQ(GameStartSystem::getSummonBonusHp(cells, {5, 6}, Player::player1).amount, 0);
}

TEST(NotificationPopupConfigTest, DefaultsConversionsAndRoundTrip) {
    const auto defaults = NotificationPopupConfig::fromJson(Json::object());
    EXPECT_FALSE(defaults.anchorOnUnit);
    EXPECT_DOUBLE_EQ(defaults.anchorX, 0.5);
    EXPECT_DOUBLE_EQ(defaults.anchorY, 0.0);
    EXPECT_DOUBLE_EQ(defaults.offsetX, 0.0);
    EXPECT_DOUBLE_EQ(defaults.offsetY, 60.0);
    EXPECT_EQ(defaults.fadeInMs, 400);
    EXPECT_EQ(defaults.holdMs, 1200);
    EXPECT_EQ(defaults.fadeOutMs, 300);
    // The defaults exist in two places, the member initialisers and the JSON reader; this line
    // keeps them equal when one is changed.
    EXPECT_EQ(defaults, NotificationPopupConfig{});

    // Each field falls back on its own: a text or null in one leaves the others as read. The whole
    // number 1 is accepted where a fraction is expected.
    const auto read = NotificationPopupConfig::fromJson(Json{{"anchor_on_unit", true},
                                                             {"anchor_x", 1},
                                                             {"offset_y", -12.5},
                                                             {"hold_ms", 1500.7},
                                                             {"fade_in_ms", "fast"},
                                                             {"fade_out_ms", nullptr},
                                                             {"anchor_y", "top"}});
    EXPECT_TRUE(read.anchorOnUnit);
    EXPECT_DOUBLE_EQ(read.anchorX, 1.0);
    EXPECT_DOUBLE_EQ(read.offsetY, -12.5);
    EXPECT_EQ(read.holdMs, 1500);
    EXPECT_EQ(read.fadeInMs, 400) << "a text where a number belongs keeps the default";
    EXPECT_EQ(read.fadeOutMs, 300);
    EXPECT_DOUBLE_EQ(read.anchorY, 0.0);

    const Json written = read.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) {
        keys.push_back(key);
    }
    // The order of the written keys is compared as well, so reordering the writer breaks this test
    // even if the values stay right.
    EXPECT_EQ(keys, (std::vector<std::string>{"anchor_on_unit", "anchor_x", "anchor_y", "offset_x", "offset_y",
                                              "fade_in_ms", "hold_ms", "fade_out_ms"}));
    // The round trip is exact because the fraction of hold_ms was already dropped on the first
    // read.
    EXPECT_EQ(NotificationPopupConfig::fromJson(written), read);
}

} // namespace
} // namespace zd
