/*
 * Test base that builds a chain link by hand, resolves it and lets a test look at the result, the
 * log and the board. A test places units with unit, describes the link in a LinkSetup and passes
 * it to run, which turns it into a ChainLink and hands it to the resolver together with the
 * fixture's state. The state and the kept log lines last for one test, so several runs within a
 * test build on each other.
 */
#pragma once

// A match on an open board with a resolver whose log lines are kept, and short ways to build the
// links its handlers read.

#include "game/chain/effect_resolver.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "game/test_board.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd::test {

class ResolverFixture : public ::testing::Test {
protected:
    void SetUp() override {
        state = openBoard();
        resolver.onLog = [this](const std::string& line) { lines.push_back(line); };
    }

    // A unit of 10 hit points (or hp) on the cell; mutate changes its card before it is built.
    UnitOnBoardPtr unit(const std::string& id, Position cell, std::optional<Player> owner = Player::player1,
                        int64_t hp = 10, std::function<void(CardModel&)> mutate = nullptr, UnitOptions options = {}) {
        auto built = place(*state, UnitSetup{id, owner, cell,
                                             [hp, mutate](CardModel& card) {
                                                 // Drops the last five characters of the card id, so
                                                 // an id of wolf_card gives the name wolf.
                                                 card.name = card.id.substr(0, card.id.size() - 5);
                                                 card.stats->hp = hp;
                                                 // Runs after the name and hit points are set, so
                                                 // mutate can replace both.
                                                 if (mutate) {
                                                     mutate(card);
                                                 }
                                             },
                                             options});
        // Set last, whatever mutate did: with hp 10 and a mutate that raises stats->hp to 20, the
        // unit starts at 10.
        built->currentHp = hp;
        return built;
    }

    struct LinkSetup {
        std::string action;
        std::optional<Json> value = std::nullopt;
        UnitOnBoardPtr source = nullptr;
        UnitOnBoardPtr target = nullptr;
        Player player = Player::player1;
        std::optional<ContextMap> context = std::nullopt;
        CardModelPtr card = nullptr;
        std::optional<Position> position = std::nullopt;
        bool overheal = false;
        std::string name = "Test Effect";
    };

    // The player becomes both the owner of the effect and the player of the link. The context goes
    // on the link, not on the effect, and an action of heal gives the id test_card_on_summon_heal.
    static ChainLink makeLink(const LinkSetup& spec) {
        auto effect = std::make_shared<ActivatableEffect>();
        effect->id = "test_card_on_summon_" + spec.action;
        effect->name = spec.name;
        effect->action = spec.action;
        effect->value = spec.value;
        effect->sourceUnit = spec.source;
        effect->card = spec.card;
        effect->position = spec.position;
        effect->owner = spec.player;
        effect->overheal = spec.overheal;
        ChainLink link;
        link.effect = effect;
        link.player = spec.player;
        link.targetUnit = spec.target;
        link.contextData = spec.context;
        return link;
    }

    EffectResolutionResult run(const LinkSetup& spec) { return resolver.resolve(makeLink(spec), *state); }

    // Matches a whole line, not a part of one.
    bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    bool onBoard(const UnitOnBoardPtr& unit) const { return state->unitsById.contains(unit->instanceId); }

    // Gives nullptr both for a missing key and for a value of another type, so T has to be the
    // exact type stored.
    template <typename T> static const T* data(const EffectResolutionResult& result, std::string_view key) {
        const ContextValue* value = result.dataValue(key);
        return value ? std::get_if<T>(value) : nullptr;
    }

    static CardModelPtr namedCard(const std::string& id, const std::string& type = "spell", int64_t cost = 1) {
        // The qualifier is needed: an unqualified call would find this member and recurse without
        // end.
        auto card = test::namedCard(id, type);
        card->cost = cost;
        return card;
    }

    // A card whose own damage effect names the damage type.
    static CardModelPtr typedCard(const std::string& type) {
        // Works on a copy of the card, to which the effect can be added.
        auto card = std::make_shared<CardModel>(*namedCard("flame_lance"));
        CardEffect damage;
        damage.trigger = "on_play";
        damage.effect = "deal_damage";
        damage.value = Json{{"amount", 2}, {"damage_type", type}};
        card->effects.push_back(damage);
        return card;
    }
    static UnitOptions building() { return UnitOptions{}.withCategory(UnitCategory::building); }
    static UnitOptions champion() { return UnitOptions{}.withCategory(UnitCategory::champion); }
    // Made to be passed as mutate to unit. It appends, so effects the card already has stay.
    static std::function<void(CardModel&)> immune() {
        return [](CardModel& card) {
            CardEffect passive;
            passive.trigger = "passive";
            passive.effect = "damage_immune";
            card.effects.push_back(passive);
        };
    }

    std::unique_ptr<GameState> state;
    EffectResolver resolver;
    std::vector<std::string> lines;
};

} // namespace zd::test
