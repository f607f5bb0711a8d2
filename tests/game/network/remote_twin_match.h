#pragma once

// Two programs of one networked match, from one seed, in one process: on the acting program the
// person plays player 1 and every message it hands to the peer is kept; on the replaying
// program player 1 is the remote side. A test performs the person's action on the first and
// applies the kept message on the second; both matches must then be alike.

#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "game/sim/match_state_digest.h"
#include "game/unified/controller_test_support.h"

#include <functional>
#include <memory>
#include <string>

namespace zd::test {

struct RemoteTwinMatch {
    std::unique_ptr<HeldTimeController> acting;
    std::unique_ptr<HeldTimeController> replaying;
    // What the acting program sent.
    SentActions sent;

    GameState& actingState() const { return *acting->gameManager->gameState; }
    GameState& replayingState() const { return *replaying->gameManager->gameState; }
    GameManager& replayingManager() const { return *replaying->gameManager; }

    // The same change on both matches.
    void each(const std::function<void(GameState&)>& change) const {
        change(actingState());
        change(replayingState());
    }
    // A unit of the side with the given instance id, card id and cell, on both matches.
    void place(Player owner, const std::string& instanceId, const std::string& cardId, Position cell,
               const std::function<void(CardModel&)>& card = nullptr) const {
        each([&](GameState& state) {
            auto model = movingUnitCard(cardId);
            if (card) {
                card(*model);
            }
            auto unit = std::make_shared<UnitOnBoard>(model, instanceId, owner, cell);
            state.placeUnit(unit, cell);
        });
    }
    // Both matches in the battle phase, at the battle turn of the unit.
    void battleTurnOf(const std::string& instanceId) const {
        for (HeldTimeController* program : {acting.get(), replaying.get()}) {
            GameState& state = *program->gameManager->gameState;
            state.phase = GamePhase::battlePhase;
            program->gameManager->turnManager->currentBattleUnit = *state.unitsById.get(instanceId);
        }
    }
    // The last message the acting program sent, as the game action it is.
    GameActionMessage lastAction() const {
        EXPECT_FALSE(sent.bodies.empty());
        auto message = GameMessage::fromJson(sent.bodies.back());
        const auto* action = message->as<GameActionMessage>();
        EXPECT_NE(action, nullptr);
        return *action;
    }
    bool alike() const { return matchStateDigest(actingState()) == matchStateDigest(replayingState()); }
};

// Player 1's main phase of turn 1 on a blank board, 10 Flow each, empty hands, nothing placed.
inline std::unique_ptr<RemoteTwinMatch> remoteTwinMatch(uint32_t seed = 4242) {
    auto twin = std::make_unique<RemoteTwinMatch>();
    const auto build = [seed](GameModeConfig config) {
        config.customMap = true;
        config.showPreBattleIntro = false;
        auto controller = std::make_unique<HeldTimeController>(std::move(config));
        controller->holdWaits = false;
        controller->gameSeed = seed;
        runTask(controller->initialize(controllerTestPool()));
        EXPECT_EQ(controller->errorMessage, std::nullopt);
        return controller;
    };
    twin->acting = build(GameModeConfig::lanHost(std::string("Host"), std::string("Guest")));
    twin->replaying = build(GameModeConfig::lanClient(std::string("Guest"), std::string("Host")));
    twin->sent.attach(*twin->acting);
    // The two programs' own dealing draws the decks apart (a real match deals once and sends the
    // deal in "game_start"): the replaying program takes the acting one's decks.
    twin->replayingState().player1.deck = twin->actingState().player1.deck;
    twin->replayingState().player2.deck = twin->actingState().player2.deck;
    twin->each([](GameState& state) {
        state.phase = GamePhase::mainPhase;
        state.currentPlayer = Player::player1;
        for (PlayerState* side : {&state.player1, &state.player2}) {
            side->hand.clear();
            side->currentFlow = 10;
            side->maxFlow = 10;
        }
    });
    return twin;
}

} // namespace zd::test
