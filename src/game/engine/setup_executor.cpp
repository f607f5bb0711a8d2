/*
 * Checks and carries out the opening placement of each side's champion and castle. A requested
 * placement passes a phase, a stage and a footprint check; a private helper then builds the unit,
 * offers it to the board and reports it through onUnitPlaced. In a networked match each side is
 * judged by its own stage, otherwise by the shared subPhase. The searches for valid cells answer
 * for gameState.currentPlayer, so code that places for another side sets that field for the search
 * and restores it afterwards.
 */
#include "game/engine/setup_executor.h"

#include "game/core/board/footprint.h"
#include "game/engine/match_context.h"
#include "game/game_state.h"

#include <algorithm>

namespace zd {

namespace {

// A missing card or missing stats count as one cell, and a width of 0 or less is raised to 1, so
// the size handed to the footprint code is at least 1.
int cardWidth(const CardModel* card) {
    return card && card->stats ? static_cast<int>(std::max<int64_t>(1, card->stats->width)) : 1;
}

int cardHeight(const CardModel* card) {
    return card && card->stats ? static_cast<int>(std::max<int64_t>(1, card->stats->height)) : 1;
}

std::string sideName(Player player) { return std::string(toString(player)); }

std::string boolText(bool value) { return value ? "true" : "false"; }

} // namespace

std::string_view toString(SetupSubPhase value) {
    switch (value) {
    case SetupSubPhase::briefing:
        return "briefing";
    case SetupSubPhase::placeChampion:
        return "placeChampion";
    case SetupSubPhase::placeCastle:
        return "placeCastle";
    case SetupSubPhase::complete:
        return "complete";
    }
    // Reached only by a value outside the enumerators.
    return "placeChampion";
}

SetupExecutor::SetupExecutor(MatchContext& context) : gameState(context.gameState), m_context(context) {}

// A given flag wins over aiPlayer for its own side: aiPlayer player2 with p1IsAI true and no
// p2IsAI flags both sides. The stages all return to placeChampion, so a briefing has to be entered
// after this call, not before it.
void SetupExecutor::configure(Player aiPlayer, bool debug, bool multiplayer, std::optional<bool> p1IsAI,
                              std::optional<bool> p2IsAI) {
    debugMode = debug;
    isMultiplayer = multiplayer;
    player1IsAI = p1IsAI.value_or(aiPlayer == Player::player1);
    player2IsAI = p2IsAI.value_or(aiPlayer == Player::player2);
    subPhase = SetupSubPhase::placeChampion;
    player1SubPhase = SetupSubPhase::placeChampion;
    player2SubPhase = SetupSubPhase::placeChampion;
}

// Only the shared stage changes. Outside a networked match this holds placements back, because
// placeChampionDuringSetup then reads subPhase and accepts nothing but placeChampion.
void SetupExecutor::enterBriefing() {
    subPhase = SetupSubPhase::briefing;
    if (onSetupSubPhaseChanged) {
        onSetupSubPhaseChanged(SetupSubPhase::briefing);
    }
}

// Acts only from the briefing, so a late or repeated call cannot throw a flow that has reached the
// castle back to the champion.
void SetupExecutor::beginChampionPlacement() {
    if (subPhase != SetupSubPhase::briefing) {
        return;
    }
    subPhase = SetupSubPhase::placeChampion;
    if (onSetupSubPhaseChanged) {
        onSetupSubPhaseChanged(SetupSubPhase::placeChampion);
    }
}

// The three fixed cells of a side lie in one column, from the board's edge inwards: for player 1
// the castle at row 14, the champion at 13 and the exit at 12; for player 2 rows 0, 1 and 2.
Position SetupExecutor::preferredChampionCell(Player player) {
    return player == Player::player2 ? Position(1, kCentreColumn) : Position(13, kCentreColumn);
}

Position SetupExecutor::preferredCastleCell(Player player) {
    return player == Player::player2 ? Position(0, kCentreColumn) : Position(14, kCentreColumn);
}

Position SetupExecutor::centreExitCell(Player player) {
    return player == Player::player2 ? Position(2, kCentreColumn) : Position(12, kCentreColumn);
}

// A single failing cell rejects the anchor. The exit counts only against a castle: for player 1, a
// castle whose footprint includes (12, 7) is refused, while a champion may stand there if the cell
// is otherwise valid.
bool SetupExecutor::footprintFits(const CardModel* card, const Position& anchor, Player player, bool castle) const {
    const int width = cardWidth(card);
    const int height = cardHeight(card);
    const auto cells =
        width <= 1 && height <= 1 ? std::vector<Position>{anchor} : computeFootprint(anchor, width, height);
    const Position exit = centreExitCell(player);
    return std::all_of(cells.begin(), cells.end(), [&](const Position& cell) {
        return gameState.isValidSetupPosition(cell, player) && !(castle && cell == exit);
    });
}

// Tries every board cell as the anchor and leaves the limits of the base to footprintFits. The
// result is empty when the card fits nowhere.
std::vector<Position> SetupExecutor::validPositionsFor(Player player, const CardModel* card, bool castle) const {
    std::vector<Position> result;
    const int size = gameState.boardSquareSize();
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            if (footprintFits(card, Position(row, col), player, castle)) {
                result.emplace_back(row, col);
            }
        }
    }
    return result;
}

