#pragma once

// The one way a networked match is dealt: the LAN host and client, the online client, the
// development game server's replica and the headless bot all build their match here, so that
// one seed and one set of card ids give the same match on every program.

#include "game/engine/game_manager.h"
#include "game/unified/game_mode_config.h"
#include "game/unified/match_side_selection.h"
#include "models/card_model.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameStartMessage;
struct GameStartFields;

// How one program deals a networked match whose configuration carries both sides' card ids.
struct NetworkedMatchDeal {
    std::string player1Name = "Player";
    std::string player2Name = "Player";
    // The id lists are the dealt hands and piles (the hand in order, then the draw pile): the
    // first four ids of each form the hand, the rest the pile in that order. Off for whoever
    // deals (the engine shuffles the lists with the seed and deals four each).
    bool followDealtLists = false;
};

// The engine options of a match of the configuration with the chosen sides: the board, the
// castles, who plays which side, the wall card of the pool.
InitializeGameOptions matchInitializeOptions(const GameModeConfig& config, const MatchSides& sides,
                                             const std::vector<CardModelPtr>& cardPool);

// Builds the match of a networked configuration with both id lists: the sides chosen from the
// ids by the pool's lookups (selectMatchSides, its choice generator from the seed), the match
// generator seeded before the decks are shuffled and dealt, the relics given, and, when the
// lists are followed, each hand and pile laid out as listed (an unknown id still takes up its
// place). Without a seed the choices and the match draw from fresh generators. Throws
// std::runtime_error when no champion can be chosen.
void dealNetworkedMatch(GameManager& manager, const GameModeConfig& config, std::optional<uint32_t> seed,
                        const std::vector<CardModelPtr>& cardPool, const NetworkedMatchDeal& deal);

// The number of a list's first ids that form the hand: the dealer's hand size when it lies
// between 0 and the list's length, else the usual four.
std::size_t dealtHandSize(std::optional<int64_t> handSize, std::size_t listLength);

// Lays out both sides' hands and piles as the lists give them: the ids of each list's first
// places (dealtHandSize of the hand size given) in the hand, the rest in the pile.
void followDealtLists(GameState& state, const std::vector<CardModelPtr>& cardPool,
                      const std::vector<std::string>& player1Ids, const std::vector<std::string>& player2Ids,
                      std::optional<int64_t> player1HandSize = std::nullopt,
                      std::optional<int64_t> player2HandSize = std::nullopt);

// The first card id of the "game_start" (a champion, a castle, a relic or a deck list's id) that
// the card pool lacks, or none. An empty castle or relic id names no card.
std::optional<std::string> firstUnknownStartCard(const GameStartMessage& start,
                                                 const std::vector<CardModelPtr>& cardPool);

// The parts of a "game_start" that describe a dealt match: both champions, both castles ("" for
// none), both hand sizes, both lists (the hand in order, then the draw pile in order) and both
// relics (absent for none). The other fields are left as they were.
void describeDealtMatch(const GameState& state, GameStartFields& fields);

// The match a "game_start" describes, as changes to a configuration: both sides' champions,
// castles, deck lists, relics and hand sizes. Which side is local, and its own selected cards,
// are the caller's to add.
GameModeConfig::Changes gameStartChanges(const GameStartMessage& start);

struct MatchFromGameStartOptions {
    // The side this program plays; none where both sides are remote (the game server's replica).
    std::optional<int> localPlayerNumber;
    // The lists of "game_start" are dealt hands and piles (every program but the dealer's).
    bool followDealtLists = true;
    std::string player1Name = "Player";
    std::string player2Name = "Player";
};

// Builds the match of a "game_start" on the manager from the card pool, as the networked match
// controller does: the champions, castles, relics and both id lists of the message, its seed,
// and the pool's token cards registered. Gives the reason when the message cannot be dealt (no
// seed, a seed outside 32 bits, a missing deck list, no champion); the manager then holds no
// new match.
std::optional<std::string> buildMatchFromGameStart(GameManager& manager, const GameStartMessage& start,
                                                   const std::vector<CardModelPtr>& cardPool,
                                                   const MatchFromGameStartOptions& options = {});

} // namespace zd
