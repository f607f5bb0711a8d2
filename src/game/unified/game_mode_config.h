#pragma once

// The description of one match: who plays each side (a person or the computer, here or across
// the network), which personality a computer side plays, which cards a side brings, the board,
// the scenario, the network role and the presentation flags. Every screen that hosts a match
// builds one through the factory of its kind of match, may refine it with copyWith, and hands it
// to the match controller, which reads it for the whole match. Nothing in it changes once built.

#include "game/ai/ai_personality.h"
#include "game/core/models/game_enums.h"
#include "models/card_model.h"
#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The network role of this program in a match; "networked" means anything but none.
enum class NetworkMode { none, lanHost, lanClient, online };
std::string_view toString(NetworkMode mode);

using ScenarioDefinitionPtr = std::shared_ptr<const ScenarioDefinition>;

// The cards one side brings when a screen has chosen them; unset ones are chosen at random.
struct SideCardSelection {
    CardModelPtr champion{};
    CardModelPtr castle{};
    std::optional<std::vector<CardModelPtr>> deckCards{};
    CardModelPtr relic{};
};

// What the local side's champion starts with, beyond its card.
struct ChampionOverrides {
    // Forced as the local side's champion when the card pool holds it.
    std::optional<std::string> championCardId{};
    // Equipment whose stat modifiers and abilities the champion receives.
    std::vector<std::string> championEquipmentIds{};
    std::optional<int64_t> championStartHp{};
    std::optional<int64_t> championStartMana{};
};

// The named values of a scenario battle.
struct ScenarioBattleOptions {
    SideCardSelection aiCards{};
    std::optional<int64_t> championStartHp{};
    std::optional<int64_t> championStartMana{};
    bool showPreBattleIntro = false;
};

struct GameModeConfig {
    // The port a LAN host listens on.
    static constexpr int kLanPort = 41235;
    // The side length of a board when no board field says otherwise.
    static constexpr int64_t kDefaultBoardSize = 15;

    // A person plays the side, here or (networked) on the peer.
    bool player1IsHuman = false;
    bool player2IsHuman = false;
    // The personalities of computer-played sides; null for a person or for the fallback one.
    AIPersonalityPtr player1Personality;
    AIPersonalityPtr player2Personality;
    // The match skips the champion and castle placement of the setup phase.
    bool skipSetup = false;
    // There is no local player; the screen only watches.
    bool spectatorMode = false;
    // The durations of the phase, shift, relic, intro and draw overlays are divided by it.
    double speed = 1.0;
    // Applied to the match once it is built.
    ScenarioDefinitionPtr scenario;
    // The display name of the kind of match; one that begins with "Story" marks a story battle.
    std::string modeName;
    bool showPreBattleIntro = false;
    // Only heroes that cover a single cell may be champions.
    bool singleTileUnits = false;
    // After the game is over, count down and restart the match.
    bool autoRestart = false;
    // No castles: castle selection is skipped.
    bool noCastle = false;
    // The board: width and height, each standing in for the other's absence by the size.
    std::optional<int64_t> customBoardSize;
    std::optional<int64_t> customBoardWidth;
    std::optional<int64_t> customBoardHeight;
    // A blank rectangular board of the custom size in place of the default board map.
    bool customMap = false;
    // The local side's champion overrides.
    std::optional<std::string> championCardId;
    std::vector<std::string> championEquipmentIds;
    std::optional<int64_t> championStartHp;
    std::optional<int64_t> championStartMana;
    // The cards chosen for the side this program's person plays...
    CardModelPtr selectedChampion;
    CardModelPtr selectedCastle;
    std::optional<std::vector<CardModelPtr>> selectedDeckCards;
    CardModelPtr selectedRelic;
    // ...and for the other side.
    CardModelPtr aiSelectedChampion;
    CardModelPtr aiSelectedCastle;
    std::optional<std::vector<CardModelPtr>> aiSelectedDeckCards;
    CardModelPtr aiSelectedRelic;
    NetworkMode networkMode = NetworkMode::none;
    std::optional<int> lanPort;
    // The game server's address of an online match; "connected" for a LAN client.
    std::optional<std::string> gameServerUrl;
    std::optional<std::string> remotePlayerName;
    std::optional<std::string> username;
    // Which player (1 or 2) this program plays in a networked match.
    int localPlayerNumber = 1;
    // The cards a host sent for a networked match; the first four deck ids form the starting hand.
    std::optional<std::string> p1ChampionId;
    std::optional<std::string> p2ChampionId;
    std::optional<std::string> p1CastleId;
    std::optional<std::string> p2CastleId;
    std::optional<std::vector<std::string>> p1DeckCardIds;
    std::optional<std::vector<std::string>> p2DeckCardIds;
    std::optional<std::string> p1RelicId;
    std::optional<std::string> p2RelicId;
    // How many of each deck list's first ids the host dealt into the hand; a count outside 0 to
    // the list's length (or none) stands for the usual four.
    std::optional<int64_t> p1HandSize;
    std::optional<int64_t> p2HandSize;

