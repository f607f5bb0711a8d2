/*
 * Words match events for one reader and keeps them as an ordered list of entries. Each logging
 * method composes a message and perhaps details, then passes them to log(), which tidies cell
 * texts, appends the entry and emits changed(). Wording and secrecy depend on the viewing side and
 * player names held at that moment, so these must be set before the entries they should affect;
 * stored entries are not reworded. The two free functions serve callers that prepare an entry
 * about another side: one withholds a cell, the other tells whether a card may be named.
 */
#include "game/log/game_action_log.h"

#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "game/network/remote_player_actions.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

namespace zd {

namespace {

// A cell as the person reads it on the screen, the way the tile panel names it: "(12, 6)".
std::string cellTextOf(const Position& cell) {
    return "(" + std::to_string(cell.row) + ", " + std::to_string(cell.col) + ")";
}

// A text of the rules ("... at Position(12, 6)") with its cells written as the person reads them.
std::string withReadableCells(std::string text) {
    static const std::string raw = "Position(";
    // Erasing all but the bracket leaves "(" at the found index, where the next search resumes. In
    // "at Position(12, 6)" the match is at 3 and 8 characters go, giving "at (12, 6)".
    for (std::size_t at = text.find(raw); at != std::string::npos; at = text.find(raw, at)) {
        text.erase(at, raw.size() - 1);
    }
    return text;
}

} // namespace

std::optional<std::string> cellTextForLog(const GameState& state, const UnitOnBoard& unit) {
    const GameActionLog* log = state.structuredLog.data();
    // Without a log there is no reader to hide the cell from, so the position is given unchecked.
    if (log != nullptr && !state.isUnitSeenBy(unit, log->viewingPlayer())) {
        return std::nullopt;
    }
    return cellTextOf(unit.position);
}

bool actionCardSeenBy(const GameState* state, const ActionResultMessage& result, Player viewer) {
    const std::string& kind = result.action();
    // The message numbers sides one higher than the enum does, so an enum value of 0 matches
    // player 1 in the message.
    if (result.player() == static_cast<int64_t>(viewer) + 1) {
        return true;
    }
    if (kind == "socket") {
        // A message that does not say whether the card is face up counts as face down.
        return result.faceUp().value_or(false);
    }
    if (kind == "place_trap") {
        return false;
    }
    if (kind == "summon") {
        const std::optional<Position> cell = remoteCell(result.position());
        // The cell is asked about, not a unit, because the summoned unit is not yet on the board.
        // A missing match or an unusable position hides the card.
        return state != nullptr && cell && state->isCellEventSeenBy(*cell, nullptr, viewer);
    }
    if (kind == "equip_item") {
        // A missing unit id, a missing match, an unknown id and an empty pointer all end in the
        // card being hidden.
        const UnitOnBoardPtr* unit = result.unitId() && state ? state->unitsById.get(*result.unitId()) : nullptr;
        return unit != nullptr && *unit && state->isUnitSeenBy(**unit, viewer);
    }
    return true;
}

GameActionLog::GameActionLog(QObject* parent) : QObject(parent) {}

void GameActionLog::log(ActionCategory category, std::string message, GameActionOptions options) {
    // Lines taken from the rules' messages name cells as the person reads them too.
    if (options.details) {
        options.details = withReadableCells(std::move(*options.details));
    }
    // Appending may move the stored entries, so a reference taken from actionAt() must not be kept
    // across a later entry.
    _actions.push_back(GameAction{category, withReadableCells(std::move(message)), std::move(options.details),
                                  options.isPlayer1, std::move(options.card), std::move(options.cards)});
    emit changed();
}

// Without a viewing side this is false for both players, so callers have to treat the neutral case
// themselves.
bool GameActionLog::isViewingSide(bool isPlayer1) const {
    if (!_viewingPlayer) {
        return false;
    }
    return (isPlayer1 && *_viewingPlayer == Player::player1) || (!isPlayer1 && *_viewingPlayer == Player::player2);
}

std::string GameActionLog::actorText(bool isPlayer1) const {
    // Names are used only as a pair. With just one known, both sides fall back to "You"/"Enemy" or
    // "P1"/"P2", so the two styles never mix within the log's actor texts at one time.
    if (_player1Name && _player2Name) {
        return isPlayer1 ? *_player1Name : *_player2Name;
    }
    if (!_viewingPlayer) {
        return isPlayer1 ? "P1" : "P2";
    }
    return isViewingSide(isPlayer1) ? "You" : "Enemy";
}

void GameActionLog::logSummon(const std::string& cardName, const std::optional<std::string>& positionText,
                              bool isPlayer1, CardModelPtr card) {
    std::optional<std::string> details;
    if (positionText) {
        details = "at " + *positionText;
    }
    log(ActionCategory::summon, actorText(isPlayer1) + " summoned " + cardName,
        GameActionOptions().withCard(std::move(card)).withDetails(std::move(details)).withIsPlayer1(isPlayer1));
}

void GameActionLog::logSpell(const std::string& cardName, const std::optional<std::string>& targetText, bool isPlayer1,
                             CardModelPtr card) {
    std::optional<std::string> details;
    if (targetText) {
        details = "on " + *targetText;
    }
    log(ActionCategory::spell, actorText(isPlayer1) + " cast " + cardName,
        GameActionOptions().withCard(std::move(card)).withDetails(std::move(details)).withIsPlayer1(isPlayer1));
}

void GameActionLog::logMovement(const std::string& unitName, const std::optional<std::string>& fromText,
                                const std::optional<std::string>& toText, bool isPlayer1, CardModelPtr card) {
    std::optional<std::string> details;
    if (fromText && toText) {
        details = *fromText + " → " + *toText;
    }
    // The text names the unit and not its side; the side reaches the entry only through isPlayer1.
    // Attacks and deaths are written the same way.
    log(ActionCategory::movement, unitName + " moved",
        GameActionOptions().withCard(std::move(card)).withDetails(std::move(details)).withIsPlayer1(isPlayer1));
}

void GameActionLog::logAttack(const std::string& attackerName, const std::string& targetName, bool isPlayer1,
                              CardModelPtr card) {
    log(ActionCategory::attack, attackerName + " attacks " + targetName,
        GameActionOptions().withCard(std::move(card)).withIsPlayer1(isPlayer1));
}

void GameActionLog::logDeath(const std::string& unitName, bool isPlayer1, CardModelPtr card) {
    log(ActionCategory::death, unitName + " was destroyed",
        GameActionOptions().withCard(std::move(card)).withIsPlayer1(isPlayer1));
}

void GameActionLog::logEffect(const std::string& message, bool isPlayer1, CardModelPtr card) {
    log(ActionCategory::effect, message, GameActionOptions().withCard(std::move(card)).withIsPlayer1(isPlayer1));
}

void GameActionLog::logFlowChange(int64_t amount, bool isPlayer1, CardModelPtr card) {
    log(ActionCategory::flow, actorText(isPlayer1) + " gained " + formatNumber(amount) + " Flow",
        GameActionOptions().withCard(std::move(card)).withIsPlayer1(isPlayer1));
}

void GameActionLog::logVictory(const std::string& winnerName, const std::string& details) {
    log(ActionCategory::victory, winnerName + " wins!", GameActionOptions().withDetails(details));
}

bool GameActionLog::seesFaceDownCardOf(bool isPlayer1) const {
    // With no viewing side the reader is treated as sitting on player1's side: player1's face-down
    // cards are named, player2's are not.
    return (!_viewingPlayer && isPlayer1) || isViewingSide(isPlayer1);
}

void GameActionLog::logSocketSkipped(const std::string& cardName, int64_t cost, int64_t flow, bool isPlayer1,
                                     CardModelPtr card) {
    if (!seesFaceDownCardOf(isPlayer1)) {
        return;
    }
    const std::string actor = actorText(isPlayer1);
    // The actor stands in mid-sentence here, so "You" becomes "you"; "P1" or a player's name is
    // kept as it is.
    const std::string holder = actor == "You" ? std::string("you") : actor;
    log(ActionCategory::socket, cardName + " did not fire: insufficient Flow",
        GameActionOptions()
            .withCard(std::move(card))
            .withDetails("Costs " + formatNumber(cost) + " Flow, " + holder + " had " + formatNumber(flow))
            .withIsPlayer1(isPlayer1));
}

void GameActionLog::logSocket(const std::string& cardName, bool activated, bool isPlayer1, CardModelPtr card) {
    const std::string actor = actorText(isPlayer1);
    const bool visible = seesFaceDownCardOf(isPlayer1);
    // Activation names the card to both sides, so it is tested before visibility.
    if (activated) {
        log(ActionCategory::socket, actor + " activated " + cardName,
            GameActionOptions().withCard(std::move(card)).withIsPlayer1(isPlayer1));
    } else if (visible) {
        log(ActionCategory::socket, actor + " set " + cardName + " face-down",
            GameActionOptions().withCard(std::move(card)).withIsPlayer1(isPlayer1));
    } else {
        // The card pointer is left out as well as the name, since an entry's card is shown as a
        // thumbnail and would give it away.
        log(ActionCategory::socket, actor + " set a card face-down", GameActionOptions().withIsPlayer1(isPlayer1));
    }
}

} // namespace zd
