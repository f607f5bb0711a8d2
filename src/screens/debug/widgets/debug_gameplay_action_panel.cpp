/*
 * Lays out a game's side panel by hand and passes its button clicks to stored callbacks. New
 * inputs and resizes both lead to relayout, which decides each part's visibility, look and place;
 * paintEvent adds only the two divider lines at the heights relayout stored. The panel is in one
 * of three states: empty without a game, the tribute chooser alone while a tribute card is set, or
 * the normal stack. That stack grows down from the top and up from the bottom, and the action log
 * takes what is left between.
 */
#include "screens/debug/widgets/debug_gameplay_action_panel.h"

#include "config/app_mode_config.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/unified/unified_game_controller.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/acting_unit_box.h"
#include "screens/debug/widgets/debug_section_widget.h"
#include "screens/debug/widgets/game_status_panel.h"
#include "screens/debug/widgets/inline_action_log_widget.h"
#include "screens/debug/widgets/panel_button.h"
#include "screens/debug/widgets/tribute_selection_panel.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace zd {

namespace {

// Fixing the type to double lets callers mix in integer limits, which std::clamp's deduction would
// reject.
double clampd(double value, double low, double high) { return std::clamp(value, low, high); }

// The alpha argument replaces whatever alpha the packed colour carried.
QColor rgba(QRgb rgb, double alpha = 1.0) {
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// An empty callback makes the click do nothing; calling an empty std::function directly would
// throw.
void call(const std::function<void()>& fn) {
    if (fn) {
        fn();
    }
}

} // namespace

ActionPanelCallbacks ActionPanelCallbacks::forController(UnifiedGameController& controller,
                                                         std::function<void()> onNewGame, std::function<void()> onBack,
                                                         bool developerCommands) {
    ActionPanelCallbacks callbacks;
    // The lambdas hold the controller by reference, so it must outlive these callbacks and the
    // panel that stores them.
    callbacks.onEndTurn = [&controller] { controller.endTurn(); };
    callbacks.onConfirmTribute = [&controller] { controller.confirmTributeSelection(); };
    callbacks.onCancelTribute = [&controller] { controller.cancelTributeSelection(); };
    callbacks.onNewGame = std::move(onNewGame);
    callbacks.onBack = std::move(onBack);
    callbacks.developerBlock = developerCommands;
    // The two commands need both the argument and the app's debug setting, while developerBlock
    // above follows the argument alone. The block can therefore be on with both commands empty.
    if (developerCommands && AppModeConfig::showDebugSection()) {
        callbacks.onDraw = [&controller] { controller.debugDrawCard(); };
        callbacks.onAddFlow = [&controller] { controller.debugAddFlow(); };
    }
    return callbacks;
}

DebugGameplayActionPanel::DebugGameplayActionPanel(ActionPanelCallbacks callbacks, QWidget* parent, TimerSource& timers)
    : QWidget(parent), m_callbacks(std::move(callbacks)), m_status(new GameStatusPanel(this)),
      m_endTurn(new PanelButton(this)), m_battleUnit(new ActingUnitBox(this)),
      m_log(new InlineActionLogWidget(this, timers)), m_debug(new DebugSectionWidget(this)),
      m_newGame(new PanelButton(this)), m_back(new PanelButton(this)), m_tributeArea(new QScrollArea(this)),
      m_tribute(new TributeSelectionPanel) {
    // The callback is looked up in m_callbacks at click time, not copied into the connection.
    connect(m_endTurn, &QAbstractButton::clicked, this, [this] { call(m_callbacks.onEndTurn); });
    connect(m_newGame, &QAbstractButton::clicked, this, [this] { call(m_callbacks.onNewGame); });
    connect(m_back, &QAbstractButton::clicked, this, [this] { call(m_callbacks.onBack); });
    // The tribute panel was created without a parent; the scroll area takes ownership of it here.
    m_tributeArea->setWidget(m_tribute);
    // The area must not size its content itself, because relayout sets that size from the measured
    // height.
    m_tributeArea->setWidgetResizable(false);
    m_tributeArea->setFrameShape(QFrame::NoFrame);
    m_tributeArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tributeArea->setStyleSheet(
        QStringLiteral("QScrollArea{background:transparent}"
                       "QScrollBar:vertical{background:transparent;width:5px}"
                       "QScrollBar::handle:vertical{background:rgba(255,255,255,60);border-radius:2px;min-height:16px}"
                       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0}"));
    m_tributeArea->viewport()->setAutoFillBackground(false);
    m_tribute->setAutoFillBackground(false);
    // With no inputs yet, this first pass hides every part.
    relayout();
}

DebugGameplayActionPanel::~DebugGameplayActionPanel() = default;

void DebugGameplayActionPanel::setController(const UnifiedGameController* controller) {
    ActionPanelInputs inputs;
    // A missing controller, game manager or state leaves the inputs empty, which clears the panel.
    // The pointers taken below are borrowed, so they must be set again if the controller replaces
    // those objects.
    if (controller && controller->gameManager && controller->state) {
        inputs.gameState = controller->gameManager->gameState.get();
        inputs.gameplayState = controller->state.get();
        inputs.currentBattleUnit = controller->waitingBattleUnit;
    }
    setInputs(inputs);
}

void DebugGameplayActionPanel::setInputs(const ActionPanelInputs& inputs) {
    m_inputs = inputs;
    relayout();
    // The dividers are painted by this widget itself, so moving the children does not by itself
    // redraw them.
    update();
}

bool DebugGameplayActionPanel::isMyTurn() const {
    return m_inputs.gameState && m_inputs.gameplayState &&
           m_inputs.gameState->currentPlayer == m_inputs.gameplayState->humanPlayer;
}

// isHidden reads the flag relayout set on the part itself, so these answers hold even while the
// whole panel is not on screen; isVisible would then say false.
bool DebugGameplayActionPanel::isTributeShown() const { return !m_tributeArea->isHidden(); }
bool DebugGameplayActionPanel::isEndTurnShown() const { return !m_endTurn->isHidden(); }
bool DebugGameplayActionPanel::isBattleUnitShown() const { return !m_battleUnit->isHidden(); }
bool DebugGameplayActionPanel::isBattleHintShown() const { return isBattleUnitShown() && m_battleUnit->showsHint(); }
bool DebugGameplayActionPanel::isDividerShown() const { return m_upperDividerY >= 0; }
bool DebugGameplayActionPanel::isDebugSectionShown() const { return !m_debug->isHidden(); }

void DebugGameplayActionPanel::resizeEvent(QResizeEvent*) { relayout(); }

void DebugGameplayActionPanel::relayout() {
    const GameState* game = m_inputs.gameState;
    DebugGameplayState* state = m_inputs.gameplayState;
    const bool ready = game && state;
    const bool tribute = ready && state->tributeCard;
    const bool panel = ready && !tribute;
    // Both dividers are reset before the early returns below, so the empty and tribute states draw
    // no stale lines. A negative height means no line.
    m_upperDividerY = -1;
    m_lowerDividerY = -1;
    // Every part of the normal stack starts shown or hidden together; the steps below then hide
    // those that do not apply.
    for (QWidget* part :
         std::initializer_list<QWidget*>{m_status, m_endTurn, m_battleUnit, m_log, m_debug, m_newGame, m_back}) {
        part->setVisible(panel);
    }
    m_tributeArea->setVisible(tribute);

    const double W = width();
    const double H = height();
    // Sizes are designed for 200 by 600 and shrink to half at most, never growing. A width of 150
    // gives 0.75, 80 gives 0.5 instead of 0.4, and 300 gives 1.
    const double sx = clampd(W / 200, 0.5, 1.0);
    const double sy = clampd(H / 600, 0.5, 1.0);

    if (tribute) {
        m_tributeArea->setGeometry(rect());
        m_tribute->setScale(sx, sy);
        m_tribute->setInputs(state, m_callbacks.onConfirmTribute, m_callbacks.onCancelTribute);
        // A viewport that has no width yet falls back to the panel's own width.
        const int viewportWidth = m_tributeArea->viewport()->width() > 0 ? m_tributeArea->viewport()->width() : width();
        // Short content is stretched to the panel's height, so the chooser fills the area.
        m_tribute->resize(viewportWidth, std::max(m_tribute->contentHeight(viewportWidth), height()));
        if (m_tribute->contentHeight(viewportWidth) > height()) {
            // The scroll bar takes its room from the width.
            const int narrower = m_tributeArea->viewport()->width();
            // Content taller than the panel brings up the scroll bar, so the height is measured
            // again for the narrower viewport. With a panel 200 wide and the 5 pixel bar, that is
            // a width of 195.
            m_tribute->resize(narrower, m_tribute->contentHeight(narrower));
        }
        return;
    }
    if (!panel) {
        return;
    }

    // Below 150 wide the button labels are shortened. Below 400 high the upper divider and the
    // battle hint go, and below 300 the developer section goes too.
    const bool narrow = W < 150;
    const bool compact = H < 400;
    const bool veryShort = H < 300;
    const double inset = clampd(12 * sx, 4, 12);
    // The floor of zero keeps a very narrow panel from giving its parts a negative width. At 150
    // wide the inset is 9 and 132 is left.
    const double inner = std::max(0.0, W - 2 * inset);
    const double smallGap = clampd(8 * sy, 2, 8);
    const bool myTurn = isMyTurn();
    const GamePhase phase = game->phase;
    const bool myBattleUnit = m_inputs.currentBattleUnit && m_inputs.currentBattleUnit->owner == state->humanPlayer;

    // Upper block, from the top.
    double y = inset;
    m_status->setInputs(game, GameStatusMode::playerVsAi, state->humanPlayer, sx, compact);
    const int statusHeight = GameStatusPanel::heightFor(sx, compact);
    // Only the widget's rectangle is rounded to whole pixels; y stays fractional, so rounding
    // errors do not add up down the stack.
    m_status->setGeometry(QRectF(inset, y, inner, statusHeight).toRect());
    y += statusHeight;
    if (!compact) {
        y += clampd(16 * sy, 4, 16);
        m_upperDividerY = y;
        y += 1;
    }
    y += smallGap;

    // This needs the main phase and the acting unit's box below needs the battle phase, so at most
    // one of them takes room under the status.
    const bool endTurn = myTurn && phase == GamePhase::mainPhase;
    m_endTurn->setVisible(endTurn);
    if (endTurn) {
        PanelButton::Look look;
        look.fill = rgba(MaterialColors::green.shade(700));
        look.disabledFill = rgba(MaterialColors::grey.shade(700));
        look.icon = MaterialIcons::skipNext;
        look.iconSize = clampd(24 * sx, 14, 24);
        look.textSize = clampd(16 * sx, 10, 16);
        look.radius = 8;
        look.iconGap = 6 * sx;
        m_endTurn->setLook(look);
        m_endTurn->setText(narrow ? QStringLiteral("END") : QStringLiteral("END TURN"));
        // A narrow panel shortens the drawn label only; a screen reader still hears the whole one.
        m_endTurn->setAccessibleName(QStringLiteral("END TURN"));
        // At 450 high the scale is 0.75 and the button 36 high; the floor of 28 holds it on
        // shorter panels where the scale would give less.
        const double height = clampd(48 * sy, 28, 48);
        m_endTurn->setGeometry(QRectF(inset, y, inner, height).toRect());
        y += height + smallGap;
    }

    const bool battleUnit = phase == GamePhase::battlePhase && myBattleUnit;
    m_battleUnit->setVisible(battleUnit);
    if (battleUnit) {
        const auto& unit = m_inputs.currentBattleUnit;
        // A unit without a card gets an empty name.
        m_battleUnit->setInputs(unit->card ? QString::fromStdString(unit->card->name) : QString(), sx, !compact);
        const double height = m_battleUnit->heightFor();
        m_battleUnit->setGeometry(QRectF(inset, y, inner, height).toRect());
        y += height + smallGap;
    }
    const double upperBottom = y;

    // Lower block, from the bottom up.
    double bottom = H - inset;
    // At full scale this is 22; at half scale 11 is raised to 16.
    const double backHeight = clampd(22 * sy, 16, 24);
    PanelButton::Look backLook;
    backLook.fill = Qt::transparent;
    backLook.disabledFill = Qt::transparent;
    backLook.text = rgba(MaterialColors::grey.shade(400));
    backLook.textSize = clampd(10 * sx, 8, 10);
    backLook.bold = false;
    backLook.radius = 4;
    m_back->setLook(backLook);
    m_back->setText(narrow ? QStringLiteral("Back") : m_callbacks.backLabel);
    m_back->setAccessibleName(m_callbacks.backLabel);
    m_back->setGeometry(QRectF(inset, bottom - backHeight, inner, backHeight).toRect());
    // From here on, bottom is the lowest free edge; each part placed above moves it up by its
    // height and gap.
    bottom -= backHeight + clampd(2 * sy, 1, 4);

    const bool developerBlock = m_callbacks.developerBlock;
    m_newGame->setVisible(developerBlock && static_cast<bool>(m_callbacks.onNewGame));
    const double newGameHeight = clampd(30 * sy, 20, 30);
    PanelButton::Look newLook;
    newLook.fill = rgba(MaterialColors::deepPurple.shade(700));
    newLook.disabledFill = rgba(MaterialColors::grey.shade(700));
    newLook.icon = MaterialIcons::refresh;
    newLook.iconSize = clampd(14 * sx, 10, 14);
    newLook.textSize = clampd(11 * sx, 8, 11);
    newLook.radius = 6;
    newLook.iconGap = 4;
    m_newGame->setLook(newLook);
    m_newGame->setText(narrow ? QStringLiteral("New") : QStringLiteral("New Game"));
    m_newGame->setAccessibleName(QStringLiteral("New Game"));
    // A hidden button leaves bottom where it was, so its room goes to the parts above.
    if (!m_newGame->isHidden()) {
        m_newGame->setGeometry(QRectF(inset, bottom - newGameHeight, inner, newGameHeight).toRect());
        bottom -= newGameHeight + clampd(4 * sy, 1, 4);
    }

    m_debug->setVisible(developerBlock && !veryShort);
    if (!m_debug->isHidden()) {
        const double debugHeight = clampd(160 * sy, 60, 160);
        // The developer commands work only in the person's own turn.
        const std::function<void()> none;
        // Outside the person's turn the callbacks are passed empty, but the last argument still
        // tells whether any command exists at all.
        m_debug->setInputs(state, myTurn ? m_callbacks.onDraw : none, myTurn ? m_callbacks.onAddFlow : none,
                           m_callbacks.onDraw || m_callbacks.onAddFlow);
        m_debug->setGeometry(QRectF(inset, bottom - debugHeight, inner, debugHeight).toRect());
        bottom -= debugHeight;
    }
    bottom -= clampd(4 * sy, 1, 4);
    // The line is one unit high and ends at the free edge, so bottom moves up past it before the
    // log is placed.
    m_lowerDividerY = bottom - 1;
    bottom -= 1;

    // The log takes the height between.
    const double logPad = clampd(2 * sy, 1, 2);
    const double logTop = upperBottom + logPad;
    // At 600 high without the developer block, bottom goes from 588 to 564 past the back button,
    // then to 560 and 559 at the line. If the upper block ends at 200, the log runs from 202 to
    // 557, a height of 355.
    const double logHeight = std::max(0.0, bottom - logPad - logTop);
    // When the two blocks meet or overlap, the log is hidden instead of being given a negative
    // height.
    m_log->setVisible(logHeight > 0);
    m_log->setGeometry(QRectF(inset, logTop, inner, logHeight).toRect());
    m_log->setInputs(&state->actionLog(), state);
}

void DebugGameplayActionPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // This must match the inset in relayout, or the lines no longer align with the parts' edges.
    const double inset = clampd(12 * clampd(width() / 200.0, 0.5, 1.0), 4, 12);
    const QColor line(255, 255, 255, 31);
    if (m_upperDividerY >= 0) {
        painter.fillRect(QRectF(inset, m_upperDividerY, width() - 2 * inset, 1), line);
    }
    if (m_lowerDividerY >= 0) {
        painter.fillRect(QRectF(inset, m_lowerDividerY, width() - 2 * inset, 1), line);
    }
}

} // namespace zd
