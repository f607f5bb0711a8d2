// The peer's actions applied to a fixed seeded match: any frame is either no action, or an action
// that is applied, or refused; a refused action leaves the match exactly as it was.

#include "fuzz_support.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "game/network/remote_player_actions.h"
#include "game/sim/match_state_digest.h"
#include "platform/async.h"
#include "platform/log.h"

#include <QCoreApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

zd::CardModelPtr fuzzCard(const std::string& id, const std::string& type) {
    auto card = std::make_shared<zd::CardModel>();
    card->id = id;
    card->name = id;
    card->type = type;
    card->stats = zd::CardStats{};
    card->stats->hp = 10;
    card->stats->move = 2;
    return card;
}

// Player 1's main phase with a few cards and units of each side; player 1 is the peer.
std::unique_ptr<zd::GameManager> fuzzMatch() {
    auto manager = std::make_unique<zd::GameManager>();
    manager->setRandomSeed(20261217);
    std::vector<zd::CardModelPtr> deck1;
    std::vector<zd::CardModelPtr> deck2;
    for (int i = 0; i < 12; ++i) {
        deck1.push_back(fuzzCard("a" + std::to_string(i), i % 2 == 0 ? "unit" : "spell"));
        deck2.push_back(fuzzCard("b" + std::to_string(i), i % 2 == 0 ? "unit" : "spell"));
    }
    zd::InitializeGameOptions options;
    options.customMap = true;
    options.isMultiplayer = true;
    manager->initializeGame(fuzzCard("champion_one", "unit"), deck1, "One", fuzzCard("champion_two", "unit"), deck2,
                            "Two", options);
    zd::GameState& state = *manager->gameState;
    state.phase = zd::GamePhase::mainPhase;
    state.currentPlayer = zd::Player::player1;
    const std::vector<std::pair<std::string, zd::Position>> units{
        {"p1_a", {10, 7}}, {"p1_b", {11, 4}}, {"p2_a", {4, 7}}, {"p2_b", {9, 7}}};
    for (const auto& [id, cell] : units) {
        const zd::Player owner = id.rfind("p1", 0) == 0 ? zd::Player::player1 : zd::Player::player2;
        state.placeUnit(std::make_shared<zd::UnitOnBoard>(fuzzCard(id + "_card", "unit"), id, owner, cell), cell);
    }
    return manager;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_remote_action";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    zd::setTimeScale(0);
    zd::LogCapture quiet;

    const auto message = zd::GameMessage::decode(zd::fuzz::textOf(data, size));
    const auto* action = message ? message->as<zd::GameActionMessage>() : nullptr;
    if (!action) {
        return 0;
    }
    const std::unique_ptr<zd::GameManager> manager = fuzzMatch();
    zd::RemoteActionHandlers handlers(*manager, zd::Player::player1);
    // Half the inputs arrive in the battle turn of the peer's first unit.
    if (size % 2 == 1) {
        manager->gameState->phase = zd::GamePhase::battlePhase;
        manager->turnManager->currentBattleUnit = *manager->gameState->unitsById.get("p1_a");
        handlers.awaitedBattleUnitId = "p1_a";
    }
    const zd::MatchStateDigest before = zd::matchStateDigest(*manager->gameState);
    bool finished = false;
    zd::RemoteActionOutcome outcome;
    auto run = [](zd::RemoteActionHandlers* h, zd::GameActionMessage m, zd::RemoteActionOutcome* out,
                  bool* done) -> QCoro::Task<void> {
        *out = co_await h->apply(std::move(m));
        *done = true;
    };
    QCoro::Task<void> task = run(&handlers, *action, &outcome, &finished);
    // Bounded: an action that never finishes is a finding too.
    for (int step = 0; step < 100000 && !finished; ++step) {
        QCoreApplication::processEvents();
    }
    if (!finished) {
        std::abort();
    }
    if (outcome.refusal && outcome.turnEnd == zd::RemoteTurnEnd::none &&
        zd::matchStateDigest(*manager->gameState).hash != before.hash) {
        std::abort();
    }
    return 0;
}
