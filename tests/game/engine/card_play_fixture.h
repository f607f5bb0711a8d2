/*
 * Gives card play tests a board and a set of executors that leave a record of what they did. SetUp
 * passes an open board to build, which binds the match to it, creates the spell, summon and
 * activation executors over the shared context and links the first two into the third. Effects,
 * summons, casts and the passes over auras and sockets are listed or counted in plain members that
 * a test reads afterwards. build may be called again with another board, but those records then
 * carry on from before.
 */
#pragma once

// A match in the main phase on an open board with the card play executors built over it, a
// visual-effect recorder and the chain's summon and spell observers.

#include "animation/game_animation_helper.h"
#include "game/card_activation_manager.h"
#include "game/chain/chain_controller.h"
#include "game/engine/card_activation_executor.h"
#include "game/engine/summon_executor.h"
#include "game/game_state.h"
#include "game/spells/spell_effect_executor.h"
#include "support/test_match_context.h"
#include "vfx/vfx_controller.h"

#include "../test_board.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zd::test {

class CardPlayVfx : public VfxController {
public:
    std::vector<std::string> played;

    std::optional<VfxInstance> playEffect(const VfxPlayRequest& request) override {
        // Writes one line per request: the effect id, @, the target's text and, if the request
        // names a unit, # and its id, so a test can compare plain strings in order.
        played.push_back(request.effectId + "@" + request.target.toString() +
                         (request.targetUnitId ? "#" + *request.targetUnitId : ""));
        return std::nullopt;
    }
};

// A card of any kind; change adjusts it before it is shared.
inline CardModelPtr cardOf(const std::string& id, const std::string& type, int64_t cost = 1,
                           const std::function<void(CardModel&)>& change = nullptr) {
    auto card = std::make_shared<CardModel>();
    card->id = id;
    card->name = id;
    card->type = type;
    card->cost = cost;
    // A unit gets its stats, with 5 hit points, before change runs, so that change can adjust
    // them.
    if (type == "unit") {
        card->stats = CardStats{};
        card->stats->hp = 5;
    }
    if (change) {
        change(*card);
    }
    return card;
}

inline CardEffect playEffectOf(const std::string& trigger, const std::string& name,
                               std::optional<Json> value = std::nullopt) {
    CardEffect effect;
    effect.trigger = trigger;
    effect.effect = name;
    effect.value = std::move(value);
    return effect;
}

class CardPlayTest : public ::testing::Test {
protected:
    void SetUp() override { build(openBoard()); }

    // Rebuilds everything over a new board.
    void build(std::unique_ptr<GameState> board) {
        // The activation executor holds raw pointers to the other two, so it goes first, and all
        // three go before the state they were built over is replaced.
        activation.reset();
        summon.reset();
        spells.reset();
        state = std::move(board);
        state->player1.name = "Alice";
        state->player2.name = "Bob";
        state->player1.currentFlow = 5;
        state->player1.maxFlow = 10;
        MatchContext& context = match.bind(*state);
        context.vfxController = &vfx;
        context.animationHelper = &animations;
        context.hooks.onRecalculateAuras = [this]() { ++auraPasses; };
        chain.onSummonObserver = [this](const auto& unit, const CardModelPtr&) { summoned.push_back(unit); };
        chain.onSpellObserver = [this](const CardModelPtr& spell, Player) { casts.push_back(spell); };
        spells = std::make_unique<SpellEffectExecutor>(context);
        summon = std::make_unique<SummonExecutor>(context);
        activation = std::make_unique<CardActivationExecutor>(context);
        activation->summonExecutor = summon.get();
        activation->spellEffectExecutor = spells.get();
        summon->onApplySocketPassiveModifiers = [this]() { ++socketPasses; };
        champion = place(
            *state, {"champ", Player::player1, {13, 1}, nullptr, UnitOptions{}.withCategory(UnitCategory::champion)});
        champion->currentHp = 10;
        refreshVision();
    }

    void refreshVision() {
        state->calculateVision(Player::player1);
        state->calculateVision(Player::player2);
    }

    // Returns the same pointer it put in the hand, so a test can play that very card. The player's
    // state is used unchecked, so the player must have one.
    CardModelPtr inHand(CardModelPtr card, Player player = Player::player1) {
        state->playerStateOrNull(player)->hand.push_back(card);
        return card;
    }

    UnitOnBoardPtr unitAt(const Position& cell) {
        const auto* unit = state->unitsByCell.get(cell);
        return unit ? *unit : nullptr;
    }

    PlayerState& alice() { return state->player1; }

    CardPlayVfx vfx;
    // Declared after vfx, whose address it takes. Members are destroyed in reverse order, so the
    // executors go before the state, the match and the recorder.
    GameAnimationHelper animations{&vfx};
    TestMatchContext match;
    ChainController& chain = match.chain;
    CardActivationManager& manager = match.activations;
    std::unique_ptr<GameState> state;
    std::unique_ptr<SpellEffectExecutor> spells;
    std::unique_ptr<SummonExecutor> summon;
    std::unique_ptr<CardActivationExecutor> activation;
    UnitOnBoardPtr champion;
    std::vector<UnitOnBoardPtr> summoned;
    std::vector<CardModelPtr> casts;
    int auraPasses = 0;
    int socketPasses = 0;
};

} // namespace zd::test
