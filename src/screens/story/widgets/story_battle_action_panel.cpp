/*
 * Builds the side column of a story battle and keeps it in step with the match. The constructor
 * makes every widget once, and refresh then reads the controller's state and decides which parts
 * are shown. Two siblings fill the panel and exclude each other: the main column and the tribute
 * panel. Rows are placed by hand in relayout, which goes by their hidden flags, so both refresh
 * and a resize end there. Button clicks leave through the callbacks, while tribute choices go
 * straight to the controller.
 */
#include "screens/story/widgets/story_battle_action_panel.h"

#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/unified/unified_game_controller.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/game_status_panel.h"
#include "screens/debug/widgets/inline_action_log_widget.h"
#include "screens/debug/widgets/tribute_selection_panel.h"
#include "screens/story/widgets/tutorial_highlight.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zd {

namespace {

constexpr int kStoryPanelPadding = 10;
constexpr int kStoryPanelGap = 8;
constexpr int kStoryEndTurnHeight = 44;
constexpr int kStoryUnitBoxHeight = 58;
constexpr int kStoryExitHeight = 36;

// Written as #AARRGGBB, so the alpha survives into the style sheet. QColor::fromRgba is needed for
// that, as building a QColor directly from a QRgb drops the alpha.
QString storyPanelCss(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }

} // namespace

StoryBattleActionPanel::StoryBattleActionPanel(UnifiedGameController& controller, Callbacks callbacks, QWidget* parent,
                                               TimerSource& timers, Ticker* ticker)
    : QWidget(parent), m_controller(controller), m_callbacks(std::move(callbacks)) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("StoryBattleActionPanel"));
    m_main = new QWidget(this);
    m_status = new GameStatusPanel(m_main);

    // Made without a parent: the glow box below puts the button in its layout, which makes it the
    // button's parent. Showing, hiding or moving the glow box therefore carries the button with
    // it.
    m_endTurn = new QPushButton(QStringLiteral("END TURN"));
    m_endTurn->setObjectName(QStringLiteral("StoryEndTurnButton"));
    m_endTurn->setAccessibleName(QStringLiteral("END TURN"));
    m_endTurn->setCursor(Qt::PointingHandCursor);
    // A push button keeps a fixed height by default. Expanding lets it fill the glow box, whose
    // height relayout sets.
    m_endTurn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_endTurn->setIcon(MaterialIcons::icon(MaterialIcons::skipNext, 20, Qt::white));
    m_endTurn->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: "
                                            "12px; font-size: 15px; font-weight: bold; }"
                                            "QPushButton:hover { background: %2; }"
                                            "QPushButton:disabled { color: #9e9e9e; background: #424242; }")
                                 .arg(storyPanelCss(deepPurple.shade(500)), storyPanelCss(deepPurple.shade(400))));
    connect(m_endTurn, &QPushButton::clicked, this, [this] {
        // Either callback may be left empty. Calling an empty std::function throws, so each is
        // tested at the click.
        if (m_callbacks.onEndTurn) {
            m_callbacks.onEndTurn();
        }
    });
    // The glow radius of 12 equals the button's 12px border radius, so the glow follows the
    // rounded corners. Change both together.
    m_endTurnGlow = new PulsingGlowBox(m_endTurn, false, QColor::fromRgba(kEndTurnGlow), kEndTurnGlowRadius, m_main,
                                       PulsingGlowStyle::endTurn(), ticker);
    m_endTurnGlow->setObjectName(QStringLiteral("StoryEndTurnGlow"));

    m_unitBox = new QWidget(m_main);
    m_unitBox->setObjectName(QStringLiteral("StoryBattleUnitBox"));
    m_unitBox->setAttribute(Qt::WA_StyledBackground);
    // The box only informs, so clicks on it pass through to what lies beneath.
    m_unitBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The object name in the selector keeps the border and background on the box itself. A bare
    // rule would also be taken up by the labels inside.
    m_unitBox->setStyleSheet(QStringLiteral("QWidget#StoryBattleUnitBox { background: %1; border: 1px solid %2; "
                                            "border-radius: 8px; }")
                                 .arg(storyPanelCss(blue.shade(800)), storyPanelCss(blue.shade(400))));
    auto* unitColumn = new QVBoxLayout(m_unitBox);
    unitColumn->setContentsMargins(8, 6, 8, 6);
    unitColumn->setSpacing(2);
    m_unitName = new QLabel(m_unitBox);
    // The name is shown letter for letter; markup characters in it are not read as rich text.
    m_unitName->setTextFormat(Qt::PlainText);
    m_unitName->setAlignment(Qt::AlignCenter);
    // A long name ("Irinya, King of Hearts") wraps inside the box instead of being cut at both ends.
    m_unitName->setWordWrap(true);
    m_unitName->setStyleSheet(
        QStringLiteral("color: white; font-size: 14px; font-weight: bold; background: transparent;"));
    m_unitHint = new QLabel(QStringLiteral("Select action from popup"), m_unitBox);
    m_unitHint->setAlignment(Qt::AlignCenter);
    m_unitHint->setStyleSheet(
        QStringLiteral("color: rgba(255, 255, 255, 190); font-size: 11px; background: transparent;"));
    unitColumn->addWidget(m_unitName);
    unitColumn->addWidget(m_unitHint);

    m_log = new InlineActionLogWidget(m_main, timers);

    m_exit = new QPushButton(QStringLiteral("Exit Story"), m_main);
    m_exit->setObjectName(QStringLiteral("StoryExitButton"));
    m_exit->setAccessibleName(QStringLiteral("Exit Story"));
    m_exit->setCursor(Qt::PointingHandCursor);
    m_exit->setIcon(MaterialIcons::icon(MaterialIcons::logout, 18, QColor::fromRgba(red.shade(300))));
    m_exit->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                       "font-size: 14px; padding: 6px 10px; }"
                       "QPushButton:hover { background: rgba(255, 255, 255, 20); border-radius: 6px; }")
            .arg(storyPanelCss(red.shade(300))));
    connect(m_exit, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onExit) {
            m_callbacks.onExit();
        }
    });

    // A child of the panel, not of m_main, so that it can be seen while m_main is hidden.
    m_tribute = new TributeSelectionPanel(this);
    m_tribute->setObjectName(QStringLiteral("StoryTributePanel"));
    m_tribute->hide();
    // Comes last because refresh touches all the widgets made above.
    refresh(false);
}

