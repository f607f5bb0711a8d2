// The match digest that the lockstep tests take after every action: a 15 × 15 board with thirty
// units, each with a buff, a shield and an item, both sides with full hands, decks and sockets.

#include "game/core/models/buff_debuff_instance.h"
#include "game/core/models/equipped_item.h"
#include "game/core/models/shield_instance.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "game/sim/match_state_digest.h"
#include "platform/log.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using zd::CardModel;
using zd::CardModelPtr;
using zd::GameState;
using zd::Player;
using zd::Position;
using zd::UnitOnBoard;

// Assembles one crowded match by hand and times turning it into a digest. The bare cards from
// digestCard fill the decks, hands, sockets and units that digestBoard sets up, and
// BM_MatchStateDigest builds that board once before its loop, then digests the same state on each
// pass. Setup therefore stays out of the timing, while making and freeing the digest text is part
// of it.
CardModelPtr digestCard(const std::string& id, const std::string& type = "unit") {
    auto card = std::make_shared<CardModel>();
    card->id = id;
    card->name = id;
    card->type = type;
    card->stats = zd::CardStats{};
    card->stats->hp = 12;
    return card;
}

std::unique_ptr<GameState> digestBoard() {
    zd::LogCapture quiet;
    std::vector<CardModelPtr> deck;
    for (int i = 0; i < 20; ++i) {
        deck.push_back(digestCard("deck_" + std::to_string(i), "spell"));
    }
    zd::PlayerState one(digestCard("champion_one"), deck, Player::player1, "One");
    zd::PlayerState two(digestCard("champion_two"), deck, Player::player2, "Two");
    auto state = std::make_unique<GameState>(std::move(one), std::move(two), std::make_shared<zd::SeededRandom>(1));
    // The phase is assigned directly, so the board is filled by hand without playing any turns
    // first.
    state->phase = zd::GamePhase::battlePhase;
    for (zd::PlayerState* side : {&state->player1, &state->player2}) {
        for (int i = 0; i < 6; ++i) {
            side->hand.push_back(digestCard("hand_" + std::to_string(i), "spell"));
        }
        // Sockets take from the back of the hand: hand_5 goes to slot 0, hand_4 to slot 1 and
        // hand_3 to slot 2, leaving hand_0 to hand_2 held.
        for (int slot = 0; slot < 3; ++slot) {
            // A copy: the card leaves the hand it is read from.
            const CardModelPtr card = side->hand.back();
            side->socketCard(card, slot, 1, false);
        }
    }
    int placed = 0;
    for (int row = 1; row < 14 && placed < 30; row += 1) {
        // Odd rows offer columns 1, 5, 9 and 13, even rows 0, 4, 8 and 12. If no cell is refused,
        // rows 1 to 6 give player 2 twenty-four units, and rows 7 and 8 give player 1 the last
        // six.
        for (int col = row % 2; col < 15 && placed < 30; col += 4) {
            const Player side = row < 7 ? Player::player2 : Player::player1;
            auto unit = std::make_shared<UnitOnBoard>(digestCard("unit_card_" + std::to_string(placed % 7)),
                                                      "unit_" + std::to_string(placed), side, Position(row, col));
            unit->buffs.emplace_back("buff_" + std::to_string(placed), zd::BuffDebuffType::buff,
                                     zd::BuffDebuffCategory::physical, "Rally", zd::DurationMode::turnBased, 1, 1);
            zd::ShieldInstance shield;
            shield.id = "shield_" + std::to_string(placed);
            shield.currentValue = 3;
            shield.maxValue = 5;
            unit->shields.push_back(shield);
            unit->equippedItems.insert_or_assign(0, zd::EquippedItem(digestCard("item_card", "item")));
            // A refused cell leaves the number unchanged, so the next cell's unit reuses it and
            // the ids on the board stay consecutive.
            if (state->placeUnit(unit, Position(row, col))) {
                ++placed;
            }
        }
    }
    return state;
}

void BM_MatchStateDigest(benchmark::State& run) {
    const std::unique_ptr<GameState> state = digestBoard();
    std::size_t bytes = 0;
    for (auto _ : run) {
        const zd::MatchStateDigest digest = zd::matchStateDigest(*state);
        bytes = digest.text.size();
        benchmark::DoNotOptimize(digest.hash);
    }
    run.counters["units"] = static_cast<double>(state->unitsById.size());
    run.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MatchStateDigest)->Unit(benchmark::kMicrosecond);

} // namespace
