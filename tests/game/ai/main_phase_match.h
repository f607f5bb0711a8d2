#pragma once

// A match on a 15 x 15 board in the main phase of a computer side, for the tests of the steps
// that put things on the board. The screen's part is played at once: every activation is shown
// as soon as it starts, so the computer never waits for the display.

#include "../engine/engine_test_support.h"
#include "../test_board.h"
#include "game/ai_controller.h"
#include "game/network/game_message.h"
#include "platform/log.h"
#include "sleep_recording_controller.h"
#include "support/test_support.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zd::test {

using Lines = std::vector<std::string>;

// A computer player whose main-phase steps and deciders can be called one at a time.
class StepController : public SleepRecordingController {
public:
    using AIController::_canReachPosition;
    using AIController::_castSpellByKind;
    using AIController::_chooseBestTrapPosition;
    using AIController::_chooseSpellDamageTarget;
    using AIController::_evaluateSocketCardValue;
    using AIController::_evaluateTriggerRelevance;
    using AIController::_getCardTriggerCondition;
    using AIController::_manageSocketTriggers;
    using AIController::_scoreSocket;
    using AIController::_scoreTrapPosition;
    using AIController::_selectDualZerithSocketTargets;
    using AIController::_selectFireTotemPlacement;
    using AIController::_selectItemTarget;
    using AIController::_selectKarmicBalanceTarget;
    using AIController::_selectMeteorTarget;
    using AIController::_selectSpellTarget;
    using AIController::_selectStructurePlacement;
    using AIController::_selectSwapTargets;
    using AIController::_selectZerithSocketTarget;
    using AIController::_shouldEnableTrigger;
    using AIController::_spellNeedsTarget;
    using AIController::_tryCastSpells;
    using AIController::_tryDemolishWalls;
    using AIController::_tryPlaceTraps;
    using AIController::_tryPlayItems;
    using AIController::_trySocketCards;
    using AIController::_trySummonUnits;
    using AIController::SocketTarget;
    using SleepRecordingController::SleepRecordingController;
};

struct MainPhaseMatch {
    GameManager manager;
    GameState* state = nullptr;
    Player side;
    // Called as each activation starts, before it is shown; may change the board.
    std::function<void(const CardActivationPtr&)> onShown;

    explicit MainPhaseMatch(Player computer = Player::player2,
                            const std::vector<std::string>& rows = std::vector<std::string>(15, std::string(15, '.')))
        : side(computer) {
        InitializeGameOptions options;
        options.mapJson = boardMap(rows);
        options.boardHeight = static_cast<int>(rows.size());
        options.boardWidth = static_cast<int>(rows.front().size());
        initializeEngine(manager, options);
        state = manager.gameState.get();
        state->phase = GamePhase::mainPhase;
        state->currentPlayer = side;
        CardActivationManager& activations = *manager.activationManager;
        activations.onActivationStarted = [this, &activations](const CardActivationPtr& activation) {
            if (onShown) {
                onShown(activation);
            }
            activations.signalDisplayComplete();
        };
        // Should a display never be signalled, the wait is short.
        activations.setDisplayTimeoutMs(20);
        own().hand.clear();
        own().currentFlow = 10;
        own().maxFlow = 10;
    }

    PlayerState& own() { return *state->playerStateOrNull(side); }

    // A plain basic computer without pauses, shaped by the personality when one is given.
    std::unique_ptr<StepController> controller(AIPersonalityPtr personality = nullptr, AIConfig config = {}) {
        auto made = std::make_unique<StepController>(side, manager, SeededRandom(7), config, std::move(personality));
        return made;
    }

    UnitOnBoardPtr unit(const std::string& id, std::optional<Player> owner, Position cell,
                        const std::function<void(CardModel&)>& change = nullptr, UnitOptions options = {}) {
        auto placed = place(*state, UnitSetup{id, owner, cell, change, options});
        state->calculateVisionForBothSides();
        return placed;
    }
    // A unit of the computer that walks.
    UnitOnBoardPtr walker(const std::string& id, Position cell, int64_t width = 1, int64_t height = 1,
                          int64_t cost = 1) {
        return unit(id, side, cell, [&](CardModel& card) {
            card.name = id;
            card.stats->move = 2;
            card.stats->width = width;
            card.stats->height = height;
            card.cost = cost;
        });
    }
    // A building of the computer that nothing walks through.
    UnitOnBoardPtr blocker(const std::string& id, Position cell) {
        return unit(
            id, side, cell, [](CardModel& card) { card.stats->is_structure = true; },
            UnitOptions().withCategory(UnitCategory::building).withBlocksMovement(true));
    }

    // Puts a card into the computer's hand and returns it.
    CardModelPtr inHand(CardModelPtr card) {
        own().hand.push_back(card);
        return card;
    }
};

inline AIPersonalityPtr personalityWith(const std::function<void(AIPersonality&)>& change) {
    AIPersonality personality = AIPersonality::defaultPersonality();
    personality.id = "test_shape";
    personality.character.name = "Shape";
    change(personality);
    return std::make_shared<const AIPersonality>(std::move(personality));
}

// A unit card of the given cost whose priority and role are fixed by its tags.
inline CardModelPtr unitCardOf(const std::string& id, int64_t cost, int64_t priority = 5,
                               const std::string& role = "attacker",
                               const std::function<void(CardModel&)>& change = nullptr) {
    return engineCard(id, "unit", 10, [&](CardModel& card) {
        card.cost = cost;
        card.stats->move = 2;
        card.ai_tags = AITags{};
        card.ai_tags->priority = priority;
        card.ai_tags->role = role;
        if (change) {
            change(card);
        }
    });
}

// The computer player's lines without their tag.
inline Lines decisionLines(const LogCapture& capture) {
    static const std::string tag = "[AIController] ";
    Lines lines;
    for (const auto& line : capture.lines()) {
        if (line.rfind(tag, 0) == 0) {
            lines.push_back(line.substr(tag.size()));
        }
    }
    return lines;
}

// The lines appear in this order, others between them allowed; the first missing or misplaced
// one is named.
inline ::testing::AssertionResult inOrder(const Lines& lines, const Lines& expected) {
    auto at = lines.begin();
    for (const auto& line : expected) {
        at = std::find(at, lines.end(), line);
        if (at == lines.end()) {
            std::string all;
            for (const auto& written : lines) {
                all += "\n    " + written;
            }
            return ::testing::AssertionFailure() << "missing or out of order: \"" << line << "\" in:" << all;
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}

inline bool hasLine(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline bool hasLineStarting(const Lines& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

} // namespace zd::test