    // --- One factory per kind of match ---

    // Two computer players, watched.
    static GameModeConfig aiVsAi(bool autoRestart, AIPersonalityPtr player1Personality,
                                 AIPersonalityPtr player2Personality, double speed);
    // A person against the computer on this machine. The personality goes to the computer's
    // side; humanCards are the person's, aiCards the computer's.
    static GameModeConfig debugGameplay(AIPersonalityPtr personality, SideCardSelection aiCards, bool humanIsPlayer1,
                                        SideCardSelection humanCards, ChampionOverrides overrides = {});

    // A battle scenario: the person on player 1, the computer with the personality on player 2.
    // The board fields come from the scenario unless it is played on the standard board.
    static GameModeConfig scenarioBattle(AIPersonalityPtr personality, ScenarioDefinitionPtr scenario,
                                         ScenarioBattleOptions options = {});
    // A story battle: the person on player 1, the computer with the personality on player 2.
    static GameModeConfig storyMode(const std::string& title, AIPersonalityPtr personality, bool singleTileUnits,
                                    bool skipSetup);
    static GameModeConfig lanHost(std::optional<std::string> username, std::optional<std::string> remotePlayerName);
    static GameModeConfig lanClient(std::optional<std::string> username, std::optional<std::string> remotePlayerName);
    static GameModeConfig online(std::optional<std::string> username, int localPlayerNumber,
                                 std::optional<std::string> gameServerUrl,
                                 std::optional<std::string> remotePlayerName = std::nullopt);
    // A computer player on this machine against a headless bot across the network; the
    // personality goes to the local player's side only.
    static GameModeConfig onlineBotTest(AIPersonalityPtr personality, int localPlayerNumber,
                                        std::optional<std::string> gameServerUrl);

    // The values to replace, named with designated initialisers; an empty one keeps the field.
    struct Changes {
        std::optional<int> localPlayerNumber{};
        std::optional<std::string> p1ChampionId{};
        std::optional<std::string> p2ChampionId{};
        std::optional<std::string> p1CastleId{};
        std::optional<std::string> p2CastleId{};
        std::optional<std::vector<std::string>> p1DeckCardIds{};
        std::optional<std::vector<std::string>> p2DeckCardIds{};
        std::optional<std::string> p1RelicId{};
        std::optional<std::string> p2RelicId{};
        std::optional<int64_t> p1HandSize{};
        std::optional<int64_t> p2HandSize{};
        CardModelPtr selectedChampion{};
        CardModelPtr selectedCastle{};
        std::optional<std::vector<CardModelPtr>> selectedDeckCards{};
        CardModelPtr selectedRelic{};
    };
    // The networked screens add the host's card ids and the chosen deck with it. The copy keeps
    // who plays, the personalities, the presentation flags, the scenario and the network fields,
    // but leaves noCastle, the board fields, the champion overrides and the opposing side's
    // selected cards at their defaults.
    GameModeConfig copyWith(const Changes& changes) const;

    // --- Queries ---

    bool isNetworked() const { return networkMode != NetworkMode::none; }
    bool hasSelectedDeck() const { return selectedChampion != nullptr; }
    // Player number n (1, anything else counts as 2) is played on the peer.
    bool isPlayerRemote(int n) const;
    bool isPlayerRemote(Player player) const;
    // This program's person does not play player n: the computer plays it, or the peer does.
    bool isNonLocalTurn(int n) const;
    bool isNonLocalTurn(Player player) const;
    // The side this program's person plays, to which the selected cards and the champion
    // overrides belong: networked, the local player number's; else player 1 when a person plays
    // it, else player 2.
    Player localPlayer() const;
    bool isLocalSidePlayer1() const { return localPlayer() == Player::player1; }
    // The match is a story battle.
    bool isStoryMode() const { return modeName.starts_with("Story"); }
    // The board the configuration yields: the custom width (height), else the custom size, else 15.
    int64_t boardWidth() const;
    int64_t boardHeight() const;

    // Personalities, scenarios and cards compare by identity.
    bool operator==(const GameModeConfig&) const = default;
};

} // namespace zd
