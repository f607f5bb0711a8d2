#pragma once

// A match controller for the tests of its commands and overlays: sounds are recorded instead of
// played, and every timed wait of the overlays is held until the test lets it end.

#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "game/unified/unified_game_controller.h"
#include "platform/async.h"
#include "support/test_cards.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zd::test {

class HeldTimeController : public UnifiedGameController {
public:
    using UnifiedGameController::UnifiedGameController;

    // One timed wait: its length and the completer that ends it.
    struct HeldWait {
        int64_t ms = 0;
        Completer<void> end;
    };

    std::vector<std::string> sounds;
    int musicStops = 0;
    std::vector<HeldWait> waits;
    // Without holding, every wait ends on the next step.
    bool holdWaits = true;

    // The lengths of the waits started so far.
    std::vector<int64_t> waitLengths() const {
        std::vector<int64_t> lengths;
        for (const auto& wait : waits) {
            lengths.push_back(wait.ms);
        }
        return lengths;
    }

    // Ends the wait (a copy of its completer: the controller may be gone).
    void endWait(std::size_t index) {
        Completer<void> end = waits.at(index).end;
        end.complete();
    }

protected:
    QCoro::Task<void> presentationPause(int64_t ms) override {
        Completer<void> end;
        waits.push_back({ms, end});
        if (!holdWaits) {
            end.complete();
        }
        co_await end;
    }
    void playSoundSpot(const std::string& name) override { sounds.push_back(name); }
    void setMusicContext(const std::string&) override {}
    void stopMusic() override { ++musicStops; }
};

// Two heroes, a castle and ten plain units.
inline std::vector<CardModelPtr> controllerTestPool() {
    std::vector<CardModelPtr> pool{heroUnitCard("hero_a"), heroUnitCard("hero_b"), castleUnitCard("keep")};
    for (int i = 0; i < 10; ++i) {
        pool.push_back(movingUnitCard("u" + std::to_string(i)));
    }
    return pool;
}

// A person on player 1 against the computer on a blank board.
inline GameModeConfig personAgainstComputer() {
    GameModeConfig config = GameModeConfig::debugGameplay(nullptr, {}, true, {});
    config.customMap = true;
    return config;
}

// The match built from the configuration; for the commands, in player 1's main phase with 10
// Flow, empty hands and nothing on the board.
inline std::unique_ptr<HeldTimeController> builtMatch(GameModeConfig config) {
    // The intro would hold a wait of its own in every networked match.
    config.showPreBattleIntro = false;
    auto controller = std::make_unique<HeldTimeController>(std::move(config));
    runTask(controller->initialize(controllerTestPool()));
    EXPECT_EQ(controller->errorMessage, std::nullopt);
    GameState& state = *controller->gameManager->gameState;
    state.phase = GamePhase::mainPhase;
    state.currentPlayer = Player::player1;
    for (PlayerState* side : {&state.player1, &state.player2}) {
        side->hand.clear();
        side->currentFlow = 10;
    }
    return controller;
}

// Every message handed to onLocalAction, as its JSON body.
struct SentActions {
    std::vector<Json> bodies;

    void attach(UnifiedGameController& controller) {
        controller.onLocalAction = [this](const GameMessage& message) { bodies.push_back(message.toJson()); };
    }
    std::vector<std::string> actions() const {
        std::vector<std::string> names;
        for (const Json& body : bodies) {
            names.push_back(body.value("action", std::string(body.value("type", std::string()))));
        }
        return names;
    }
};

// The messages shown through onShowMessage.
struct ShownMessages {
    std::vector<std::string> texts;

    void attach(UnifiedGameController& controller) {
        controller.onShowMessage = [this](const std::string& text) { texts.push_back(text); };
    }
};

// The same keys and values, in any order.
inline bool sameJson(const Json& a, const Json& b) {
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

// Runs the task to its end on the loop and records that it ended.
inline QCoro::Task<void> markWhenDone(QCoro::Task<void> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

// A few loop steps: enough for every zero-length pause and posted step to run.
inline void settleSteps() {
    spinUntil([] { return false; }, std::chrono::milliseconds(20));
}

} // namespace zd::test
