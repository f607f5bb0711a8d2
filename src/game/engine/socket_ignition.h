#pragma once

// The ignition of a face-up continuous socket card: an effect its owner may use once per turn on
// its own turn, in the main or the battle phase, paying the Flow it names (Battle Banner's
// "Rallying Cry: +2 ATK to a friendly unit until the end of the turn", for 1 Flow). One rule for
// every asker: the screen's buttons, their costs and refusals and the use itself read it.

#include "game/core/models/game_enums.h"
#include "models/card_model.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class EffectResolver;
class GameState;
class UnitOnBoard;

struct SocketIgnition {
    int64_t slot = 0;
    CardModelPtr card;
    // The card's ignition effect.
    CardEffect effect;
    // The buff's or effect's own name ("Rallying Cry"), else the card's.
    std::string name;
    // The Flow it costs.
    int64_t cost = 0;
    // Why it cannot be used now; none when it can.
    std::optional<std::string> refusal;
};

class SocketIgnitions {
public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;

    // The first ignition effect of a card: trigger "once_per_turn", "main_phase" or
    // "activated_ability".
    static const CardEffect* ignitionEffectOf(const CardModel& card);
    // Its Flow: the effect's pay_flow cost, else the socket's ignition cost, else 0.
    static int64_t ignitionCost(const CardModel& card, const CardEffect& effect);

    // The ignitions of the side's face-up continuous sockets, in slot order, each with the
    // refusal of its use now: "Not your turn", "Ignite in the Main or Battle Phase", "Already used
    // this turn", "Not enough Flow (need 1, have 0)", "No valid targets".
    static std::vector<SocketIgnition> ofSide(const GameState& state, Player side);
    static std::optional<SocketIgnition> inSlot(const GameState& state, Player side, int64_t slot);
    // The units the ignition may take: the spell rule of its target kind (never a wall or a
    // castle).
    static std::vector<UnitPtr> targets(const GameState& state, Player side, const SocketIgnition& ignition);

    // Checks, pays the Flow, marks the socket used for the turn and resolves the effect on the
    // target. Empty on success, else the refusal; nothing changes on a refusal.
    static std::optional<std::string> use(GameState& state, EffectResolver& resolver, Player side, int64_t slot,
                                          const UnitPtr& target);
};

} // namespace zd
