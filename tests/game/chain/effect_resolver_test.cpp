/*
 * Checks the resolver's own dispatch, the steps around a handler more than the handlers
 * themselves. resolve() logs the effect, makes sure its source unit is still there, looks up the
 * action, runs the handler and reports the result. The tests tell from the log, the message and
 * the resolved hook how far a link got: a link stopped before its handler never reaches the hook.
 * The fixture builds a real game state on a grass board, and a peer struct opens the internal
 * helpers for reading values, units and contexts.
 */
#include "game/chain/effect_resolver.h"

#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "services/map_loader.h"
#include "support/test_cards.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zd {

// Stands in namespace zd, outside the unnamed one below, because a friend declaration in the
// resolver could not name a type hidden in this file. It forwards to the static helpers and adds
// no logic.
struct EffectResolverTestPeer {
    static std::optional<int64_t> intValue(const std::optional<Json>& value) {
        return EffectResolver::_getIntValue(value);
    }
    static std::shared_ptr<UnitOnBoard> currentUnit(const std::shared_ptr<UnitOnBoard>& unit, const GameState& state) {
        return EffectResolver::getCurrentUnit(unit, state);
    }
    // The pointer leads into the context of the link or of its effect, so the link must outlive
    // its use.
    static const ContextMap* contextOf(const ChainLink& link) { return EffectResolver::_contextOf(link); }
};

namespace {

// A full 15 by 15 board, 225 tiles of the same type, so that terrain makes no difference between
// cells.
Json grassBoard() {
    Json tiles = Json::array();
    for (int row = 0; row < 15; ++row) {
        for (int col = 0; col < 15; ++col) {
            tiles.push_back(Json{{"row", row}, {"col", col}, {"type", "grass"}});
        }
    }
    return Json{{"tiles", tiles}};
}

class EffectResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The map loader keeps state across tests, so it is reset here before the game state is
        // built and again in TearDown.
        MapLoader::resetForTesting();
        // The random source gets a fixed seed, which makes each run repeat the same choices.
        state =
            std::make_unique<GameState>(PlayerState(test::movingUnitCard("blue_champion"), {}, Player::player1, "Blue"),
                                        PlayerState(test::movingUnitCard("red_champion"), {}, Player::player2, "Red"),
                                        std::make_shared<SeededRandom>(1), std::nullopt, std::nullopt, grassBoard());
        resolver.onLog = [this](const std::string& line) { lines.push_back(line); };
        // Collects the message of every effect that got through its handler. An empty list
        // therefore proves that a link was stopped earlier.
        resolver.onEffectResolved = [this](const ChainLink&, const EffectResolutionResult& result) {
            resolvedMessages.push_back(result.message);
        };
    }
    void TearDown() override { MapLoader::resetForTesting(); }

    // The unit is created with its cell and then placed on the same cell, so its own position and
    // the board agree. A refused placement is reported as a failure, but the unit is returned
    // anyway.
    UnitOnBoardPtr place(const std::string& cardId, Position cell, Player owner = Player::player1) {
        auto unit =
            std::make_shared<UnitOnBoard>(test::movingUnitCard(cardId), state->generateInstanceId(cardId), owner, cell);
        EXPECT_TRUE(state->placeUnit(unit, cell));
        return unit;
    }

    // The id has to be put together before the action is moved into the effect, since the string
    // may be empty afterwards. Without a source the link has no unit that could be missing.
    static ChainLink link(std::string action, UnitOnBoardPtr source = nullptr) {
        auto effect = std::make_shared<ActivatableEffect>();
        effect->id = "ember_imp_on_summon_" + action;
        effect->name = "Ember Imp";
        effect->action = std::move(action);
        effect->sourceUnit = std::move(source);
        ChainLink result;
        result.effect = effect;
        return result;
    }

    // Compares whole lines, so a part of a logged line does not count as a match.
    bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

    std::unique_ptr<GameState> state;
    EffectResolver resolver;
    std::vector<std::string> lines;
    std::vector<std::string> resolvedMessages;
};

TEST_F(EffectResolverTest, AnActionOutsideTheTableIsLoggedAndSkipped) {
    auto source = place("ember_imp", Position(7, 7));
    // Keys are matched exactly: no case folding, no trimming.
    for (const std::string action : {"summon_dragon", "Deal_Damage", "deal_damage ", "HEAL_TARGET", ""}) {
        // The log is compared as a whole below, so lines of the previous action have to go first.
        lines.clear();
        EffectResolutionResult result = resolver.resolve(link(action, source), *state);
        EXPECT_FALSE(result.success) << action;
        EXPECT_EQ(result.message, "Effect fizzled: Unknown effect action: " + action);
        EXPECT_FALSE(result.data.has_value());
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "[EffectResolver] Resolving: Ember Imp (action: " + action + ")",
                             "[EffectResolver] WARNING: No handler for effect action: " + action,
                         }));
    }
    // Nothing ran, so nothing was reported as resolved and the state is as it was.
    EXPECT_TRUE(resolvedMessages.empty());
    // The source still has its starting 10 hit points and is the one unit on the board.
    EXPECT_EQ(source->currentHp, 10);
    EXPECT_EQ(state->unitsById.size(), 1u);
    EXPECT_TRUE(state->messages.empty());
}