std::vector<Position> SetupExecutor::getValidChampionPositions() const {
    const Player player = gameState.currentPlayer;
    const PlayerState* state = gameState.playerStateOrNull(player);
    // Without a player state or a champion card the null card is measured as one cell, so the list
    // is then that of a 1x1 unit.
    return validPositionsFor(player, state ? state->championCard.get() : nullptr, false);
}

std::vector<Position> SetupExecutor::getValidCastlePositions() const {
    const Player player = gameState.currentPlayer;
    const CardModelPtr castle = gameState.getCastleCardForPlayer(player);
    return validPositionsFor(player, castle.get(), true);
}

SetupSubPhase& SetupExecutor::sideSubPhase(Player player) {
    return player == Player::player1 ? player1SubPhase : player2SubPhase;
}

SetupSubPhase SetupExecutor::sideSubPhase(Player player) const {
    return player == Player::player1 ? player1SubPhase : player2SubPhase;
}

// Both sides flagged, or neither, gives none: no single side can then be called the local one.
std::optional<Player> SetupExecutor::localSide() const {
    if (player2IsAI && !player1IsAI) {
        return Player::player1;
    }
    if (player1IsAI && !player2IsAI) {
        return Player::player2;
    }
    return std::nullopt;
}

bool SetupExecutor::bothSidesComplete() const {
    return player1SubPhase == SetupSubPhase::complete && player2SubPhase == SetupSubPhase::complete;
}

// Without forPlayer the current player places and the shared subPhase moves on with it. With
// forPlayer only that side's own stage advances, so a remote peer's placement does not push the
// local flow from champion to castle; subPhase changes then only if the whole setup is complete.
std::optional<std::string> SetupExecutor::placeChampionDuringSetup(const Position& position,
                                                                   std::optional<Player> forPlayer) {
    if (gameState.phase != GamePhase::setup) {
        return "Not in setup phase";
    }
    const Player player = forPlayer.value_or(gameState.currentPlayer);
    // The two sides of a networked match place independently and in no fixed order, so one side's
    // progress must not decide what the other may do.
    const SetupSubPhase current = isMultiplayer ? sideSubPhase(player) : subPhase;
    if (current != SetupSubPhase::placeChampion) {
        return "Already placed Champion";
    }
    // The whole footprint must lie inside the base, whoever places it: a remote peer's
    // placement must not put part of a large champion outside its base.
    PlayerState* state = gameState.playerStateOrNull(player);
    if (!state || !state->championCard || !footprintFits(state->championCard.get(), position, player, false)) {
        return "Invalid position for Champion";
    }
    // The helper returns nothing, so an unchanged pointer is the sign that the board refused the
    // unit. Returning before any stage is written lets the side try again.
    const auto placedBefore = state->championUnit;
    _placeChampionForPlayer(player, position);
    if (state->championUnit == placedBefore) {
        return "Invalid position for Champion";
    }

    // Without castles the champion is the side's last placement, so its stage skips placeCastle.
    const SetupSubPhase next = gameState.noCastle ? SetupSubPhase::complete : SetupSubPhase::placeCastle;
    sideSubPhase(player) = next;
    if (!forPlayer) {
        subPhase = next;
        if (onSetupSubPhaseChanged) {
            onSetupSubPhaseChanged(next);
        }
    }
    gameState.messages.push_back(state->name + " placed Champion at " + position.toString());
    if (gameState.noCastle) {
        // Outside a networked match this one placement ends the setup. In a networked match,
        // whichever side finishes second ends it, as only then do both stages read complete.
        if (!isMultiplayer || bothSidesComplete()) {
            subPhase = SetupSubPhase::complete;
            if (onSetupComplete) {
                onSetupComplete();
            }
        } else if (!forPlayer) {
            gameState.messages.push_back("Waiting for opponent to place units...");
        }
    } else if (!forPlayer) {
        gameState.messages.push_back("Now place your Castle");
    }
    return std::nullopt;
}

