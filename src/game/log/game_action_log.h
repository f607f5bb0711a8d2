#pragma once

#include "game/core/models/game_enums.h"
#include "game/log/game_action.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {

// The named arguments of a log entry.
struct GameActionOptions {
    CardModelPtr card;
    std::optional<std::vector<CardModelPtr>> cards;
    std::optional<std::string> details;
    bool isPlayer1 = true;

    GameActionOptions& withCard(CardModelPtr value) {
        card = std::move(value);
        return *this;
    }
    GameActionOptions& withCards(std::vector<CardModelPtr> value) {
        cards = std::move(value);
        return *this;
    }
    GameActionOptions& withDetails(std::optional<std::string> value) {
        details = std::move(value);
        return *this;
    }
    GameActionOptions& withIsPlayer1(bool value) {
        isPlayer1 = value;
        return *this;
    }
};

// The player-facing history of one match, shown in the match screen's log panel. Texts are
// written from the point of view of the viewing side ("You"/"Enemy"), or neutrally ("P1"/"P2")
// without one; when both player names are known they are used instead. Every new entry emits
// changed(), synchronously and after the entry is in the list.
class ActionResultMessage;
class GameState;
class UnitOnBoard;

// The cell text ("(r, c)", as the tile panel names the cell) of the unit for an entry of the state's action log, or
// none when the log's viewing side does not make the unit out (GameState::isUnitSeenBy): an entry about another side's
// unit never tells where a fogged or concealed unit stands.
std::optional<std::string> cellTextForLog(const GameState& state, const UnitOnBoard& unit);

// Whether a line about another side's action may name the card it plays (its "card_id") to the
// viewer: never a card put face down (a socket card not turned face up, a trap), nor a summon
// onto a cell or an item onto a unit the viewer does not make out (GameState's rule, asked
// before the action is applied); every other played card is shown to both sides. An action of
// the viewer's own side always. Without a match only what needs none is named.
bool actionCardSeenBy(const GameState* state, const ActionResultMessage& result, Player viewer);

class GameActionLog : public QObject {
    Q_OBJECT

public:
    explicit GameActionLog(QObject* parent = nullptr);

    // A copy of all entries, oldest first; entries written later do not appear in it.
    std::vector<GameAction> actions() const { return _actions; }
    // The number of entries, and one entry by its index, oldest first: a reader that follows the
    // log takes only what is new instead of copying the whole history at each entry.
    std::size_t actionCount() const { return _actions.size(); }
    const GameAction& actionAt(std::size_t index) const { return _actions.at(index); }

    int64_t cycle() const { return _cycle; }
    void setCycle(int64_t cycle) { _cycle = cycle; }

    std::optional<Player> viewingPlayer() const { return _viewingPlayer; }
    void setViewingPlayer(std::optional<Player> player) { _viewingPlayer = player; }

    const std::optional<std::string>& player1Name() const { return _player1Name; }
    const std::optional<std::string>& player2Name() const { return _player2Name; }
    void setPlayer1Name(std::optional<std::string> name) { _player1Name = std::move(name); }
    void setPlayer2Name(std::optional<std::string> name) { _player2Name = std::move(name); }

    // Appends one entry and notifies the listeners; every other entry operation ends here.
    void log(ActionCategory category, std::string message, GameActionOptions options = {});

    // Without a position text (the viewing side does not make the unit out) the entry names no
    // cell.
    void logSummon(const std::string& cardName, const std::optional<std::string>& positionText, bool isPlayer1,
                   CardModelPtr card);
    void logSpell(const std::string& cardName, const std::optional<std::string>& targetText, bool isPlayer1,
                  CardModelPtr card);
    // The details name both cells, or none when either is missing (a cell the viewing side did
    // not see the unit on).
    void logMovement(const std::string& unitName, const std::optional<std::string>& fromText,
                     const std::optional<std::string>& toText, bool isPlayer1, CardModelPtr card);
    void logAttack(const std::string& attackerName, const std::string& targetName, bool isPlayer1, CardModelPtr card);
    void logDeath(const std::string& unitName, bool isPlayer1, CardModelPtr card);
    void logEffect(const std::string& message, bool isPlayer1, CardModelPtr card);
    void logFlowChange(int64_t amount, bool isPlayer1, CardModelPtr card = nullptr);
    void logVictory(const std::string& winnerName, const std::string& details);
    // A card put into a socket slot (face down unless revealed) or activated from one. A
    // face-down card the reader may not see is logged without its name or card.
    void logSocket(const std::string& cardName, bool activated, bool isPlayer1, CardModelPtr card);
    // A face-down socket that answered an event but stayed down for want of Flow ("Parry Sigil did
    // not fire: insufficient Flow", details "Costs 2 Flow, you had 0"). Written only for a reader
    // who may see the card (as logSocket decides); for anyone else nothing happened.
    void logSocketSkipped(const std::string& cardName, int64_t cost, int64_t flow, bool isPlayer1, CardModelPtr card);

    // The name the texts give the acting side of an entry.
    std::string actorText(bool isPlayer1) const;

signals:
    void changed();

private:
    bool isViewingSide(bool isPlayer1) const;
    // Whether the reader may see a face-down card of that side.
    bool seesFaceDownCardOf(bool isPlayer1) const;

    std::vector<GameAction> _actions;
    int64_t _cycle = 1;
    std::optional<Player> _viewingPlayer;
    std::optional<std::string> _player1Name;
    std::optional<std::string> _player2Name;
};

} // namespace zd