TEST_F(EffectResolverTest, EveryKeyOfTheTableReachesItsHandler) {
    const std::vector<std::string>& keys = EffectResolver::actionKeys();
    // Change this number together with the table. The set below drops duplicates, so equal sizes
    // mean that no key is repeated.
    EXPECT_EQ(keys.size(), 54u);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size()) << "a key is listed twice";
    EXPECT_EQ(keys.front(), "heal_adjacent");
    EXPECT_EQ(keys.back(), "immobilize");

    auto source = place("ember_imp", Position(7, 7));
    // One source on one board serves all keys in turn. If a handler removed or killed it, the next
    // link would fizzle before its handler and the check on resolvedMessages would fail.
    for (const std::string& key : keys) {
        lines.clear();
        resolvedMessages.clear();
        EffectResolutionResult result = resolver.resolve(link(key, source), *state);
        // Many links here lack a target or a value, so a handler may well fizzle. The test rules
        // out just the message for an unknown action.
        EXPECT_NE(result.message.rfind("Effect fizzled: Unknown effect action", 0), 0u) << key;
        // Ensures that the first and the last line checked below are two different entries.
        ASSERT_GE(lines.size(), 2u) << key;
        EXPECT_EQ(lines.front(), "[EffectResolver] Resolving: Ember Imp (action: " + key + ")");
        EXPECT_EQ(lines.back(), "[EffectResolver] Result: " + result.message) << key;
        EXPECT_EQ(resolvedMessages, std::vector<std::string>{result.message}) << key;
    }
}

TEST_F(EffectResolverTest, AnEffectWhoseUnitLeftTheBoardFizzlesWhateverItsAction) {
    // The first of three ways to lose a source: removed from the board, removed with another unit
    // in its cell, or present without hit points.
    auto removed = place("ember_imp", Position(3, 3));
    state->removeUnit(removed);

    auto replaced = place("stone_golem", Position(4, 4));
    state->removeUnit(replaced);
    place("river_troll", Position(4, 4)); // another unit now holds the recorded cell

    auto dead = place("ash_wraith", Position(5, 5));
    dead->currentHp = 0; // still on the board, but gone for its effects

    for (const UnitOnBoardPtr& source : {removed, replaced, dead}) {
        // The invented action gets the same message as the real ones, which shows that the source
        // is checked before the action is looked up.
        for (const std::string action : {"deal_damage", "revive_corpse", "not_an_action"}) {
            lines.clear();
            EffectResolutionResult result = resolver.resolve(link(action, source), *state);
            EXPECT_FALSE(result.success);
            EXPECT_EQ(result.message, "Effect fizzled: Source unit no longer on field") << source->instanceId;
            EXPECT_TRUE(
                logged("[EffectResolver] Source unit " + source->instanceId + " no longer exists - effect fizzles"))
                << source->instanceId;
            EXPECT_FALSE(logged("[EffectResolver] WARNING: No handler for effect action: " + action));
        }
    }
    EXPECT_TRUE(resolvedMessages.empty());
}

// Death triggers are exempt from the source check, since their unit is dead or gone by the time
// they resolve. Both states are tried, at 0 hit points on the board and removed from it.
TEST_F(EffectResolverTest, ADeathTriggerResolvesFromItsFallenUnit) {
    auto fallen = place("ash_wraith", Position(5, 5));
    fallen->currentHp = 0;
    auto removed = place("ember_imp", Position(3, 3));
    state->removeUnit(removed);
    for (const char* trigger : {"on_death", "when_destroyed", "when_unit_dies"}) {
        for (const UnitOnBoardPtr& source : {fallen, removed}) {
            SCOPED_TRACE(std::string(trigger) + " " + source->instanceId);
            lines.clear();
            ChainLink death = link("gain_gold", source);
            // The trigger is set on a copy of the effect, which then takes the place of the
            // original in the link.
            auto effect = std::make_shared<ActivatableEffect>(*death.effect);
            effect->trigger = trigger;
            death.effect = effect;
            EXPECT_TRUE(resolver.resolve(death, *state).success);
            EXPECT_FALSE(
                logged("[EffectResolver] Source unit " + source->instanceId + " no longer exists - effect fizzles"));
        }
    }
}

TEST_F(EffectResolverTest, SocketAndTrapEffectsHaveNoSourceToCheck) {
    // No source is passed, so there is nothing to look for on the board and the handler runs.
    // Without a value the gold gained is 1.
    auto trapEffect = link("gain_gold");
    EffectResolutionResult result = resolver.resolve(trapEffect, *state);
    EXPECT_EQ(result.message, "Blue gained 1 Gold");
    EXPECT_EQ(resolvedMessages.size(), 1u);
}

TEST_F(EffectResolverTest, ALinkWithoutAnEffectFizzlesInsteadOfCrashing) {
    // A default link holds no effect, so the resolver has to notice this before it reads an action
    // or a source.
    ChainLink empty;
    EffectResolutionResult result = resolver.resolve(empty, *state);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "Effect fizzled: No effect to resolve");
    EXPECT_TRUE(resolvedMessages.empty());
}