std::optional<std::string> SetupExecutor::placeCastleDuringSetup(const Position& position,
                                                                 std::optional<Player> forPlayer) {
    if (gameState.phase != GamePhase::setup) {
        return "Not in setup phase";
    }
    const Player player = forPlayer.value_or(gameState.currentPlayer);
    const SetupSubPhase current = isMultiplayer ? sideSubPhase(player) : subPhase;
    if (current != SetupSubPhase::placeCastle) {
        return "Must place Champion first";
    }
    // getValidCastlePositions answers for the current player, so the placing side stands in for
    // the length of that one query. Restoring the field before the first return below keeps a
    // refusal from leaving the wrong side current.
    const Player remembered = gameState.currentPlayer;
    gameState.currentPlayer = player;
    const auto valid = getValidCastlePositions();
    gameState.currentPlayer = remembered;
    const std::string refusal =
        "Invalid position for Castle (must be in starting base, not occupied, and not blocking center exit)";
    // The list holds only anchors whose whole footprint fits, so finding the anchor there covers
    // every cell of a large castle too.
    if (std::find(valid.begin(), valid.end(), position) == valid.end()) {
        return refusal;
    }
    PlayerState* state = gameState.playerStateOrNull(player);
    if (!state) {
        return refusal;
    }
    // As with the champion, a pointer that does not change means the board refused the unit.
    const auto placedBefore = state->castleUnit;
    _placeCastleForPlayer(player, position);
    if (state->castleUnit == placedBefore) {
        return refusal;
    }
    sideSubPhase(player) = SetupSubPhase::complete;
    gameState.messages.push_back(state->name + " placed Castle at " + position.toString());
    // While the opponent is still placing, subPhase keeps its value and only the side's own stage
    // reads complete; isWaitingForRemoteSetup goes by that stage.
    if (!isMultiplayer || bothSidesComplete()) {
        subPhase = SetupSubPhase::complete;
        if (onSetupComplete) {
            onSetupComplete();
        }
    } else if (!forPlayer) {
        _log("[SetupExecutor] Local player setup done, waiting for opponent...");
        gameState.messages.push_back("Waiting for opponent to place units...");
    }
    return std::nullopt;
}

std::optional<std::string> SetupExecutor::placeKingDuringSetup() {
    return placeChampionDuringSetup(preferredChampionCell(Player::player1));
}

// Checks no footprint itself; that is the caller's part, and placeUnit has the last word.
// championUnit is written only once the board has accepted the unit, which
// placeChampionDuringSetup relies on to detect a refusal.
void SetupExecutor::_placeChampionForPlayer(Player player, const Position& position) {
    PlayerState* state = gameState.playerStateOrNull(player);
    if (!state || !state->championCard) {
        return;
    }
    auto unit = std::make_shared<UnitOnBoard>(state->championCard, sideName(player) + "_champion", player, position,
                                              UnitOptions{}.withCategory(UnitCategory::champion).withZIndex(15));
    if (!gameState.placeUnit(unit, position)) {
        _log("[SetupExecutor] Champion placement refused at " + position.toString() + " for " + sideName(player));
        return;
    }
    state->championUnit = unit;
    // The overrides belong to one side only. The equipment goes on before the starting values, so
    // those are capped by the maximums read after it.
    if (player == gameState.championOverridePlayer) {
        if (!gameState.championEquipmentStatMods.empty() || !gameState.championEquipmentAbilities.empty()) {
            unit->applyEquipmentMods(gameState.championEquipmentStatMods, gameState.championEquipmentAbilities);
        }
        // The upper bounds may fall below the lower ones (a champion whose maximum is 0):
        // the lower bound wins then.
        if (gameState.championStartHp) {
            // With a maximum of 30, a start of 50 gives 30 and a start of 0 gives 1, so the
            // champion never begins at zero health.
            unit->currentHp = std::max<int64_t>(1, std::min(*gameState.championStartHp, unit->maxHp()));
        }
        if (gameState.championStartMana) {
            // Mana may start at zero, so the floor is 0 here: with a maximum of 10, a start of 25
            // gives 10 and a start of -5 gives 0.
            unit->currentMana = std::max<int64_t>(0, std::min(*gameState.championStartMana, unit->maxMana()));
        }
    }
    if (onUnitPlaced) {
        onUnitPlaced(unit, state->championCard);
    }
}

// Follows the same contract as the champion's helper: castleUnit changes and onUnitPlaced fires
// only after the board has accepted the unit.
void SetupExecutor::_placeCastleForPlayer(Player player, const Position& position) {
    PlayerState* state = gameState.playerStateOrNull(player);
    if (!state) {
        return;
    }
    const CardModelPtr card = gameState.getCastleCardForPlayer(player);
    auto unit = std::make_shared<UnitOnBoard>(card, sideName(player) + "_castle", player, position,
                                              UnitOptions{}.withCategory(UnitCategory::building).withZIndex(10));
    if (!gameState.placeUnit(unit, position)) {
        _log("[SetupExecutor] Castle placement refused at " + position.toString() + " for " + sideName(player));
        return;
    }
    state->castleUnit = unit;
    if (onUnitPlaced) {
        onUnitPlaced(unit, card);
    }
}

