#pragma once

// What a unit's ability is for and how much using it is worth now, for the computer's battle
// turns (battle abilities) and main phases (activated abilities). The purpose is an intent text,
// from the effect's "ai_hint" or inferred from its key; a score of 0 or below means the ability
// is not used, and -1 marks one that cannot or should not be used. Static and pure.

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "models/card_effect.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class AIGoalManager;
class GameState;
class UnitOnBoard;
struct ActivatedAbility;
struct AIPersonality;

class AIEffectEvaluator {
public:
    // The "ai_hint" "intent" text, else by the effect key: "heal", "damage", "debuff", "buff",
    // "summon", "resource", "control", "stealth", "detection" or "utility".
    static std::string inferIntent(const CardEffect& effect);

    // A battle ability's worth against the targets and token placements it can reach now; -1
    // when its cost cannot be paid. A null personality stands for the built-in default.
    static double scoreBattleAbility(const std::vector<std::shared_ptr<UnitOnBoard>>& targets, Player player,
                                     const CardEffect& effect, const AIGoalManager& goals,
                                     const AIPersonality* personality, const std::vector<Position>& placements,
                                     const GameState& state, const UnitOnBoard& unit);

    // An activated ability's worth in the main phase; -1 when its cost cannot be paid or its
    // hint says never.
    static double scoreActivatedAbility(const ActivatedAbility& ability, Player player, const CardEffect& effect,
                                        const AIGoalManager& goals, const AIPersonality* personality,
                                        const GameState& state, const UnitOnBoard& unit);

private:
    // Every cost of the effect can be paid now by the player's side and the unit.
    static bool _canAffordAbilityCost(const UnitOnBoard& unit, const CardEffect& effect, const GameState& state,
                                      Player player);
    static double _scoreHealAbility(const CardEffect& effect, const std::vector<std::shared_ptr<UnitOnBoard>>& targets,
                                    Player player, std::optional<double> priorityHint);
    static double _scoreDamageAbility(const std::vector<std::shared_ptr<UnitOnBoard>>& targets,
                                      const AIPersonality& personality);
    static double _scoreDebuffAbility(const CardEffect& effect,
                                      const std::vector<std::shared_ptr<UnitOnBoard>>& targets, const GameState& state,
                                      Player player);
    // The "name" of the effect's value when that value is a map.
    static std::optional<std::string> _getDebuffName(const CardEffect& effect);
    static double _scoreSummonAbility(const std::vector<Position>& placements, const GameState& state, Player player);
    static double _scoreBuffAbility(const std::vector<std::shared_ptr<UnitOnBoard>>& targets);
    static double _scoreStealthAbility(const UnitOnBoard& unit, const GameState& state, Player player,
                                       const AIPersonality& personality, const AIGoalManager& goals);
};

} // namespace zd
