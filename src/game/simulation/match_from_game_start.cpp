/*
 * Sets up a networked match from a game start message, and describes a dealt match in the fields
 * of such a message. buildMatchFromGameStart checks the message, turns it into a config and hands
 * it to dealNetworkedMatch, which chooses the sides from the seed, initializes the manager and, if
 * asked, replaces the dealt hands and decks with the message's lists. describeDealtMatch writes
 * each list as the hand followed by the deck, and followDealtLists cuts it at the hand size, so
 * the two must keep the same order.
 */
#include "game/simulation/match_from_game_start.h"

#include "game/game_state.h"
#include "game/network/game_message.h"
#include "game/unified/game_mode_config.h"
#include "game/unified/unified_game_controller.h"
#include "platform/log.h"
#include "platform/random.h"

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace zd {

namespace {

void dealLog(const std::string& text) { logLine("[UnifiedGameController] " + text); }

} // namespace

// Translates the config and the chosen sides into what initializeGame takes. It changes nothing
// itself; cardPool is only searched for the wall token.
InitializeGameOptions matchInitializeOptions(const GameModeConfig& config, const MatchSides& sides,
                                             const std::vector<CardModelPtr>& cardPool) {
    InitializeGameOptions options;
    options.player1Castle = sides.player1.castle;
    options.player2Castle = sides.player2.castle;
    options.debugMode = !config.isNetworked();
    // Names a single side even when neither is human: it is then player 1, and the two flags below
    // mark both sides.
    options.aiPlayer = config.player1IsHuman ? Player::player2 : Player::player1;
    // A remote side is flagged as AI as well. In a networked match played here as player 1,
    // player1IsAI is false and player2IsAI is true.
    options.player1IsAI = !config.player1IsHuman || config.isPlayerRemote(1);
    options.player2IsAI = !config.player2IsHuman || config.isPlayerRemote(2);
    options.isMultiplayer = config.isNetworked();
    const auto wall = std::find_if(cardPool.begin(), cardPool.end(),
                                   [](const CardModelPtr& card) { return card && card->id == "token_wall"; });
    // A pool without the wall token gives a null wall card, not an error.
    options.wallCard = wall == cardPool.end() ? nullptr : *wall;
    const int64_t width = config.boardWidth();
    const int64_t height = config.boardHeight();
    options.boardWidth = static_cast<int>(width);
    options.boardHeight = static_cast<int>(height);
    // A custom map is passed together with a blank map of the board's size.
    if (config.customMap) {
        options.mapJson = UnifiedGameController::blankRectMap(width, height);
    }
    options.customMap = config.customMap;
    return options;
}

// Accepts a hand size from 0 to the length of the list and otherwise falls back to 4. For a list
// of 30 cards, 5 stays 5, while 31, -1 or no value give 4. The fallback may exceed a very short
// list; the caller only compares positions with it, so all the cards then go to the hand.
std::size_t dealtHandSize(std::optional<int64_t> handSize, std::size_t listLength) {
    if (handSize && *handSize >= 0 && static_cast<uint64_t>(*handSize) <= listLength) {
        return static_cast<std::size_t>(*handSize);
    }
    return 4;
}

// Replaces only the hands and decks; the rest of both sides stays as initializeGame left it.
void followDealtLists(GameState& state, const std::vector<CardModelPtr>& cardPool,
                      const std::vector<std::string>& player1Ids, const std::vector<std::string>& player2Ids,
                      std::optional<int64_t> player1HandSize, std::optional<int64_t> player2HandSize) {
    std::map<std::string, CardModelPtr> byId;
    for (const CardModelPtr& card : cardPool) {
        if (card) {
            // emplace keeps the first card when the pool holds an id twice.
            byId.emplace(card->id, card);
        }
    }
    const auto rebuild = [&byId](PlayerState& side, const std::vector<std::string>& ids,
                                 std::optional<int64_t> handSize) {
        // The cards dealt before are dropped here, so the lists decide the whole content and
        // order.
        side.hand.clear();
        side.deck.clear();
        // The hand size counts positions in the list, not cards found. With size 2 and the ids a,
        // x, b, where x is unknown, the hand gets only a and the deck gets b.
        const std::size_t inHand = dealtHandSize(handSize, ids.size());
        for (std::size_t position = 0; position < ids.size(); ++position) {
            const auto found = byId.find(ids[position]);
            // An unknown id still takes up its position.
            if (found == byId.end()) {
                continue;
            }
            (position < inHand ? side.hand : side.deck).push_back(found->second);
        }
    };
    rebuild(state.player1, player1Ids, player1HandSize);
    rebuild(state.player2, player2Ids, player2HandSize);
    dealLog("Rebuilt hands/decks from host-authoritative IDs");
    dealLog("P1 hand: " + std::to_string(state.player1.hand.size()) +
            ", deck: " + std::to_string(state.player1.deck.size()));
    dealLog("P2 hand: " + std::to_string(state.player2.hand.size()) +
            ", deck: " + std::to_string(state.player2.deck.size()));
}

// Throws when no sides can be chosen, before the manager is touched. Without a seed the choice is
// random, so separate programs would not agree on it.
void dealNetworkedMatch(GameManager& manager, const GameModeConfig& config, std::optional<uint32_t> seed,
                        const std::vector<CardModelPtr>& cardPool, const NetworkedMatchDeal& deal) {
    // The choice generator: the shared seed makes every program choose the same cards.
    SeededRandom choiceRandom = seed ? SeededRandom(*seed) : SeededRandom::unseeded();
    MatchSideSelection selection = selectMatchSides(cardPool, config, choiceRandom);
    if (!selection.sides) {
        throw std::runtime_error(selection.error.value_or(kNoHeroCardsError));
    }
    MatchSides sides = std::move(*selection.sides);
    // Must come before initializeGame, so that what it draws comes from the shared seed. The
    // choices above used a generator of their own, so their number does not shift the match's
    // draws.
    if (seed) {
        manager.setRandomSeed(*seed);
    }
    manager.initializeGame(sides.player1.champion, sides.player1.deck, deal.player1Name, sides.player2.champion,
                           sides.player2.deck, deal.player2Name, matchInitializeOptions(config, sides, cardPool));
    // Bound only after initializeGame, which sets up the state for this match.
    GameState& state = *manager.gameState;
    // The relics are not among the arguments of initializeGame, so they are put in afterwards.
    if (sides.player1.relic) {
        state.player1.relicCard = sides.player1.relic;
    }
    if (sides.player2.relic) {
        state.player2.relicCard = sides.player2.relic;
    }
    state.noCastle = config.noCastle;
    // Both lists are needed; with only one, both sides keep the cards they were dealt. This comes
    // last because it overwrites the hands and decks from the deal.
    if (deal.followDealtLists && config.p1DeckCardIds && config.p2DeckCardIds) {
        followDealtLists(state, cardPool, *config.p1DeckCardIds, *config.p2DeckCardIds, config.p1HandSize,
                         config.p2HandSize);
    }
}

// Looks through champions, castles, relics and then decks, player 1 before player 2 in each, and
// returns the first id the pool lacks, or nullopt when all are known. The returned id can itself
// be empty, so test the optional and not the string.
std::optional<std::string> firstUnknownStartCard(const GameStartMessage& start,
                                                 const std::vector<CardModelPtr>& cardPool) {
    std::unordered_set<std::string> known;
    for (const CardModelPtr& card : cardPool) {
        if (card) {
            known.insert(card->id);
        }
    }
    const auto unknown = [&known](const std::string& id) { return !known.contains(id); };
    // A champion is required, so an empty id is not excused here as it is for castles and relics.
    for (const std::string* champion : {&start.p1Champion(), &start.p2Champion()}) {
        if (unknown(*champion)) {
            return *champion;
        }
    }
    for (const std::string* castle : {&start.p1Castle(), &start.p2Castle()}) {
        if (!castle->empty() && unknown(*castle)) {
            return *castle;
        }
    }
    for (const std::optional<std::string>* relic : {&start.p1Relic(), &start.p2Relic()}) {
        if (*relic && !(*relic)->empty() && unknown(**relic)) {
            return **relic;
        }
    }
    for (const std::optional<std::vector<std::string>>* list : {&start.p1Deck(), &start.p2Deck()}) {
        // An absent list is no unknown card; buildMatchFromGameStart refuses it separately.
        if (!*list) {
            continue;
        }
        const auto found = std::find_if((*list)->begin(), (*list)->end(), unknown);
        if (found != (*list)->end()) {
            return *found;
        }
    }
    return std::nullopt;
}

// Reads the hands and decks as they stand at the call, so it describes the deal only until play
// moves cards.
void describeDealtMatch(const GameState& state, GameStartFields& fields) {
    // A missing champion or castle becomes an empty id, while a missing relic becomes an absent
    // value.
    const auto champion = [](const PlayerState& side) { return side.championCard ? side.championCard->id : ""; };
    const auto castle = [](const PlayerState& side) { return side.castleCard ? side.castleCard->id : ""; };
    const auto relic = [](const PlayerState& side) {
        return side.relicCard ? std::optional<std::string>(side.relicCard->id) : std::nullopt;
    };
    const auto dealt = [](const PlayerState& side) {
        std::vector<std::string> ids;
        ids.reserve(side.hand.size() + side.deck.size());
        // The hand goes first, so that the hand size marks where the deck begins: 4 cards in hand
        // and 26 in the deck give a list of 30 and a size of 4.
        for (const CardModelPtr& card : side.hand) {
            ids.push_back(card->id);
        }
        for (const CardModelPtr& card : side.deck) {
            ids.push_back(card->id);
        }
        return ids;
    };
    fields.p1Champion = champion(state.player1);
    fields.p2Champion = champion(state.player2);
    fields.p1Castle = castle(state.player1);
    fields.p2Castle = castle(state.player2);
    fields.p1HandSize = static_cast<int64_t>(state.player1.hand.size());
    fields.p2HandSize = static_cast<int64_t>(state.player2.hand.size());
    fields.p1Deck = dealt(state.player1);
    fields.p2Deck = dealt(state.player2);
    fields.p1Relic = relic(state.player1);
    fields.p2Relic = relic(state.player2);
}

// Carries the same ten fields that buildMatchFromGameStart sets on its config, so a new field has
// to be added in both places. Designated initializers must follow the order in which Changes
// declares its members.
GameModeConfig::Changes gameStartChanges(const GameStartMessage& start) {
    return {.p1ChampionId = start.p1Champion(),
            .p2ChampionId = start.p2Champion(),
            .p1CastleId = start.p1Castle(),
            .p2CastleId = start.p2Castle(),
            .p1DeckCardIds = start.p1Deck(),
            .p2DeckCardIds = start.p2Deck(),
            .p1RelicId = start.p1Relic(),
            .p2RelicId = start.p2Relic(),
            .p1HandSize = start.p1HandSize(),
            .p2HandSize = start.p2HandSize()};
}

// Returns nullopt on success and the reason as text otherwise. The checks of the message come
// before the first use of the manager, but a failure during the deal can leave the manager partly
// set up.
std::optional<std::string> buildMatchFromGameStart(GameManager& manager, const GameStartMessage& start,
                                                   const std::vector<CardModelPtr>& cardPool,
                                                   const MatchFromGameStartOptions& options) {
    if (!start.seed()) {
        return std::string("The game start has no seed");
    }
    // The message holds the seed in 64 bits and the generator takes 32. Without this check the
    // cast below would wrap, and 4294967296 would play as seed 0.
    if (*start.seed() < 0 || *start.seed() > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
        return std::string("The game start's seed is outside 0 to 4294967295");
    }
    // Both lists are required even when options.followDealtLists is off.
    if (!start.p1Deck() || !start.p2Deck()) {
        return std::string("The game start lacks a deck list");
    }
    // The config needs a player number, so 1 stands in when there is no local player; the flags
    // are then cleared below.
    GameModeConfig config = GameModeConfig::online(std::nullopt, options.localPlayerNumber.value_or(1), std::nullopt);
    if (!options.localPlayerNumber) {
        // Neither side is played here: both are remote.
        config.player1IsHuman = false;
        config.player2IsHuman = false;
    }
    config.p1ChampionId = start.p1Champion();
    config.p2ChampionId = start.p2Champion();
    config.p1CastleId = start.p1Castle();
    config.p2CastleId = start.p2Castle();
    config.p1RelicId = start.p1Relic();
    config.p2RelicId = start.p2Relic();
    config.p1DeckCardIds = start.p1Deck();
    config.p2DeckCardIds = start.p2Deck();
    config.p1HandSize = start.p1HandSize();
    config.p2HandSize = start.p2HandSize();
    try {
        manager.setAIConfig();
        dealNetworkedMatch(manager, config, static_cast<uint32_t>(*start.seed()), cardPool,
                           NetworkedMatchDeal{options.player1Name, options.player2Name, options.followDealtLists});
    } catch (const std::exception& failure) {
        // Turns the exception thrown for sides that cannot be chosen, and others from the deal,
        // into the returned reason.
        return std::string(failure.what());
    }
    // Reached only after a successful deal. Null entries of the pool are passed over.
    std::vector<CardModelPtr> tokens;
    for (const CardModelPtr& card : cardPool) {
        if (card && card->isToken()) {
            tokens.push_back(card);
        }
    }
    manager.registerTokenCards(tokens);
    return std::nullopt;
}

} // namespace zd