// Sorts its own copy, so the caller's list keeps its order. Where (13, 6) and (12, 7) are equally
// far from the target, (12, 7) wins by its lower row. Distinct cells never compare equal, so the
// choice does not depend on the order of the input.
std::optional<Position> SetupExecutor::nearestTo(std::vector<Position> cells, const Position& target) {
    if (cells.empty()) {
        return std::nullopt;
    }
    std::stable_sort(cells.begin(), cells.end(), [&](const Position& a, const Position& b) {
        const int da = a.distanceTo(target);
        const int db = b.distanceTo(target);
        if (da != db) {
            return da < db;
        }
        if (a.row != b.row) {
            return a.row < b.row;
        }
        return a.col < b.col;
    });
    return cells.front();
}

void SetupExecutor::_autoPlaceForPlayer(Player player) {
    PlayerState* state = gameState.playerStateOrNull(player);
    if (!state) {
        return;
    }
    const CardModel* champion = state->championCard.get();
    const int width = cardWidth(champion);
    const int height = cardHeight(champion);
    _log("[SetupExecutor] Auto-placing for " + sideName(player) + ", champion size: " + std::to_string(width) + "x" +
         std::to_string(height));
    // Held across both placements, because both searches below read currentPlayer. An early return
    // added before the restore at the end would leave this side current.
    const Player remembered = gameState.currentPlayer;
    gameState.currentPlayer = player;

    const Position home = preferredChampionCell(player);
    Position championCell = home;
    // The direct check looks at one cell, so it is enough only for a 1x1 champion. A larger one
    // goes through the footprint search and takes the fitting anchor nearest home; if none fits,
    // home is tried and the board decides.
    if (!(width == 1 && height == 1 && gameState.isValidSetupPosition(home, player))) {
        championCell = nearestTo(getValidChampionPositions(), home).value_or(home);
    }
    _placeChampionForPlayer(player, championCell);
    gameState.messages.push_back(state->name + " placed Champion");
    _log("[SetupExecutor] AI placed Champion at " + championCell.toString() + " for " + sideName(player));

    const Position castleHome = preferredCastleCell(player);
    // Asked for only now, so that the search sees the board with the champion already on it.
    const auto castleCells = getValidCastlePositions();
    Position castleCell = castleHome;
    // Membership in the list stands for the whole footprint and the exit rule, so the castle needs
    // no separate 1x1 case.
    if (std::find(castleCells.begin(), castleCells.end(), castleHome) == castleCells.end()) {
        castleCell = nearestTo(castleCells, castleHome).value_or(castleHome);
    }
    _placeCastleForPlayer(player, castleCell);
    gameState.messages.push_back(state->name + " placed Castle");
    _log("[SetupExecutor] AI placed Castle at " + castleCell.toString() + " for " + sideName(player));

    gameState.currentPlayer = remembered;
}

void SetupExecutor::aiAutoPlaceSetup() {
    _log("[SetupExecutor] aiAutoPlaceSetup called, p1IsAI: " + boolText(player1IsAI) +
         ", p2IsAI: " + boolText(player2IsAI));
    if (player1IsAI) {
        _autoPlaceForPlayer(Player::player1);
    }
    if (player2IsAI) {
        _autoPlaceForPlayer(Player::player2);
    }
    // With two computers nobody is left to place, so the setup ends here. The stage hook runs
    // before the completion hook, so its listener sees the complete stage before the game starts.
    if (player1IsAI && player2IsAI) {
        _log("[SetupExecutor] Both players are AI, setup complete");
        subPhase = SetupSubPhase::complete;
        if (onSetupSubPhaseChanged) {
            onSetupSubPhaseChanged(SetupSubPhase::complete);
        }
        if (onSetupComplete) {
            onSetupComplete();
        }
        return;
    }
    // At most one side is flagged here; with neither flagged, player 1 is chosen. The current
    // player has to be the human, because a placement made without a side goes to the current
    // player.
    const Player human = player1IsAI ? Player::player2 : Player::player1;
    gameState.currentPlayer = human;
    _log("[SetupExecutor] Switched currentPlayer to " + sideName(human) + " for human setup");
}

// True from the moment the local side completes until the other does. It is false where no single
// local side exists, since there is then no one whose waiting could be meant.
bool SetupExecutor::isWaitingForRemoteSetup() const {
    if (!isMultiplayer) {
        return false;
    }
    const auto local = localSide();
    if (!local) {
        return false;
    }
    return sideSubPhase(*local) == SetupSubPhase::complete && !bothSidesComplete();
}

void SetupExecutor::_log(const std::string& text) const { m_context.hooks.log(text); }

} // namespace zd
