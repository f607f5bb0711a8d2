#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "models/card_model.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameState;
class MatchContext;
class UnitOnBoard;

// The stage of one side's setup.
enum class SetupSubPhase { briefing, placeChampion, placeCastle, complete };

std::string_view toString(SetupSubPhase value);

// Runs the setup phase of one match: each side puts its champion and then its castle inside
// its own starting base. Placements come from the local player (no side given), the remote
// peer (its side given) or the computer (aiAutoPlaceSetup). Once every side is done the
// setup-complete hook starts the game.
//
// Every refusal returns its text and changes nothing.
class SetupExecutor {
public:
    // Logs through the context's hooks.
    explicit SetupExecutor(MatchContext& context);
    SetupExecutor(const SetupExecutor&) = delete;
    SetupExecutor& operator=(const SetupExecutor&) = delete;

    // The context's.
    GameState& gameState;
    // The sub-phase of the local setup flow.
    SetupSubPhase subPhase = SetupSubPhase::placeChampion;
    // Stored only.
    bool debugMode = false;
    // The side is not placed by a local player (a computer, or the remote side of a networked
    // match).
    bool player1IsAI = false;
    bool player2IsAI = true;
    SetupSubPhase player1SubPhase = SetupSubPhase::placeChampion;
    SetupSubPhase player2SubPhase = SetupSubPhase::placeChampion;
    bool isMultiplayer = false;

    // Called once, when every side has placed.
    std::function<void()> onSetupComplete;
    std::function<void(SetupSubPhase)> onSetupSubPhaseChanged;
    std::function<void(const std::shared_ptr<UnitOnBoard>&, const CardModelPtr&)> onUnitPlaced;

    // Without values the computer flags follow aiPlayer.
    void configure(Player aiPlayer, bool debugMode, bool isMultiplayer, std::optional<bool> player1IsAI = std::nullopt,
                   std::optional<bool> player2IsAI = std::nullopt);
    void enterBriefing();
    void beginChampionPlacement();

    // Anchor cells, in row order, where the current player's champion (castle) may stand with
    // its whole footprint inside the starting base; a castle never covers the centre exit.
    std::vector<Position> getValidChampionPositions() const;
    std::vector<Position> getValidCastlePositions() const;

    std::optional<std::string> placeChampionDuringSetup(const Position& position,
                                                        std::optional<Player> forPlayer = std::nullopt);
    std::optional<std::string> placeCastleDuringSetup(const Position& position,
                                                      std::optional<Player> forPlayer = std::nullopt);
    // The champion at row 13, column 7 for the current player.
    std::optional<std::string> placeKingDuringSetup();
    // Places champion and castle for every computer side.
    void aiAutoPlaceSetup();
    // A networked match in which the local side has finished and the other has not.
    bool isWaitingForRemoteSetup() const;

    static constexpr int kCentreColumn = 7;

    // The champion's and the castle's preferred cells, and the centre exit of the base.
    static Position preferredChampionCell(Player player);
    static Position preferredCastleCell(Player player);
    static Position centreExitCell(Player player);

private:
    void _placeChampionForPlayer(Player player, const Position& position);
    void _placeCastleForPlayer(Player player, const Position& position);
    void _autoPlaceForPlayer(Player player);
    void _log(const std::string& text) const;
    SetupSubPhase& sideSubPhase(Player player);
    SetupSubPhase sideSubPhase(Player player) const;
    // Every cell of the card's footprint anchored there is in the side's starting base (and,
    // for a castle, is not the centre exit).
    bool footprintFits(const CardModel* card, const Position& anchor, Player player, bool castle) const;
    std::vector<Position> validPositionsFor(Player player, const CardModel* card, bool castle) const;
    // The local side of a networked match: the only side not flagged, or none.
    std::optional<Player> localSide() const;
    bool bothSidesComplete() const;
    // Nearest to target first; equal distances by row, then column, so both programs of a
    // networked match choose alike.
    static std::optional<Position> nearestTo(std::vector<Position> cells, const Position& target);

    MatchContext& m_context;
};

} // namespace zd
