/*
 * Turns the controller's state into the inputs of the selection popup, the card activation
 * display, the intro and the result banner, and hands the body the functions that build and
 * refresh those layers. Data runs from the controller through selectionPopupInputs and
 * resultBannerInputs into the widgets; a press runs back through the callbacks in those inputs.
 * Callbacks that only change a controller field call notifyListeners themselves. The closures keep
 * plain pointers to the controller, so it has to outlive the layers.
 */
#include "screens/debug/widgets/match_overlays.h"

#include "animation/animation_config.h"
#include "config/ui_settings.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/unified/unified_game_controller.h"
#include "platform/async.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/card_activation_announcement.h"
#include "screens/debug/widgets/game_board_widget.h"
#include "screens/debug/widgets/popup_placement.h"
#include "screens/debug/widgets/pre_battle_overlay.h"
#include "screens/debug/widgets/selection_action_popup.h"
#include "screens/debug/widgets/unified_game_screen_body.h"

#include <QPointer>

namespace zd {

namespace {

// Both texts are compared with the controller's winner text character for character, so a change
// of wording there has to be made here too.
constexpr const char* kDrawText = "Draw";
constexpr const char* kPeerLeftWinner = "You";

// Returns null when there is nothing to announce: no activation, no game manager, no state, or no
// display info for this viewer.
QWidget* buildActivationOverlay(UnifiedGameScreenBody& body) {
    UnifiedGameController& c = body.controller();
    if (!c.currentActivation || !c.gameManager || !c.state) {
        return nullptr;
    }
    const Player viewer = c.state->humanPlayer;
    std::optional<CardActivationDisplayInfo> info = c.gameManager->getActivationDisplayInfo(viewer);
    if (!info) {
        return nullptr;
    }
    // A trap set by another side stays hidden until it springs: that side sees that a trap is
    // set, never which one.
    const bool faceDown =
        info->type == CardActivationType::trap && c.currentActivation->player != viewer && !c.state->isSpectatorMode;
    if (faceDown) {
        // The card is removed from the local info as well as the overlay being told faceDown, so
        // the widget never receives the hidden card. A spectator gets the card for either side.
        info->card = nullptr;
    }
    const QString name = QString::fromStdString(c.gameManager->getPlayerName(c.currentActivation->player));
    const std::chrono::milliseconds duration(AnimationConfig::instance().activationDisplayDuration());
    // The controller ends the display when the activation resolves; the overlay's own end is
    // only the end of its animation.
    return new CardActivationAnnouncement(
        std::move(*info), name, duration, [] {}, faceDown);
}

// The layer of the selection popup: as large as the body, but only the popup takes the pointer.
class SelectionPopupLayer : public QWidget {
public:
    // The inputs are set once, here; later refreshes go through the popup's own refresh. A change
    // of menu can change the popup's size, so it is placed again.
    SelectionPopupLayer(UnifiedGameScreenBody& body) : m_body(body), m_popup(new SelectionActionPopup(this)) {
        m_popup->setInputs(selectionPopupInputs(body));
        connect(m_popup, &SelectionActionPopup::menuChanged, this, &SelectionPopupLayer::place);
    }
    SelectionActionPopup* popup() const { return m_popup; }
    // The popup is refreshed first because place reads its hasMenu and sizeHint.
    void refresh() {
        m_popup->refresh();
        place();
    }
    // Shows the popup only while the controller holds a selection rectangle and the popup has a
    // menu; otherwise hides it and lets the pointer through the whole layer.
    void place() {
        UnifiedGameController& c = m_body.controller();
        if (!c.selectionPopupRect || !m_popup->hasMenu()) {
            m_popup->hide();
            setAttribute(Qt::WA_TransparentForMouseEvents, true);
            return;
        }
        const QSize size = m_popup->sizeHint();
        const int margin = m_popup->shadowMargin();
        // The size hint includes the shadow on every side, while the position is worked out for
        // the box alone. With a height of 220 and a margin of 10 the box counts as 200 high; if it
        // is to stand at (300, 150), the widget goes to (290, 140).
        const QPointF at = popupPosition(m_body, *c.selectionPopupRect, size.height() - 2 * margin);
        m_popup->setGeometry(QRect(QPoint(qRound(at.x()) - margin, qRound(at.y()) - margin), size));
        m_popup->show();
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // With the layer now taking the pointer, the mask confines it to the popup's rectangle, so
        // presses beside the popup reach the widgets below.
        setMask(QRegion(m_popup->geometry()));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    UnifiedGameScreenBody& m_body;
    SelectionActionPopup* m_popup;
};

} // namespace

// state and activatedAbilitySystem are read once, when the inputs are made, whereas the ability
// and flow lookups go through the controller's game manager at each call.
SelectionPopupInputs selectionPopupInputs(UnifiedGameScreenBody& body) {
    UnifiedGameController* c = &body.controller();
    SelectionPopupInputs inputs;
    inputs.state = c->state.get();
    inputs.onCastCard = [c] { c->onCastCard(); };
    inputs.onSocketCard = [c](int64_t slot) { c->onSocketCard(slot); };
    inputs.onCastFromSocket = [c](int64_t slot) { c->onCastFromSocket(slot); };
    inputs.onAttackTypeSelected = [c](const std::string& type) { c->onAttackTypeSelected(type); };
    inputs.onUseItem = [c](SelectionPopupInputs::UnitPtr unit, int64_t slot) { c->onUseItem(std::move(unit), slot); };
    inputs.onUnequipItem = [c](SelectionPopupInputs::UnitPtr unit, int64_t slot) {
        c->onUnequipItem(std::move(unit), slot);
    };
    inputs.onUseUnitAbility = [c](SelectionPopupInputs::UnitPtr unit, int64_t index, CardModelPtr discard) {
        c->onUseUnitAbility(std::move(unit), index, std::move(discard));
    };
    inputs.onUseBattleAbility = [c](SelectionPopupInputs::UnitPtr unit) {
        // The operation is a task, so it is detached to run on after the button's handler returns.
        detach(c->onUseBattleAbility(std::move(unit)), "useBattleAbility");
    };
    inputs.onAbilityCostSelected = [c](int64_t amount) { c->onAbilityCostSelected(amount); };
    inputs.onAbilityCostCancelled = [c] { c->onAbilityCostCancelled(); };
    inputs.getUnitBattleAbility = [c](const UnitOnBoard& unit) -> std::optional<BattleAbility> {
        return c->gameManager ? c->gameManager->getUnitBattleAbility(unit) : std::nullopt;
    };
    // Gives 0 when there is no game, so the popup can ask at any time.
    inputs.getPlayerFlow = [c](Player player) -> int64_t {
        const GameState* game = c->gameManager ? c->gameManager->gameState.get() : nullptr;
        if (!game) {
            return 0;
        }
        return player == Player::player1 ? game->player1.currentFlow : game->player2.currentFlow;
    };
    inputs.onDemolishWall = [c](SelectionPopupInputs::UnitPtr wall) { c->onDemolishWall(std::move(wall)); };
    // Clearing the rectangle is what closes the popup: place hides it when the layer is next
    // refreshed, which the notification sets off.
    inputs.onDismiss = [c] {
        c->selectionPopupRect.reset();
        c->notifyListeners();
    };
    inputs.onWaitBattleAction = [c] { c->onWaitBattleAction(); };
    inputs.onUseSocketIgnition = [c](int64_t slot, SelectionPopupInputs::UnitPtr unit) {
        c->onUseSocketIgnition(slot, std::move(unit));
    };
    inputs.offersSocketIgnitions = !c->config.isNetworked();
    inputs.activatedAbilitySystem = c->gameManager ? &c->gameManager->activatedAbilitySystem : nullptr;
    return inputs;
}

// Works in the body's coordinates throughout: the anchor and the cell boxes are all mapped to the
// body before placing. Without a game both cell lists stay empty, and only the panel layout, the
// anchor and the height decide the position.
QPointF popupPosition(UnifiedGameScreenBody& body, const QRectF& globalAnchor, double popupHeight) {
    UnifiedGameController& c = body.controller();
    const UISettings& settings = UISettings::instance();
    const QSizeF screen(body.size());
    PopupLayout layout{screen,
                       settings.infoPanelFlex(),
                       settings.boardFlex(),
                       settings.playerPanelFlex(),
                       settings.gameAreaFlex(),
                       settings.handAreaFlex(),
                       UnifiedGameScreenBody::effectiveActionPanelWidth(screen.width(), settings.actionPanelWidth())};
    // Only the corner is mapped, rounded to a whole pixel; the size carries over unchanged.
    const QRectF anchor(QPointF(body.mapFromGlobal(globalAnchor.topLeft().toPoint())), globalAnchor.size());
    std::vector<QRectF> occupied;
    std::vector<QRectF> keepClear;
    if (const GameState* game = c.gameManager ? c.gameManager->gameState.get() : nullptr) {
        const std::optional<Player> vision = c.state ? c.state->visionPlayer() : std::nullopt;
        const std::vector<Position> cells = popupAvoidedCells(*game, vision);
        // Cells are placed through the board view itself whenever there is one: the square cells
        // of the aspect lock, another board size or the follow camera all differ from the fixed
        // 15 x 15 layout, which stands in only without a board.
        auto* board = qobject_cast<GameBoardWidget*>(body.panel(BodyPanel::gameBoard));
        const auto cellBox = [&](const Position& cell) {
            if (!board) {
                return layout.defaultCellRect(cell);
            }
            const QRectF box = board->cellRectOnWidget(cell);
            return QRectF(QPointF(board->mapTo(&body, box.topLeft().toPoint())), box.size());
        };
        for (const Position& cell : cells) {
            occupied.push_back(cellBox(cell));
        }
        // The selected unit's neighbours, attack targets and the cells it may move to stay in view
        // above all. The moves are those the board lights for the acting unit: the viewer's own
        // unit's as its side sees the board (none for a unit not acting now).
        if (const UnifiedGameController::UnitPtr selected = c.state ? c.state->selectedUnit() : nullptr) {
            // No vision player means every unit counts as the viewer's own. With vision at
            // player1, a selected unit of player2 contributes no move cells, though its neighbours
            // and attack targets are still kept clear.
            const bool own = !vision || selected->owner == vision;
            const std::vector<Position> moves =
                own ? c.gameManager->getValidMovePositions(selected, vision) : std::vector<Position>{};
            for (const Position& cell :
                 popupKeptClearCells(*selected, cells, c.gameManager->getValidAttackTargets(selected), moves)) {
                keepClear.push_back(cellBox(cell));
            }
        }
    }
    return placeSelectionPopup(layout, anchor, occupied, popupHeight, keepClear);
}

// With a person playing, the winner text is matched against the name of humanPlayer's side, even
// when both sides are human. For sides "Red" and "Blue" with humanPlayer at player2, "Blue" gives
// victory, while "Red", "Draw" and no winner text give defeat. Between computers a missing winner
// text gives victory.
GameResultType resultTypeFor(bool player1Human, bool player2Human, Player humanPlayer, const std::string& player1Name,
                             const std::string& player2Name, const std::optional<std::string>& winner) {
    if (player1Human || player2Human) {
        const std::string& own = humanPlayer == Player::player1 ? player1Name : player2Name;
        return winner && (*winner == own || *winner == kPeerLeftWinner) ? GameResultType::victory
                                                                        : GameResultType::defeat;
    }
    return winner && *winner == kDrawText ? GameResultType::draw : GameResultType::victory;
}

// Tests over first, because a missing winner means a draw only once the match has ended; before
// that the result is defeat as a mere fallback.
GameResultType networkedResultType(Player localPlayer, bool over, std::optional<Player> winner) {
    if (!over) {
        return GameResultType::defeat;
    }
    if (!winner) {
        return GameResultType::draw;
    }
    return *winner == localPlayer ? GameResultType::victory : GameResultType::defeat;
}

// Can be called with no game manager or state: the names are then empty, the turn count is 0 and
// the viewer counts as player1.
GameResultBannerInputs resultBannerInputs(UnifiedGameScreenBody& body) {
    UnifiedGameController& c = body.controller();
    GameResultBannerInputs inputs;
    const GameState* game = c.gameManager ? c.gameManager->gameState.get() : nullptr;
    const Player human = c.state ? c.state->humanPlayer : Player::player1;
    const std::string name1 = game ? game->player1.name : std::string();
    const std::string name2 = game ? game->player2.name : std::string();
    inputs.resultType =
        c.config.isNetworked()
            ? networkedResultType(c.localPlayer(), c.winnerText.has_value(), c.winnerPlayer)
            : resultTypeFor(c.config.player1IsHuman, c.config.player2IsHuman, human, name1, name2, c.winnerText);
    inputs.winnerName = c.winnerText;
    inputs.reason = c.gameOverReason;
    inputs.turnCount = game ? game->turnNumber : 0;
    // The minimized flag lives in the controller, so it survives each setInputs and even a rebuilt
    // banner.
    inputs.isMinimized = c.resultBannerMinimized;
    UnifiedGameController* controller = &c;
    inputs.onToggleMinimize = [controller] {
        controller->resultBannerMinimized = !controller->resultBannerMinimized;
        controller->notifyListeners();
    };
    inputs.onRestart = body.options().onRestart;
    inputs.onBack = body.options().onBack;
    inputs.countdownSeconds = c.autoRestartCountdown;
    inputs.onCancelCountdown = [controller] {
        controller->cancelAutoRestartCountdown();
        controller->notifyListeners();
    };
    inputs.isSpectator = c.state && c.state->isSpectatorMode;
    // The log lines are copied for spectators only; a player's banner gets none.
    if (inputs.isSpectator) {
        inputs.battleLogs = c.capturedLogLines;
    }
    // The rating is shown only when both the new value and the change are known.
    if (c.newElo && c.eloChange) {
        inputs.eloInfo = EloChangeInfo{*c.newElo, *c.eloChange};
    }
    return inputs;
}

void installMatchOverlays(UnifiedGameScreenBody& body) {
    UnifiedGameController* controller = &body.controller();
    body.setLayerFill(BodyLayer::selectionPopup, {[](UnifiedGameScreenBody& b) { return new SelectionPopupLayer(b); },
                                                  [](QWidget* layer) {
                                                      // SelectionPopupLayer has no Q_OBJECT macro, so
                                                      // qobject_cast cannot be used for it as it is for
                                                      // the banner below.
                                                      if (auto* popup = dynamic_cast<SelectionPopupLayer*>(layer)) {
                                                          popup->refresh();
                                                      }
                                                  }});
    body.buildPreBattleOverlay = [controller](UnifiedGameScreenBody&, const PreBattleIntroInputs& inputs) {
        return new PreBattleOverlay(inputs, [controller] { controller->onPreBattleIntroComplete(); });
    };
    // This fill has no refresh function: what the overlay shows is fixed when it is built.
    body.setLayerFill(BodyLayer::activationOverlay, {buildActivationOverlay, {}});
    // The refresh hands new inputs to the existing banner, so a countdown tick or a toggle needs
    // no new widget. The captured body is the one that stores this closure.
    body.setLayerFill(BodyLayer::resultBanner,
                      {[](UnifiedGameScreenBody& b) { return new GameResultBanner(resultBannerInputs(b)); },
                       [&body](QWidget* layer) {
                           if (auto* banner = qobject_cast<GameResultBanner*>(layer)) {
                               banner->setInputs(resultBannerInputs(body));
                           }
                       }});
}

} // namespace zd
