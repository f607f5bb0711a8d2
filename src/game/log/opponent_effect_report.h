#pragma once

// What an effect of the other side did to the viewer's own cards and units, told in the match
// log from the viewer's point of view ("You discarded River Priestess"). The resolver takes a
// snapshot of the viewer's side before the effect and reports the difference after it. Only the
// viewer's own things are named, so nothing is told that the viewer could not see.

#include "game/core/models/game_enums.h"
#include "models/card_model.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameState;
class UnitOnBoard;

class OpponentEffectReport {
public:
    // The viewer's side as it stands before an effect of the other side; nothing is taken (and
    // nothing later reported) when the state has no match log with a viewing side, or when the
    // effect is the viewer's own.
    static OpponentEffectReport before(const GameState& state, std::optional<Player> effectOwner);

    // Writes one entry per change to the match log: a card discarded from the hand or otherwise
    // taken from it, Flow or gold lost, damage taken by a unit that is still on the board, and a
    // debuff or status a unit gained.
    void logChanges(GameState& state) const;

    bool isActive() const { return m_viewer.has_value(); }

private:
    struct UnitBefore {
        std::shared_ptr<UnitOnBoard> unit;
        int64_t hp = 0;
        std::vector<std::string> debuffIds;
        std::vector<std::string> statuses;
    };

    std::optional<Player> m_viewer;
    std::vector<CardModelPtr> m_hand;
    std::size_t m_discardCount = 0;
    int64_t m_flow = 0;
    int64_t m_gold = 0;
    std::vector<UnitBefore> m_units;
};

} // namespace zd