TEST_F(EffectResolverTest, WithoutLogHookOrScreenTheResolverStillWorks) {
    EffectResolver bare;
    auto source = place("ember_imp", Position(7, 7));
    // Each call takes a different way out: the first reaches its handler, which finds no target,
    // and the second fails at the lookup. Neither may call a hook that was not set.
    EXPECT_EQ(bare.resolve(link("heal_target", source), *state).message, "Effect fizzled: Target no longer exists");
    EXPECT_EQ(bare.resolve(link("unknown", source), *state).message, "Effect fizzled: Unknown effect action: unknown");
}

// The lookup goes by the unit's recorded cell and accepts what it finds there just when the id
// matches. An empty cell and a cell held by another unit both give null, and so does a null unit.
TEST_F(EffectResolverTest, NamedUnitsAreFetchedAgainFromTheirCell) {
    auto present = place("ember_imp", Position(2, 2));
    auto wounded = place("ash_wraith", Position(2, 3));
    // At 0 hit points the unit is still returned below, unlike in the source check of resolve(),
    // which treats it as gone.
    wounded->currentHp = 0;
    auto gone = place("stone_golem", Position(6, 6));
    state->removeUnit(gone);
    auto displaced = place("river_troll", Position(8, 8));
    state->removeUnit(displaced);
    auto newcomer = place("marsh_hound", Position(8, 8));

    EXPECT_EQ(EffectResolverTestPeer::currentUnit(present, *state), present);
    // Hit points are the handler's business here.
    EXPECT_EQ(EffectResolverTestPeer::currentUnit(wounded, *state), wounded);
    EXPECT_EQ(EffectResolverTestPeer::currentUnit(gone, *state), nullptr);
    EXPECT_EQ(EffectResolverTestPeer::currentUnit(displaced, *state), nullptr);
    EXPECT_EQ(EffectResolverTestPeer::currentUnit(newcomer, *state), newcomer);
    EXPECT_EQ(EffectResolverTestPeer::currentUnit(nullptr, *state), nullptr);

    // A stale copy with the same id still finds the live unit at that cell.
    auto copy = std::make_shared<UnitOnBoard>(*present);
    EXPECT_EQ(EffectResolverTestPeer::currentUnit(copy, *state), present);
}

TEST_F(EffectResolverTest, ValuesAreReadAsWholeNumbersOrNothing) {
    struct Case {
        std::optional<Json> value;
        std::optional<int64_t> expected;
    };
    // Fractions lose their decimals, so 2.9 becomes 2, and negative numbers pass. An object is
    // read through its "amount" key and its other keys are ignored. Text, booleans, null and
    // arrays give no value, not 0, so a caller can still choose its own default.
    const std::vector<Case> cases = {
        {Json(3), 3},
        {Json{{"amount", 3}}, 3},
        {Json{{"amount", 3}, {"radius", 2}}, 3},
        {Json(-2), -2},
        {Json(2.9), 2},
        {Json{{"amount", 4.5}}, 4},
        {Json("3"), std::nullopt},
        {Json{{"amount", "3"}}, std::nullopt},
        {Json{{"amount", nullptr}}, std::nullopt},
        {Json{{"radius", 2}}, std::nullopt},
        {Json::array({3}), std::nullopt},
        {Json(true), std::nullopt},
        {Json(nullptr), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EffectResolverTestPeer::intValue(c.value), c.expected) << (c.value ? c.value->dump() : "none");
    }
}

TEST_F(EffectResolverTest, TheLinkContextWinsWholeOverTheEffectContext) {
    auto effect = std::make_shared<ActivatableEffect>();
    // The effect's context holds two keys and the link's own holds one of them. If the two were
    // merged, deadUnit would turn up in the text compared below.
    effect->action = "damage_killer";
    effect->contextData = ContextMap{{"killerUnit", ContextValue(std::string("from_effect"))},
                                     {"deadUnit", ContextValue(std::string("only_in_effect"))}};
    ChainLink withOwn;
    withOwn.effect = effect;
    withOwn.contextData = ContextMap{{"killerUnit", ContextValue(std::string("from_link"))}};
    const ContextMap* context = EffectResolverTestPeer::contextOf(withOwn);
    // Stops the test on null, because the pointer is dereferenced in the next line.
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(toString(*context), "{killerUnit: from_link}");

    ChainLink withoutOwn;
    withoutOwn.effect = effect;
    // With no context on the link the effect's own is used, and deadUnit can be found again.
    context = EffectResolverTestPeer::contextOf(withoutOwn);
    ASSERT_NE(context, nullptr);
    EXPECT_NE(contextGet<std::string>(*context, "deadUnit"), nullptr);

    ChainLink none;
    none.effect = std::make_shared<ActivatableEffect>();
    // Neither the link nor its effect has a context, which yields null and not an empty map, so
    // callers must test the pointer.
    EXPECT_EQ(EffectResolverTestPeer::contextOf(none), nullptr);
}

} // namespace
} // namespace zd
