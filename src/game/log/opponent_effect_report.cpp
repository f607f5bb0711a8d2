/*
 * Finds what an effect cost the viewing player by comparing that side before and after it.
 * before() copies the hand, the resources and the values of each unit; the effect is then applied
 * to the same state, and logChanges() writes the differences through the log's logEffect(). An
 * empty m_viewer marks a report with nothing to tell and makes logChanges() return at once.
 */
#include "game/log/opponent_effect_report.h"

#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "platform/number_format.h"

#include <algorithm>

namespace zd {

namespace {

bool listed(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

OpponentEffectReport OpponentEffectReport::before(const GameState& state, std::optional<Player> effectOwner) {
    OpponentEffectReport report;
    const GameActionLog* log = state.structuredLog.data();
    // An effect without a known owner is left unreported too, since it cannot be put down to the
    // other side.
    if (log == nullptr || !log->viewingPlayer() || !effectOwner || *effectOwner == *log->viewingPlayer()) {
        return report;
    }
    const PlayerState* side = state.playerStateOrNull(log->viewingPlayer());
    if (side == nullptr) {
        return report;
    }
    report.m_viewer = log->viewingPlayer();
    report.m_hand = side->hand;
    report.m_discardCount = side->discardPile.size();
    report.m_flow = side->currentFlow;
    report.m_gold = side->gold;
    for (const UnitOnBoardPtr& unit : state.getPlayerUnits(report.m_viewer)) {
        // The shared pointer keeps a unit readable even after it leaves the board. Health, debuff
        // ids and statuses are copied because the unit itself will show the values after the
        // effect.
        UnitBefore entry{unit, unit->currentHp, {}, unit->statusEffects};
        for (const auto& debuff : unit->debuffs) {
            entry.debuffIds.push_back(debuff.id);
        }
        report.m_units.push_back(std::move(entry));
    }
    return report;
}

void OpponentEffectReport::logChanges(GameState& state) const {
    GameActionLog* log = state.structuredLog.data();
    const PlayerState* side = m_viewer ? state.playerStateOrNull(m_viewer) : nullptr;
    // The log must still have the viewer of the snapshot; otherwise the entries would address
    // someone else as "you".
    if (log == nullptr || side == nullptr || log->viewingPlayer() != m_viewer) {
        return;
    }
    const bool isPlayer1 = *m_viewer == Player::player1;
    const auto tell = [&](const std::string& text, const CardModelPtr& card) { log->logEffect(text, isPlayer1, card); };

    // The hand: each card gone from it, in hand order; the discard pile tells a discard from a
    // card taken some other way.
    std::vector<CardModelPtr> remaining = side->hand;
    std::vector<CardModelPtr> newlyDiscarded;
    // Cards past the old pile size count as newly discarded: with 5 before and 7 now, indices 5
    // and 6. If the pile shrank, the minimum starts the loop at its end and nothing is collected.
    for (std::size_t i = std::min(m_discardCount, side->discardPile.size()); i < side->discardPile.size(); ++i) {
        newlyDiscarded.push_back(side->discardPile[i]);
    }
    for (const CardModelPtr& card : m_hand) {
        if (auto kept = std::find(remaining.begin(), remaining.end(), card); kept != remaining.end()) {
            // Each match is used up, so duplicates are paired one to one: two equal cards before
            // and one now leave exactly one to report.
            remaining.erase(kept);
            continue;
        }
        if (auto discarded = std::find(newlyDiscarded.begin(), newlyDiscarded.end(), card);
            discarded != newlyDiscarded.end()) {
            newlyDiscarded.erase(discarded);
            tell("You discarded " + card->name, card);
        } else {
            tell(card->name + " left your hand", card);
        }
    }

    // Only the net loss is told: 5 Flow before and 3 now gives "You lost 2 Flow", while a gain
    // writes nothing. Gold and unit health are compared in the same way.
    if (side->currentFlow < m_flow) {
        tell("You lost " + formatNumber(m_flow - side->currentFlow) + " Flow", nullptr);
    }
    if (side->gold < m_gold) {
        tell("You lost " + formatNumber(m_gold - side->gold) + " gold", nullptr);
    }

    for (const UnitBefore& was : m_units) {
        const UnitOnBoard& unit = *was.unit;
        // A unit that fell has its own entry.
        if (unit.hasLeftBoard || unit.currentHp < 1) {
            continue;
        }
        const std::string name = "Your " + unit.card->name;
        if (unit.currentHp < was.hp) {
            tell(name + " took " + formatNumber(was.hp - unit.currentHp) + " damage", unit.card);
        }
        for (const auto& debuff : unit.debuffs) {
            // Debuffs are matched by id, so one that was already there is not told again even if
            // its other values changed.
            if (!listed(was.debuffIds, debuff.id)) {
                tell(name + ": " + debuff.name, unit.card);
            }
        }
        for (const std::string& status : unit.statusEffects) {
            if (!listed(was.statuses, status)) {
                tell(name + " is " + status, unit.card);
            }
        }
    }
}

} // namespace zd
