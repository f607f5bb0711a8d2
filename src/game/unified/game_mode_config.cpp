/*
 * Fills in match descriptions, one factory for each kind of match, and answers which side is
 * played where. Each factory starts from a default-constructed config and sets the fields its kind
 * of match needs; whatever it leaves out keeps the member default. The queries at the end hold no
 * state of their own: they work from networkMode, localPlayerNumber and the two human flags, so a
 * factory must set these consistently. copyWith lists the fields by hand, so a new field reaches a
 * copy only when a line is added there.
 */
#include "game/unified/game_mode_config.h"

#include <utility>

namespace zd {

std::string_view toString(NetworkMode mode) {
    switch (mode) {
    case NetworkMode::none:
        return "none";
    case NetworkMode::lanHost:
        return "lanHost";
    case NetworkMode::lanClient:
        return "lanClient";
    case NetworkMode::online:
        return "online";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "none";
}

// Both human flags stay false, so isNonLocalTurn holds for both players. localPlayer still has to
// answer something and gives player 2, because no person plays player 1.
GameModeConfig GameModeConfig::aiVsAi(bool autoRestart, AIPersonalityPtr player1Personality,
                                      AIPersonalityPtr player2Personality, double speed) {
    GameModeConfig config;
    config.player1IsHuman = false;
    config.player2IsHuman = false;
    config.player1Personality = std::move(player1Personality);
    config.player2Personality = std::move(player2Personality);
    config.spectatorMode = true;
    // Stored as given. Overlay durations are divided by it, so the caller must pass a value above
    // zero.
    config.speed = speed;
    config.modeName = "AI vs AI";
    config.showPreBattleIntro = true;
    config.autoRestart = autoRestart;
    return config;
}

// Exactly one side is human. With humanIsPlayer1 false, player 2 is the person, the personality
// goes to player 1 and localPlayer answers player 2, which is how the human cards find their side.
GameModeConfig GameModeConfig::debugGameplay(AIPersonalityPtr personality, SideCardSelection aiCards,
                                             bool humanIsPlayer1, SideCardSelection humanCards,
                                             ChampionOverrides overrides) {
    GameModeConfig config;
    config.player1IsHuman = humanIsPlayer1;
    config.player2IsHuman = !humanIsPlayer1;
    (humanIsPlayer1 ? config.player2Personality : config.player1Personality) = std::move(personality);
    config.modeName = "Debug Gameplay";
    config.showPreBattleIntro = true;
    // These fields are kept by person and opponent, not by player number. The side selection turns
    // them into player 1 and player 2 through localPlayer, so nothing is swapped here when the
    // person plays player 2.
    config.selectedChampion = std::move(humanCards.champion);
    config.selectedCastle = std::move(humanCards.castle);
    config.selectedDeckCards = std::move(humanCards.deckCards);
    config.selectedRelic = std::move(humanCards.relic);
    config.aiSelectedChampion = std::move(aiCards.champion);
    config.aiSelectedCastle = std::move(aiCards.castle);
    config.aiSelectedDeckCards = std::move(aiCards.deckCards);
    config.aiSelectedRelic = std::move(aiCards.relic);
    config.championCardId = std::move(overrides.championCardId);
    config.championEquipmentIds = std::move(overrides.championEquipmentIds);
    config.championStartHp = overrides.championStartHp;
    config.championStartMana = overrides.championStartMana;
    return config;
}

// The scenario may be null: the board, setup and champion fields then keep their defaults and the
// mode name is the bare prefix.
GameModeConfig GameModeConfig::scenarioBattle(AIPersonalityPtr personality, ScenarioDefinitionPtr scenario,
                                              ScenarioBattleOptions options) {
    GameModeConfig config;
    config.player1IsHuman = true;
    config.player2IsHuman = false;
    config.player2Personality = std::move(personality);
    config.showPreBattleIntro = options.showPreBattleIntro;
    if (scenario) {
        config.modeName = "Scenario: " + scenario->name;
        config.skipSetup = scenario->skipSetup;
        config.singleTileUnits = scenario->singleTileUnits;
        config.noCastle = scenario->noCastle;
        config.championCardId = scenario->playerChampionCardId;
        config.championEquipmentIds = scenario->championEquipmentIds;
        // A battle on the standard board ignores whatever board the scenario names.
        if (!scenario->pvpStandard) {
            config.customBoardSize = scenario->customBoardSize;
            config.customBoardWidth = scenario->customBoardWidth;
            config.customBoardHeight = scenario->customBoardHeight;
            config.customMap = scenario->customMap;
        }
    } else {
        config.modeName = "Scenario: ";
    }
    // Moved only after the block above has read through the pointer, since a moved-from shared
    // pointer is null.
    config.scenario = std::move(scenario);
    // Only the opponent's cards can be given here. The person's selected cards stay unset and are
    // left to the side selection.
    config.aiSelectedCastle = std::move(options.aiCards.castle);
    config.aiSelectedChampion = std::move(options.aiCards.champion);
    config.aiSelectedDeckCards = std::move(options.aiCards.deckCards);
    config.aiSelectedRelic = std::move(options.aiCards.relic);
    config.championStartHp = options.championStartHp;
    config.championStartMana = options.championStartMana;
    return config;
}

GameModeConfig GameModeConfig::storyMode(const std::string& title, AIPersonalityPtr personality, bool singleTileUnits,
                                         bool skipSetup) {
    GameModeConfig config;
    config.player1IsHuman = true;
    config.player2IsHuman = false;
    config.player2Personality = std::move(personality);
    // isStoryMode tests for the leading "Story", so changing this prefix would stop story battles
    // from being recognised.
    config.modeName = "Story: " + title;
    config.showPreBattleIntro = true;
    config.singleTileUnits = singleTileUnits;
    config.skipSetup = skipSetup;
    return config;
}

namespace {

// Two players of one name are told apart on both screens: the host's name gets " (host)".
std::string lanHostSideName(const std::string& hostName) { return hostName + " (host)"; }

// An absent name counts as "Player", so two unnamed players are equal, and so are an unnamed one
// and one called "Player". The comparison is exact, including case.
bool lanNamesEqual(const std::optional<std::string>& one, const std::optional<std::string>& two) {
    return one.value_or("Player") == two.value_or("Player");
}

} // namespace

// The username here is the host's own, so that is the name that gets the suffix. If both are
// "Knight", this screen has "Knight (host)" as username and "Knight" as the remote name.
GameModeConfig GameModeConfig::lanHost(std::optional<std::string> username,
                                       std::optional<std::string> remotePlayerName) {
    if (lanNamesEqual(username, remotePlayerName)) {
        username = lanHostSideName(username.value_or("Player"));
    }
    GameModeConfig config;
    config.player1IsHuman = true;
    config.player2IsHuman = true;
    config.networkMode = NetworkMode::lanHost;
    config.lanPort = kLanPort;
    config.username = std::move(username);
    config.remotePlayerName = std::move(remotePlayerName);
    // The host is player 1 and lanClient takes player 2. The numbers must differ, or both programs
    // would claim the same side in isPlayerRemote.
    config.localPlayerNumber = 1;
    config.modeName = "LAN Host";
    config.showPreBattleIntro = true;
    return config;
}

// Mirrors lanHost: seen from the client the host is the remote player, so the suffix goes to
// remotePlayerName. Both factories must use the same comparison and suffix, or the two screens
// would show different names.
GameModeConfig GameModeConfig::lanClient(std::optional<std::string> username,
                                         std::optional<std::string> remotePlayerName) {
    if (lanNamesEqual(username, remotePlayerName)) {
        remotePlayerName = lanHostSideName(remotePlayerName.value_or("Player"));
    }
    GameModeConfig config;
    config.player1IsHuman = true;
    config.player2IsHuman = true;
    config.networkMode = NetworkMode::lanClient;
    // A fixed marker stands where an online match keeps its address. lanPort stays unset, as the
    // host is the side that listens.
    config.gameServerUrl = "connected";
    config.username = std::move(username);
    config.remotePlayerName = std::move(remotePlayerName);
    config.localPlayerNumber = 2;
    config.modeName = "LAN Client";
    config.showPreBattleIntro = true;
    return config;
}

// The caller supplies the player number, which must be 1 or 2: with 0, isPlayerRemote would call
// both players remote. Equal names are kept as they are, unlike in the LAN factories.
GameModeConfig GameModeConfig::online(std::optional<std::string> username, int localPlayerNumber,
                                      std::optional<std::string> gameServerUrl,
                                      std::optional<std::string> remotePlayerName) {
    GameModeConfig config;
    config.player1IsHuman = true;
    config.player2IsHuman = true;
    config.networkMode = NetworkMode::online;
    config.username = std::move(username);
    config.localPlayerNumber = localPlayerNumber;
    config.gameServerUrl = std::move(gameServerUrl);
    config.remotePlayerName = std::move(remotePlayerName);
    config.modeName = "Online";
    config.showPreBattleIntro = true;
    return config;
}

GameModeConfig GameModeConfig::onlineBotTest(AIPersonalityPtr personality, int localPlayerNumber,
                                             std::optional<std::string> gameServerUrl) {
    GameModeConfig config;
    config.player1IsHuman = false;
    config.player2IsHuman = false;
    // A number other than 1 or 2 leaves both personalities null.
    if (localPlayerNumber == 1) {
        config.player1Personality = std::move(personality);
    } else if (localPlayerNumber == 2) {
        config.player2Personality = std::move(personality);
    }
    config.networkMode = NetworkMode::online;
    config.gameServerUrl = std::move(gameServerUrl);
    config.remotePlayerName = "Bot 2 (Headless)";
    config.username = "Bot 1 (Viewer)";
    config.localPlayerNumber = localPlayerNumber;
    config.modeName = "Online Bot Test";
    config.showPreBattleIntro = false;
    return config;
}

// An empty change means "keep", so a field that is set cannot be cleared this way. A deck list
// that is present but has no ids does replace the old one, because the test looks at the optional
// and not at its contents.
GameModeConfig GameModeConfig::copyWith(const Changes& changes) const {
    GameModeConfig copy;
    copy.player1IsHuman = player1IsHuman;
    copy.player2IsHuman = player2IsHuman;
    copy.player1Personality = player1Personality;
    copy.player2Personality = player2Personality;
    copy.skipSetup = skipSetup;
    copy.spectatorMode = spectatorMode;
    copy.speed = speed;
    copy.scenario = scenario;
    copy.modeName = modeName;
    copy.showPreBattleIntro = showPreBattleIntro;
    copy.singleTileUnits = singleTileUnits;
    copy.autoRestart = autoRestart;
    copy.networkMode = networkMode;
    copy.lanPort = lanPort;
    copy.gameServerUrl = gameServerUrl;
    copy.remotePlayerName = remotePlayerName;
    copy.username = username;

    copy.localPlayerNumber = changes.localPlayerNumber.value_or(localPlayerNumber);
    copy.p1ChampionId = changes.p1ChampionId ? changes.p1ChampionId : p1ChampionId;
    copy.p2ChampionId = changes.p2ChampionId ? changes.p2ChampionId : p2ChampionId;
    copy.p1CastleId = changes.p1CastleId ? changes.p1CastleId : p1CastleId;
    copy.p2CastleId = changes.p2CastleId ? changes.p2CastleId : p2CastleId;
    copy.p1DeckCardIds = changes.p1DeckCardIds ? changes.p1DeckCardIds : p1DeckCardIds;
    copy.p2DeckCardIds = changes.p2DeckCardIds ? changes.p2DeckCardIds : p2DeckCardIds;
    copy.p1RelicId = changes.p1RelicId ? changes.p1RelicId : p1RelicId;
    copy.p2RelicId = changes.p2RelicId ? changes.p2RelicId : p2RelicId;
    copy.p1HandSize = changes.p1HandSize ? changes.p1HandSize : p1HandSize;
    copy.p2HandSize = changes.p2HandSize ? changes.p2HandSize : p2HandSize;
    copy.selectedChampion = changes.selectedChampion ? changes.selectedChampion : selectedChampion;
    copy.selectedCastle = changes.selectedCastle ? changes.selectedCastle : selectedCastle;
    copy.selectedDeckCards = changes.selectedDeckCards ? changes.selectedDeckCards : selectedDeckCards;
    copy.selectedRelic = changes.selectedRelic ? changes.selectedRelic : selectedRelic;
    return copy;
}

bool GameModeConfig::isPlayerRemote(int n) const {
    if (!isNetworked()) {
        return false;
    }
    // With localPlayerNumber 2, player 1 gives 1 != 2 and is remote, while player 2 is not.
    return (n == 1 ? 1 : 2) != localPlayerNumber;
}

bool GameModeConfig::isPlayerRemote(Player player) const { return isPlayerRemote(player == Player::player1 ? 1 : 2); }

// The human flag alone is not enough in a networked match, where the peer's side is also flagged
// human; the remote test covers that side.
bool GameModeConfig::isNonLocalTurn(int n) const {
    const bool human = n == 1 ? player1IsHuman : player2IsHuman;
    return !human || isPlayerRemote(n);
}

bool GameModeConfig::isNonLocalTurn(Player player) const { return isNonLocalTurn(player == Player::player1 ? 1 : 2); }

Player GameModeConfig::localPlayer() const {
    // Networked sides have equal human flags, both true or, in the bot test, both false, so only
    // the number can tell them apart.
    if (isNetworked()) {
        return localPlayerNumber == 1 ? Player::player1 : Player::player2;
    }
    return player1IsHuman ? Player::player1 : Player::player2;
}

// Width and height fall back separately. A size of 11 with a width of 13 and no height gives a
// board 13 wide and 11 high; with nothing set it is 15 by 15.
int64_t GameModeConfig::boardWidth() const {
    return customBoardWidth.value_or(customBoardSize.value_or(kDefaultBoardSize));
}

int64_t GameModeConfig::boardHeight() const {
    return customBoardHeight.value_or(customBoardSize.value_or(kDefaultBoardSize));
}

} // namespace zd