// isHidden tells whether a widget itself was hidden, so these answers hold even before the window
// is on screen. The m_main test is needed because a row keeps its own flag while the tribute panel
// has replaced the column.
bool StoryBattleActionPanel::isEndTurnShown() const { return !m_endTurnGlow->isHidden() && !m_main->isHidden(); }
bool StoryBattleActionPanel::isBattleUnitShown() const { return !m_unitBox->isHidden() && !m_main->isHidden(); }
bool StoryBattleActionPanel::isTributeShown() const { return !m_tribute->isHidden(); }

// The state and the game manager may each be null; without a game the END TURN button and the unit
// box stay hidden.
void StoryBattleActionPanel::refresh(bool endTurnHighlighted) {
    DebugGameplayState* state = m_controller.state.get();
    const GameState* game = m_controller.gameManager ? m_controller.gameManager->gameState.get() : nullptr;
    const bool tribute = state && state->tributeCard;
    m_main->setVisible(!tribute);
    m_tribute->setVisible(tribute);
    if (tribute) {
        m_tribute->setInputs(
            state, [this] { m_controller.confirmTributeSelection(); },
            [this] { m_controller.cancelTributeSelection(); });
        // The column is out of sight, so its pulse stops, whatever endTurnHighlighted says.
        // Status, unit and log are not read again until a refresh finds no tribute card.
        m_endTurnGlow->setOn(false);
        relayout();
        return;
    }
    const Player human = state ? state->humanPlayer : Player::player1;
    m_status->setInputs(game, GameStatusMode::storyMode, human, 1.0, false);
    const bool myTurn = game && game->currentPlayer == human;
    const bool mainPhase = game && game->phase == GamePhase::mainPhase;
    m_endTurnGlow->setVisible(myTurn && mainPhase);
    m_endTurn->setEnabled(game && game->currentPlayer == Player::player1);
    // Setting the value it already has does nothing, so frequent refreshes do not restart the
    // pulse.
    m_endTurnGlow->setOn(endTurnHighlighted);

    const auto& unit = m_controller.waitingBattleUnit;
    // The box needs all of this at once: a game in its battle phase, a waiting unit, and that unit
    // belonging to the person. An enemy unit leaves it hidden.
    const bool myUnit = game && game->phase == GamePhase::battlePhase && unit && unit->owner == human;
    m_unitBox->setVisible(myUnit);
    if (myUnit) {
        m_unitName->setText(unit->card ? QString::fromStdString(unit->card->name) : QString());
    }
    m_log->setInputs(state ? &state->actionLog() : nullptr, state);
    // Has to follow the visibility changes above, since hidden rows give up their space.
    relayout();
}

void StoryBattleActionPanel::resizeEvent(QResizeEvent*) { relayout(); }

// Stacks status, END TURN and unit box down from the top, pins the exit button to the bottom and
// gives the log what remains. In a panel 300 wide and 600 high, rows are 280 wide and the exit
// button starts at 554; if the rows above end with y at 300, the log is 554 - 8 - 300 = 246 high.
void StoryBattleActionPanel::relayout() {
    const QRect area = rect();
    m_main->setGeometry(area);
    m_tribute->setGeometry(
        area.adjusted(kStoryPanelPadding, kStoryPanelPadding, -kStoryPanelPadding, -kStoryPanelPadding));
    const int inner = std::max(0, area.width() - 2 * kStoryPanelPadding);
    int y = kStoryPanelPadding;
    const int statusHeight = GameStatusPanel::heightFor(1.0, false);
    m_status->setGeometry(kStoryPanelPadding, y, inner, statusHeight);
    y += statusHeight + kStoryPanelGap;
    // A hidden row takes neither height nor gap, so the rows beneath move up. The constructor
    // already lays out before anything is on screen, when isVisible would still be false.
    if (!m_endTurnGlow->isHidden()) {
        m_endTurnGlow->setGeometry(kStoryPanelPadding, y, inner, kStoryEndTurnHeight);
        y += kStoryEndTurnHeight + kStoryPanelGap;
    }
    if (!m_unitBox->isHidden()) {
        // A wrapped name can need more than the usual 58: a needed height of 75 is used as it is,
        // and one of 50 becomes 58.
        const int unitHeight = std::max(kStoryUnitBoxHeight, m_unitBox->heightForWidth(inner));
        m_unitBox->setGeometry(kStoryPanelPadding, y, inner, unitHeight);
        y += unitHeight + kStoryPanelGap;
    }
    const int exitTop = area.height() - kStoryPanelPadding - kStoryExitHeight;
    // In a short panel the upper rows may reach past the exit button's top; the log then gets
    // height 0, not a negative one.
    m_log->setGeometry(kStoryPanelPadding, y, inner, std::max(0, exitTop - kStoryPanelGap - y));
    m_exit->setGeometry(kStoryPanelPadding, exitTop, inner, kStoryExitHeight);
}

void StoryBattleActionPanel::paintEvent(QPaintEvent*) {
    // The dark grey panel under the column.
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(MaterialColors::grey.shade(900)));
}

} // namespace zd
