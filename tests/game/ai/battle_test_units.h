#pragma once

// Fighters on a test board for the computer's battle-turn tests: a unit with the stats, kind
// and computer tags a case needs, and a personality changed from the built-in default.

#include "../test_board.h"
#include "game/ai/ai_decision_logger.h"
#include "game/ai/ai_personality.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd::test {

struct FighterSpec {
    // In field order; every argument after the cell may be left out.
    FighterSpec(std::string id, std::optional<Player> owner, Position at, int64_t atk = 0, int64_t def = 0,
                int64_t hp = 10, std::optional<int64_t> currentHp = std::nullopt,
                UnitCategory category = UnitCategory::unit, std::string role = "attacker",
                std::string movement = "aggressive", int64_t threat = 1, int64_t move = 2, int64_t range = 1,
                std::function<void(CardModel&)> card = nullptr)
        : id(std::move(id)), owner(owner), at(at), atk(atk), def(def), hp(hp), currentHp(currentHp), category(category),
          role(std::move(role)), movement(std::move(movement)), threat(threat), move(move), range(range),
          card(std::move(card)) {}

    std::string id;
    std::optional<Player> owner = Player::player1;
    Position at;
    int64_t atk = 0;
    int64_t def = 0;
    // The card's hit points, and the current ones when currentHp is not given.
    int64_t hp = 10;
    std::optional<int64_t> currentHp;
    UnitCategory category = UnitCategory::unit;
    std::string role = "attacker";
    std::string movement = "aggressive";
    int64_t threat = 1;
    int64_t move = 2;
    int64_t range = 1;
    std::function<void(CardModel&)> card = nullptr;
};

// The unit placed on the board with its card named after its id and its tags set, so that no
// inferred role or threat level changes a case.
inline UnitOnBoardPtr fighter(GameState& state, const FighterSpec& spec) {
    UnitOptions options;
    options.category = spec.category;
    auto unit = place(state, UnitSetup{spec.id, spec.owner, spec.at,
                                       [&spec](CardModel& card) {
                                           card.name = spec.id;
                                           card.stats->hp = spec.hp;
                                           card.stats->atk = spec.atk;
                                           card.stats->def = spec.def;
                                           card.stats->move = spec.move;
                                           card.stats->attackRange = spec.range;
                                           card.ai_tags = AITags{};
                                           card.ai_tags->role = spec.role;
                                           card.ai_tags->movement = spec.movement;
                                           card.ai_tags->threat_level = spec.threat;
                                           if (spec.card) {
                                               spec.card(card);
                                           }
                                       },
                                       options});
    unit->atk = spec.atk;
    unit->def = spec.def;
    unit->move = spec.move;
    unit->attackRange = spec.range;
    unit->currentHp = spec.currentHp.value_or(spec.hp);
    return unit;
}

// The unit strikes with every listed damage type at the given ATK, within its card's attack range.
inline void giveManifests(UnitOnBoard& unit, const std::vector<std::pair<std::string, int64_t>>& manifests) {
    auto card = std::make_shared<CardModel>(*unit.card);
    card->stats->basicAttackManifests.clear();
    for (const auto& [name, atk] : manifests) {
        card->stats->basicAttackManifests.push_back(name);
    }
    unit.card = card;
    unit.basicAttackManifests = card->stats->basicAttackManifests;
    for (const auto& [name, atk] : manifests) {
        unit.setManifestAtk(name, atk);
    }
}

inline AIPersonalityPtr shapedPersonality(const std::function<void(AIPersonality&)>& change = nullptr) {
    AIPersonality personality = AIPersonality::defaultPersonality();
    if (change) {
        change(personality);
    }
    return std::make_shared<const AIPersonality>(std::move(personality));
}

// The named terms of a breakdown, by name.
inline std::map<std::string, double> termsOf(const ScoreTerms& terms) {
    return std::map<std::string, double>(terms.begin(), terms.end());
}

} // namespace zd::test
