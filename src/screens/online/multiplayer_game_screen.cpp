/*
 * Runs the page of a networked match from loading to the end of the game, choosing one of four
 * views from the state of the session. The session's callbacks drive it: a change swaps the page
 * only when another view is due, a game over goes into the controller as a result, and a lost
 * connection leads either to a bounded series of rejoin attempts or to a dialog back to the menu.
 * The panel beside the board lays itself out from the controller and paints only what that layout
 * measured. Waiting steps are coroutines, which check a lifetime guard after resuming before they
 * touch the screen.
 */
#include "screens/online/multiplayer_game_screen.h"

#include "screens/online/online_look.h"

#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_connection.h"
#include "game/network/remote_player_controller.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/acting_unit_box.h"
#include "screens/debug/widgets/dialogs/leave_match_dialog.h"
#include "screens/debug/widgets/game_status_panel.h"
#include "screens/debug/widgets/inline_action_log_widget.h"
#include "screens/debug/widgets/match_host.h"
#include "screens/debug/widgets/panel_button.h"
#include "screens/debug/widgets/tribute_selection_panel.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "services/auth_service.h"
#include "widgets/app_bar_button.h"
#include "widgets/confirm_dialog.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

namespace zd {

namespace {

using namespace MaterialColors;

// Takes all three as double, so callers can mix integer limits with computed sizes, which
// std::clamp itself would refuse to deduce. low must not exceed high.
double netPanelClamp(double value, double low, double high) { return std::clamp(value, low, high); }

// Keeps the alpha byte of the value; the QColor constructor that takes a QRgb would ignore it and
// give an opaque colour.
QColor netPanelColor(QRgb rgb) { return QColor::fromRgba(rgb); }

// Pixel sizes must be whole and above zero for Qt, hence the rounding and the floor of 1.
// relayout() measures with this font and paintEvent() draws with it, so the size expressions in
// the two must stay equal or text will not fit its row.
QFont netPanelFont(double pixels, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setBold(bold);
    return font;
}

// Calling an empty std::function throws, so a callback that was left unset makes its button do
// nothing.
void netPanelCall(const std::function<void()>& fn) {
    if (fn) {
        fn();
    }
}

// Matches on the phase's name, so all phases whose name contains the part count alike. The
// comparison is case-sensitive, and renaming a phase in toString() would silently hide the
// controls that depend on it.
bool phaseNameContains(GamePhase phase, std::string_view part) {
    return toString(phase).find(part) != std::string_view::npos;
}

// A text label that never reads its text as markup: names and errors come from outside.
QLabel* netScreenText(const QString& text, int size, QRgb color, bool bold = false) {
    QLabel* label = onlinePlainLabel(text, size, color, bold ? QStringLiteral("bold") : QString());
    label->setWordWrap(true);
    return label;
}

// A black page under a title bar "Multiplayer" in the colour, with a back arrow when onBack is set.
QWidget* netScreenPage(QRgb barColor, QWidget* body, std::function<void()> onBack) {
    auto* page = new QWidget;
    page->setObjectName("MultiplayerPage");
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("QWidget#MultiplayerPage { background: black; }"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // onBack is tested before it is moved from, since the condition of ?: is evaluated first. An
    // empty function gives a bar without a leading button.
    column->addWidget(onlineAppBar(barColor, onBack ? appBarBackButton(page, std::move(onBack)) : nullptr,
                                   QStringLiteral("Multiplayer")));
    column->addWidget(body, 1);
    return page;
}

} // namespace

// --- The action panel ---

MultiplayerActionPanel::MultiplayerActionPanel(Callbacks callbacks, QWidget* parent, TimerSource& timers)
    : QWidget(parent), m_callbacks(std::move(callbacks)), m_status(new GameStatusPanel(this)),
      m_main(new PanelButton(this)), m_spinner(new ProgressSpinner(14, 2.0, QColor(0xFF9E9E9E), this)),
      m_battleUnit(new ActingUnitBox(this)), m_log(new InlineActionLogWidget(this, timers)),
      m_exit(new PanelButton(this)), m_tributeArea(new QScrollArea(this)), m_tribute(new TributeSelectionPanel) {
    setObjectName("MultiplayerActionPanel");
    m_main->setObjectName("mainPhaseButton");
    m_exit->setObjectName("exitButton");
    // The callback is looked up in m_callbacks at each click and not copied into the connection.
    connect(m_main, &QAbstractButton::clicked, this, [this] { netPanelCall(m_callbacks.onEndTurn); });
    connect(m_exit, &QAbstractButton::clicked, this, [this] { netPanelCall(m_callbacks.onLeave); });
    // The scroll area takes ownership of the tribute panel here, which is why that one was created
    // without a parent.
    m_tributeArea->setWidget(m_tribute);
    // With automatic resizing off, the tribute panel keeps the size that relayout() gives it, and
    // the area scrolls whatever is taller than itself.
    m_tributeArea->setWidgetResizable(false);
    m_tributeArea->setFrameShape(QFrame::NoFrame);
    m_tributeArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tributeArea->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    m_tributeArea->viewport()->setAutoFillBackground(false);
    m_tribute->setAutoFillBackground(false);
    // There is no controller yet, so this first pass hides every part.
    relayout();
}

MultiplayerActionPanel::~MultiplayerActionPanel() = default;

// Doubles as the refresh: the match page gets a function that passes the same controller again,
// and that recomputes everything. The pointer is not owned, and null empties the panel. update()
// is needed as well, because the dividers and the opponent's name are painted and may change
// without any child widget moving.
void MultiplayerActionPanel::setController(const UnifiedGameController* controller) {
    m_controller = controller;
    relayout();
    update();
}

bool MultiplayerActionPanel::isNarrow() const { return width() < kNarrowBelow; }
bool MultiplayerActionPanel::isShort() const { return height() < kShortBelow; }

// False as long as the controller, its game or its state is missing, so callers need no check of
// their own.
bool MultiplayerActionPanel::isMyTurn() const {
    const GameState* game =
        m_controller && m_controller->gameManager ? m_controller->gameManager->gameState.get() : nullptr;
    return game && m_controller->state && game->currentPlayer == m_controller->state->humanPlayer;
}

// m_waitingText keeps its last value after the spinner goes, so the text is reported only while
// the row is shown.
QString MultiplayerActionPanel::waitingText() const { return isWaitingShown() ? m_waitingText : QString(); }
// isHidden() reflects what relayout() decided, even while the window itself is not on the screen;
// isVisible() would then be false for every part.
bool MultiplayerActionPanel::isWaitingShown() const { return !m_spinner->isHidden(); }
bool MultiplayerActionPanel::isBattleUnitShown() const { return !m_battleUnit->isHidden(); }
QString MultiplayerActionPanel::battleUnitName() const {
    return isBattleUnitShown() ? m_battleUnit->name() : QString();
}
bool MultiplayerActionPanel::isBattleHintShown() const { return isBattleUnitShown() && m_battleUnit->showsHint(); }
bool MultiplayerActionPanel::isTributeShown() const { return !m_tributeArea->isHidden(); }

void MultiplayerActionPanel::resizeEvent(QResizeEvent*) { relayout(); }

// Recomputes the whole panel on each call. Rows are stacked from the top with y, the exit button
// and its divider are measured from the bottom, and the log takes the space between. A pending
// tribute replaces all of this by the scrollable selection and returns early.
void MultiplayerActionPanel::relayout() {
    const GameState* game =
        m_controller && m_controller->gameManager ? m_controller->gameManager->gameState.get() : nullptr;
    DebugGameplayState* state = m_controller ? m_controller->state.get() : nullptr;
    const bool ready = game && state;
    const bool tribute = ready && state->tributeCard;
    const bool panel = ready && !tribute;
    // Cleared before the early returns below: -1 and empty rectangles tell paintEvent() to draw
    // nothing, so no line or name of an earlier layout remains behind the tribute selection.
    m_statusDividerY = -1;
    m_exitDividerY = -1;
    m_opponentRect = QRectF();
    m_waitingTextRect = QRectF();
    m_mainKind = MainButton::none;
    // A coarse switch for all parts at once; the main button, spinner, battle unit and log are
    // narrowed down further on according to phase and space.
    for (QWidget* part : std::initializer_list<QWidget*>{m_status, m_main, m_spinner, m_battleUnit, m_log, m_exit}) {
        part->setVisible(panel);
    }
    m_tributeArea->setVisible(tribute);

    const double W = width();
    const double H = height();
    // Scales relative to a panel of 200 by 600, never enlarging and never going below half. A
    // width of 150 gives 0.75; a width of 80 would give 0.4 and is held at 0.5.
    m_sx = netPanelClamp(W / 200, 0.5, 1.0);
    m_sy = netPanelClamp(H / 600, 0.5, 1.0);

    if (tribute) {
        m_tributeArea->setGeometry(rect());
        m_tribute->setScale(m_sx, m_sy);
        m_tribute->setInputs(state, m_callbacks.onConfirmTribute, m_callbacks.onCancelTribute);
        // The viewport can still have no width before the area has been laid out; the panel's own
        // width stands in then.
        const int viewportWidth = m_tributeArea->viewport()->width() > 0 ? m_tributeArea->viewport()->width() : width();
        // At least as tall as the panel, so that short content fills it: in a panel 600 high,
        // content of 300 gets 600, while content of 900 keeps its height and scrolls.
        m_tribute->resize(viewportWidth, std::max(m_tribute->contentHeight(viewportWidth), height()));
        return;
    }
    if (!panel) {
        return;
    }

    const bool narrow = isNarrow();
    const bool isShortPanel = isShort();
    const double inset = netPanelClamp(12 * m_sx, 4, 12);
    // At a width of 200 the inset is 12 and 176 remain; at 100 the inset is 6 and 88 remain. The
    // floor of zero keeps a very thin panel from producing a negative width.
    const double inner = std::max(0.0, W - 2 * inset);
    const double gap = netPanelClamp(8 * m_sy, 2, 8);
    const bool myTurn = isMyTurn();
    const Player human = state->humanPlayer;
    // The opponent is whichever player the local side is not, since this program can play as
    // either.
    const PlayerState& opponent = human == Player::player1 ? game->player2 : game->player1;
    m_opponentName = QString::fromStdString(opponent.name);

    // The status block of the local side.
    double y = inset;
    m_status->setInputs(game, GameStatusMode::multiplayer, human, m_sx, isShortPanel);
    const int statusHeight = GameStatusPanel::heightFor(m_sx, isShortPanel);
    m_status->setGeometry(QRectF(inset, y, inner, statusHeight).toRect());
    y += statusHeight;
    // A short panel drops the divider and its margin to save height; m_statusDividerY then stays
    // -1 and nothing is painted.
    if (!isShortPanel) {
        y += netPanelClamp(12 * m_sy, 4, 12);
        m_statusDividerY = y;
        y += 1;
    }
    y += gap;

    // The opponent line, painted: a network icon and the name.
    const double lineHeight = std::ceil(QFontMetricsF(netPanelFont(netPanelClamp(13 * m_sx, 9, 13), true)).height());
    // Only the rectangle is stored here. Its height is also the side of the square icon that
    // paintEvent() puts before the name.
    m_opponentRect = QRectF(inset, y, inner, lineHeight);
    y += lineHeight + gap;

    const bool mainPhase = phaseNameContains(game->phase, "mainPhase");
    const bool battlePhase = phaseNameContains(game->phase, "battlePhase");

    // On the local main phase: place the unit, choose the tile, or end the turn.
    const bool showMain = myTurn && mainPhase;
    m_main->setVisible(showMain);
    if (showMain) {
        // Both kinds of pending choice turn the button into a disabled prompt, so the turn cannot
        // be ended from it until the card or unit is placed. A waiting summon takes precedence in
        // the label if both are pending.
        const bool summonWaits = m_controller->pendingSummonCard != nullptr;
        const bool placementWaits = state->activatedAbilityPlacementUnit != nullptr;
        const bool selecting = summonWaits || placementWaits;
        m_mainKind = summonWaits      ? MainButton::placeUnit
                     : placementWaits ? MainButton::selectTile
                                      : MainButton::endTurn;
        PanelButton::Look look;
        look.fill = netPanelColor(green.shade(700));
        look.disabledFill = netPanelColor(grey.shade(700));
        look.icon = selecting ? MaterialIcons::locationOn : MaterialIcons::skipNext;
        look.iconSize = netPanelClamp(24 * m_sx, 14, 24);
        look.textSize = netPanelClamp(16 * m_sx, 10, 16);
        look.radius = 8;
        look.iconGap = 6 * m_sx;
        m_main->setLook(look);
        QString text;
        QString fullText;
        switch (m_mainKind) {
        case MainButton::placeUnit:
            fullText = QStringLiteral("PLACE UNIT");
            text = narrow ? QStringLiteral("PLACE") : fullText;
            break;
        case MainButton::selectTile:
            fullText = QStringLiteral("SELECT TILE");
            text = narrow ? QStringLiteral("SELECT") : fullText;
            break;
        default:
            fullText = QStringLiteral("END TURN");
            text = narrow ? QStringLiteral("END") : fullText;
            break;
        }
        m_main->setText(text);
        // The accessible name keeps the full wording when a narrow panel shortens the visible one,
        // for example "END" for "END TURN".
        m_main->setAccessibleName(fullText);
        m_main->setEnabled(!selecting);
        // At a panel height of 450 the scale is 0.75, so the button is 36 high, the gap 6, and the
        // next row starts 42 lower.
        const double height = netPanelClamp(48 * m_sy, 28, 48);
        m_main->setGeometry(QRectF(inset, y, inner, height).toRect());
        y += height + gap;
    }

    // On the opponent's main phase: a small spinner and whose turn it is.
    const bool waiting = !myTurn && mainPhase;
    // This row and the main button exclude each other, as they need opposite values of myTurn in
    // the same phase.
    m_spinner->setVisible(waiting);
    if (waiting) {
        m_waitingText = narrow ? QStringLiteral("WAITING...") : m_opponentName + QStringLiteral("'s Turn");
        const double spin = m_spinner->diameter();
        const double rowHeight =
            std::max(spin, QFontMetricsF(netPanelFont(netPanelClamp(12 * m_sx, 8, 12), true)).height());
        // Centres the spinner on the row: one of 14 in a row of 18 starts 2 below the top. The
        // text begins 6 to the right of it.
        m_spinner->setGeometry(QRectF(inset, y + (rowHeight - spin) / 2, spin, spin).toRect());
        m_waitingTextRect = QRectF(inset + spin + 6, y, std::max(0.0, inner - spin - 6), rowHeight);
        y += rowHeight + gap;
    }

    // In the battle phase, the local side's acting unit.
    const auto& unit = m_controller->waitingBattleUnit;
    // The owner is compared as well, so a waiting unit of the opponent does not appear here.
    const bool battleUnit = battlePhase && unit && unit->owner == human;
    m_battleUnit->setVisible(battleUnit);
    if (battleUnit) {
        // A unit without a card is shown with an empty name.
        m_battleUnit->setInputs(unit->card ? QString::fromStdString(unit->card->name) : QString(), m_sx, !isShortPanel);
        const double height = m_battleUnit->heightFor();
        m_battleUnit->setGeometry(QRectF(inset, y, inner, height).toRect());
        y += height + gap;
    }

    // At the bottom, after a divider: the exit button across the whole width.
    const double exitHeight = netPanelClamp(36 * m_sy, 24, 36);
    // bottom moves upwards from here. With a height of 600, an inset of 12, a button of 36 and a
    // gap of 8, the button spans 552 to 588, the divider lies at 544 and the log may reach down to
    // 535.
    double bottom = H - inset;
    PanelButton::Look exitLook;
    exitLook.fill = netPanelColor(red.shade(800));
    exitLook.disabledFill = netPanelColor(grey.shade(700));
    exitLook.icon = MaterialIcons::exitToApp;
    exitLook.iconSize = netPanelClamp(18 * m_sx, 12, 18);
    exitLook.textSize = netPanelClamp(13 * m_sx, 9, 13);
    exitLook.radius = 6;
    exitLook.iconGap = 5 * m_sx;
    m_exit->setLook(exitLook);
    m_exit->setText(narrow ? QStringLiteral("Leave") : QStringLiteral("Disconnect"));
    m_exit->setAccessibleName(QStringLiteral("Disconnect"));
    m_exit->setGeometry(QRectF(inset, bottom - exitHeight, inner, exitHeight).toRect());
    bottom -= exitHeight + gap;
    m_exitDividerY = bottom;
    bottom -= 1 + gap;

    // The log fills what is left.
    const double logHeight = std::max(0.0, bottom - y);
    // When the rows above have used up the height, the log is hidden, as it is the one part whose
    // height gives way to the others.
    m_log->setVisible(logHeight > 0);
    m_log->setGeometry(QRectF(inset, y, inner, logHeight).toRect());
    m_log->setInputs(&state->actionLog(), state);
}

// Draws the parts that are not widgets, from the rectangles and scales left by relayout(). It
// decides nothing itself, so a change of state needs a relayout first and not just a repaint.
void MultiplayerActionPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double inset = netPanelClamp(12 * m_sx, 4, 12);
    const QColor line(255, 255, 255, 31);
    for (double y : {m_statusDividerY, m_exitDividerY}) {
        // A position of -1 marks a divider the current layout does not have.
        if (y >= 0) {
            painter.fillRect(QRectF(inset, y, width() - 2 * inset, 1), line);
        }
    }
    if (!m_opponentRect.isEmpty()) {
        const double icon = m_opponentRect.height();
        MaterialIcons::paint(painter, MaterialIcons::lan,
                             QRectF(m_opponentRect.left(), m_opponentRect.top(), icon, icon), icon * 0.9,
                             netPanelColor(lightBlue.shade(300)));
        const QFont font = netPanelFont(netPanelClamp(13 * m_sx, 9, 13), true);
        const QRectF textBox = m_opponentRect.adjusted(icon + 6, 0, 0, 0);
        painter.setFont(font);
        painter.setPen(netPanelColor(grey.shade(200)));
        // Drawn as plain text on one line: the name came from the other program.
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(font).elidedText(m_opponentName, Qt::ElideRight, textBox.width()));
    }
    if (!m_waitingTextRect.isEmpty() && isWaitingShown()) {
        const QFont font = netPanelFont(netPanelClamp(12 * m_sx, 8, 12), true);
        painter.setFont(font);
        painter.setPen(netPanelColor(grey.shade(400)));
        painter.drawText(m_waitingTextRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(font).elidedText(m_waitingText, Qt::ElideRight, m_waitingTextRect.width()));
    }
}

// --- The screen ---

MultiplayerGameScreen::MultiplayerGameScreen(MultiplayerGameSession::Arguments arguments, Options options,
                                             QWidget* parent)
    : QWidget(parent), m_options(std::move(options)),
      m_timers(m_options.timers ? *m_options.timers : TimerSource::real()) {
    setObjectName("MultiplayerGameScreen");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#MultiplayerGameScreen { background: black; }"));
    // The session does not exist yet at this point; _rebuild() returns at once while it is
    // missing, so a call from the mixin this early has no effect.
    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this, [this] { _rebuild(); });
    m_session = std::make_unique<MultiplayerGameSession>(std::move(arguments));
    // Each callback captures a copy of this guard and checks it before using the captured this
    // pointer.
    const LifeGuard life = m_life.guard();
    m_session->onChanged = [this, life] {
        if (life) {
            _rebuild();
        }
    };
    m_session->onShowError = [this, life](const std::string& text) {
        if (life) {
            _showError(text);
        }
    };
    m_session->onOpponentDisconnected = [this, life] {
        if (life) {
            _handleOpponentDisconnected();
        }
    };
    m_session->onGameOver = [this, life](const GameOverMessage& over) {
        if (life) {
            _handleGameOver(over);
        }
    };
    // Builds the first page for the state the session is already in; the callbacks cover only
    // later changes.
    _rebuild();
}

MultiplayerGameScreen::~MultiplayerGameScreen() {
    // Has to come first: the steps below can wake coroutines that are still waiting, and those
    // must find the guard ended and return without using the screen.
    m_life.end();
    // Releases a _sendRejoin() that is still waiting for its answer, so it need not wait for the
    // timeout.
    if (m_rejoinAnswer) {
        m_rejoinAnswer->complete(RejoinAnswer::silent);
    }
    // The dialog belongs to the navigator and not to this screen, so it would otherwise stay open
    // over the next page.
    _closeDialog();
    // The match page refers to the controller: it goes before the session.
    delete m_content;
    if (m_session) {
        // Cleared before the session is destroyed, so that nothing it does while closing down
        // calls back into this half-destroyed screen.
        m_session->onChanged = nullptr;
        m_session->onShowError = nullptr;
        m_session->onOpponentDisconnected = nullptr;
        m_session->onGameOver = nullptr;
    }
    m_session.reset();
    m_fullscreen.reset();
}

UnifiedGameController* MultiplayerGameScreen::controller() const { return m_session->controller(); }

// Null in every view but the match.
UnifiedGameScreenBody* MultiplayerGameScreen::body() const {
    return m_view == View::match ? qobject_cast<UnifiedGameScreenBody*>(m_content.data()) : nullptr;
}

bool MultiplayerGameScreen::_isOnline() const { return m_session->config().networkMode == NetworkMode::online; }

// The order of the tests is the priority: loading hides an error, and an error hides a missing
// controller. View::match is therefore returned only when a controller exists, which
// _buildMatchView() relies on.
MultiplayerGameScreen::View MultiplayerGameScreen::_chooseView() const {
    if (m_session->isLoading()) {
        return View::loading;
    }
    if (m_session->error()) {
        return View::error;
    }
    if (!m_session->controller()) {
        return View::noController;
    }
    return View::match;
}

void MultiplayerGameScreen::_rebuild() {
    if (!m_session) {
        return;
    }
    const View view = _chooseView();
    // m_content is tested too, because m_view already has a value before the first page is built.
    // An unchanged view keeps its page; while loading, only the status text is replaced, so the
    // spinner runs on undisturbed.
    if (view == m_view && m_content) {
        if (view == View::loading && m_loadingStatus) {
            m_loadingStatus->setText(QString::fromStdString(m_session->loadingStatus()));
        }
        // The match page follows the controller by itself.
        return;
    }
    m_view = view;
    showHostPage(*this, m_content, _buildView(view));
}

QWidget* MultiplayerGameScreen::_buildView(View view) {
    switch (view) {
    case View::match:
        return _buildMatchView();
    case View::loading:
        return _buildLoadingView();
    case View::error:
        return _buildErrorView();
    case View::noController:
        return _buildNoControllerView();
    }
    return nullptr;
}

QWidget* MultiplayerGameScreen::_buildLoadingView() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addStretch(1);
    auto* spinner = new ProgressSpinner(40, 4.0, netPanelColor(lightBlue.shade(300)));
    spinner->setObjectName("loadingSpinner");
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    // Kept in a field so that _rebuild() can change the text while this page stays up.
    m_loadingStatus = netScreenText(QString::fromStdString(m_session->loadingStatus()), 15, grey.shade(300));
    m_loadingStatus->setObjectName("loadingStatus");
    m_loadingStatus->setAlignment(Qt::AlignCenter);
    column->addWidget(m_loadingStatus);
    column->addStretch(1);
    // Leaves without a question, since no match is running yet.
    return netScreenPage(blueGrey.shade(900), body, [this] { _leaveToMenu(); });
}

QWidget* MultiplayerGameScreen::_buildErrorView() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(32, 0, 32, 0);
    column->addStretch(1);
    auto* icon = new QLabel(QString(QChar(MaterialIcons::error)));
    icon->setObjectName("errorIcon");
    icon->setFont(MaterialIcons::font(64));
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(onlineCss(red.shade(400))));
    column->addWidget(icon);
    column->addSpacing(12);
    auto* message = netScreenText(QString::fromStdString(m_session->error().value_or("")), 15, grey.shade(200));
    message->setObjectName("errorText");
    message->setAlignment(Qt::AlignCenter);
    column->addWidget(message);
    column->addSpacing(20);
    auto* back = new QPushButton(QStringLiteral("Back"));
    back->setObjectName("backButton");
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px; "
                                       "font-size: 14px; font-weight: bold; padding: 9px 28px; }")
                            .arg(onlineCss(red.shade(700))));
    connect(back, &QPushButton::clicked, this, [this] { NavExt::backOrFallback(this, "/main-menu"); });
    column->addWidget(back, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // No arrow in the bar: the button in the body is the way back, and the next line registers it
    // as the page's back control.
    QWidget* page = netScreenPage(red.shade(800), body, {});
    NavExt::setBackControl(page, back);
    return page;
}

QWidget* MultiplayerGameScreen::_buildNoControllerView() {
    auto* page = new QWidget;
    page->setObjectName("MultiplayerPage");
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("QWidget#MultiplayerPage { background: black; }"));
    auto* column = new QVBoxLayout(page);
    auto* text = netScreenText(QStringLiteral("No controller"), 16, grey.shade(300));
    text->setObjectName("noControllerText");
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    return page;
}

QWidget* MultiplayerGameScreen::_buildMatchView() {
    MatchPageChoices choices;
    const LifeGuard life = m_life.guard();
    choices.onBack = [this, life] {
        if (life) {
            _askThenLeave();
        }
    };
    choices.actionPanel = [this, life](UnifiedGameScreenBody& body) -> MatchActionPanel {
        // The panel's callbacks keep this raw pointer. That holds because the destructor deletes
        // the match page before the session that provides the controller.
        UnifiedGameController* c = &body.controller();
        MultiplayerActionPanel::Callbacks callbacks;
        callbacks.onEndTurn = [c] { c->endTurn(); };
        callbacks.onConfirmTribute = [c] { c->confirmTributeSelection(); };
        callbacks.onCancelTribute = [c] { c->cancelTributeSelection(); };
        // The panel's exit button and the page's back action share _askThenLeave(), so both ask
        // the same question.
        callbacks.onLeave = [this, life] {
            if (life) {
                _askThenLeave();
            }
        };
        auto* panel = new MultiplayerActionPanel(std::move(callbacks), nullptr, m_timers);
        panel->setController(c);
        m_panel = panel;
        // The second value is the panel's refresh function: passing the same controller again
        // makes the panel lay itself out and repaint.
        return {panel, [panel, c] { panel->setController(c); }};
    };
    choices.peerAvatar = m_session->peerAvatar();
    // The controller is dereferenced without a test, as this view is chosen only when there is
    // one.
    return buildMatchPage(*m_session->controller(), std::move(choices), this);
}

void MultiplayerGameScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The page is not in a layout, so its size has to follow the screen's by hand.
    if (m_content) {
        m_content->setGeometry(rect());
    }
}

void MultiplayerGameScreen::_leaveToMenu() { NavExt::toMainMenu(this); }

// True only while leaving would abandon an undecided game: the match is on display, no winner text
// has been set, and neither the phase nor the game state reports the end.
bool MultiplayerGameScreen::_isMatchInProgress() const {
    const UnifiedGameController* c = m_session->controller();
    if (m_view != View::match || !c || c->winnerText || !c->gameManager->gameState) {
        return false;
    }
    const GameState& game = *c->gameManager->gameState;
    return game.phase != GamePhase::gameOver && !game.isGameOver();
}

QString MultiplayerGameScreen::leaveQuestionText() const {
    return _isOnline() ? QStringLiteral("It counts as a loss.") : QString::fromLatin1(LeaveMatchDialog::kDefaultText);
}

void MultiplayerGameScreen::_askThenLeave() {
    // The match may end while the question is open: leaving then costs nothing more.
    m_leaveQuestion.leaveThen(
        this, _isMatchInProgress(), [this] { _leaveToMenu(); }, leaveQuestionText());
}

void MultiplayerGameScreen::_showError(const std::string& text) {
    showMatchSnack(this, text, kErrorToastMs, netPanelColor(red.shade(700)));
}

// The screen's members are used only before the wait begins, so this coroutine can finish after
// the screen is gone. The timer completes a copy of the completer, which shares its state with the
// one awaited here.
QCoro::Task<void> MultiplayerGameScreen::_wait(int ms) {
    Completer<void> done;
    // Timed on the application, so that the wait always ends; the caller checks the screen after.
    m_timers.singleShot(ms, QCoreApplication::instance(), [done]() mutable { done.complete(); });
    co_await done;
}

// --- The end of the match and the departures ---

void MultiplayerGameScreen::_handleGameOver(const GameOverMessage& over) {
    const std::string tag = _isOnline() ? "[Online] " : "[LanClient] ";
    // The reason arrived over the network, so it passes through printableForLog() before it
    // reaches the log.
    logLine(tag + "Game over: winner=" + std::to_string(over.winner()) + ", reason=" + printableForLog(over.reason()));
    UnifiedGameController* c = m_session->controller();
    if (!c || !c->gameManager->gameState) {
        return;
    }
    const GameState& game = *c->gameManager->gameState;
    std::optional<Player> winner;
    // Stays in place for every winner number other than 1 and 2, for example 0; the winner itself
    // is then left empty.
    std::string winnerName = "Draw";
    if (over.winner() == 1) {
        winner = Player::player1;
        winnerName = game.player1.name;
    } else if (over.winner() == 2) {
        winner = Player::player2;
        winnerName = game.player2.name;
    }
    c->presentResult(winnerName, winner, over.reason());
    // Ratings are fetched only for online games. The fetch is detached, so the result appears at
    // once and the new rating follows later.
    if (_isOnline()) {
        detach(_fetchEloChange(), "MultiplayerGameScreen._fetchEloChange");
    }
}

void MultiplayerGameScreen::_handleOpponentDisconnected() {
    if (!m_life.isAlive()) {
        return;
    }
    UnifiedGameController* c = m_session->controller();
    // The match already has its result, and a connection that closes afterwards must not replace
    // it or open a dialog.
    if (c && c->winnerText) {
        return;
    }
    if (_isOnline()) {
        // Online the server tells an opponent's departure with "game_over"; a close without it is
        // this program's own connection, which is no victory.
        _handleConnectionLost();
        return;
    }
    if (c && c->remoteController) {
        c->remoteController->dispose();
    }
    if (c && c->gameManager->gameState) {
        // Off the online service the side that stays wins: if the local player is player2, the
        // name and the winner are both player2's.
        const Player local = c->localPlayer();
        const GameState& game = *c->gameManager->gameState;
        c->presentResult(local == Player::player1 ? game.player1.name : game.player2.name, local,
                         "Opponent disconnected");
        // The match is decided: its turn loop would otherwise play this side on, turn after turn,
        // against a side that can no longer act.
        if (c->gameManager->turnManager) {
            c->gameManager->turnManager->reset();
        }
    }
    detach(_showDepartureDialog(QStringLiteral("Opponent Disconnected"),
                                QStringLiteral("Your opponent has left the game.")),
           "MultiplayerGameScreen.opponentDialog");
}

void MultiplayerGameScreen::_handleConnectionLost() {
    if (m_connectionLost) {
        // A reconnection that opened and closed again: its own wait hears of it.
        if (m_rejoinAnswer) {
            m_rejoinAnswer->complete(RejoinAnswer::silent);
        }
        return;
    }
    // Set before anything else, so that further closes of the same connection take the branch
    // above and start no second reconnection or dialog. Only a successful rejoin clears it; after
    // giving up it stays set.
    m_connectionLost = true;
    logLine("[Online] Connection to the game server lost");
    GameConnection* connection = m_session->connection();
    // Rejoining needs both the join data from the options and a connection to send it on; without
    // either, the player is told at once that the connection is lost.
    if (m_options.rejoin && connection) {
        detach(_reconnectToGameServer(), "MultiplayerGameScreen.reconnect");
        return;
    }
    detach(
        _showDepartureDialog(QStringLiteral("Connection Lost"), QStringLiteral("Connection to the game server lost")),
        "MultiplayerGameScreen.lostDialog");
}

QCoro::Task<void> MultiplayerGameScreen::_reconnectToGameServer() {
    const LifeGuard life = m_life.guard();
    GameConnection* connection = m_session->connection();
    // The connection's own reconnection starts its count again at every open and sends no join;
    // this one keeps the bound across the attempts and joins on each.
    const std::string url = connection->serverUrl().value_or(m_session->config().gameServerUrl.value_or(""));
    // The address has been copied before this, so the attempts below do not depend on what the
    // connection keeps after a disconnect.
    connection->disconnect();
    m_reconnecting = true;
    // Detached, so the dialog stays open while the loop runs. If its button takes the player away
    // and the screen is destroyed, the guard ends the loop at its next check.
    detach(
        _showDepartureDialog(QStringLiteral("Connection Lost"), QStringLiteral("Reconnecting to the game server...")),
        "MultiplayerGameScreen.reconnectDialog");
    for (int attempt = 0; attempt < GameConnection::kMaxReconnectAttempts; ++attempt) {
        // The shift doubles the wait on each attempt: a base of b gives b, 2b, 4b and so on. The
        // first attempt waits as well.
        co_await _wait(GameConnection::kBaseReconnectDelayMs << attempt);
        // The connection is fetched from the session again after every wait and not held in a
        // pointer, as it may have gone in the meantime.
        if (!life || !m_session->connection()) {
            co_return;
        }
        logLine("[Online] Reconnecting to the game server (attempt " + std::to_string(attempt + 1) + "/" +
                std::to_string(GameConnection::kMaxReconnectAttempts) + ")");
        const bool opened = co_await m_session->connection()->connect(url, false);
        if (!life || !m_session->connection()) {
            co_return;
        }
        // A failed opening uses up an attempt, just as an unanswered join does.
        if (!opened) {
            continue;
        }
        std::string reason;
        const RejoinAnswer answer = co_await _sendRejoin(&reason);
        if (!life || !m_session->connection()) {
            co_return;
        }
        if (answer == RejoinAnswer::accepted) {
            logLine("[Online] Rejoined the game");
            // Both flags are cleared before the dialog closes, so a later loss is handled as a new
            // one with the full number of attempts.
            m_reconnecting = false;
            m_connectionLost = false;
            _closeDialog();
            co_return;
        }
        // The connection opened but the join did not succeed, so it is closed before the next try
        // or before giving up.
        m_session->connection()->disconnect();
        // A refusal is the server's decision and ends the loop; silence only moves on to the next
        // attempt.
        if (answer == RejoinAnswer::refused) {
            logLine("[Online] Rejoin refused: " + printableForLog(reason));
            break;
        }
    }
    m_reconnecting = false;
    logLine("[Online] Reconnection to the game server given up");
    _closeDialog();
    detach(
        _showDepartureDialog(QStringLiteral("Connection Lost"), QStringLiteral("Connection to the game server lost")),
        "MultiplayerGameScreen.lostDialog");
}

// Sends the join and waits for acceptance, refusal or silence. The text behind reason is written
// only if the screen is still alive, and it is empty unless the server refused. The caller must
// keep the string alive until the answer is there, as _reconnectToGameServer() does with a local
// of its own frame.
QCoro::Task<MultiplayerGameScreen::RejoinAnswer> MultiplayerGameScreen::_sendRejoin(std::string* reason) {
    const LifeGuard life = m_life.guard();
    GameConnection* connection = m_session->connection();
    Completer<RejoinAnswer> answer;
    // The field shares its state with the local completer, so the destructor and
    // _handleConnectionLost() can end the wait. Answer, timeout and closing may each call
    // complete(), so Completer has to tolerate calls after the first.
    m_rejoinAnswer = answer;
    auto refusal = std::make_shared<std::string>();
    // The session's router stays in place for everything but the answer to the join.
    std::function<void(const GameMessage&)> routed = connection->onMessage;
    // The former handler is captured by value, so ordinary game messages that arrive during the
    // wait still reach the session.
    connection->onMessage = [answer, routed, refusal](const GameMessage& message) mutable {
        if (message.as<JoinAccepted>()) {
            answer.complete(RejoinAnswer::accepted);
        } else if (const auto* rejected = message.as<JoinRejected>()) {
            *refusal = rejected->reason();
            answer.complete(RejoinAnswer::refused);
        } else if (routed) {
            routed(message);
        }
    };
    // A server that accepts the connection but never answers the join would otherwise hold up the
    // remaining attempts for good.
    m_timers.singleShot(kRejoinAnswerMs, QCoreApplication::instance(),
                        [answer]() mutable { answer.complete(RejoinAnswer::silent); });
    // Sent last, once the handler and the timeout are in place, so that even an immediate answer
    // is caught.
    connection->send(JoinRequest(*m_options.rejoin));
    const RejoinAnswer result = co_await answer;
    if (!life) {
        co_return result;
    }
    // From here on a closing connection must find no pending answer, as nobody waits for one any
    // more.
    m_rejoinAnswer.reset();
    if (GameConnection* still = m_session->connection()) {
        // Puts the session's own router back, whatever the answer was, so that the next attempt
        // does not wrap this handler in another.
        still->onMessage = routed;
    }
    *reason = *refusal;
    co_return result;
}

// Takes its texts by value, because a coroutine can outlive the arguments of its caller. Without a
// navigator it shows nothing.
QCoro::Task<void> MultiplayerGameScreen::_showDepartureDialog(QString title, QString text) {
    const LifeGuard life = m_life.guard();
    Navigator* navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    // Only one departure dialog is open at a time; the coroutine waiting on the former one
    // receives "closed" and ends.
    _closeDialog();
    ConfirmDialog::Spec spec;
    spec.title = std::move(title);
    spec.text = std::move(text);
    spec.buttons = {{QStringLiteral("Return to Menu"), "menu", ConfirmDialog::Button::Style::filled, red.shade(700)}};
    // A click beside the dialog does not dismiss it; the button and Escape both answer "menu".
    spec.barrierDismissible = false;
    auto* dialog = new ConfirmDialog(std::move(spec));
    dialog->setObjectName("departureDialog");
    // Escape answers as the dialog's one button does.
    Navigator::setEscapeAction(dialog,
                               [navigator, dialog] { navigator->closeDialog(dialog, std::any(std::string("menu"))); });
    m_dialog = dialog;
    m_dialogNavigator = navigator;
    const std::any result = co_await navigator->showDialog(dialog, false);
    if (!life) {
        co_return;
    }
    // The pointer form of any_cast gives null for an empty or differently typed result where the
    // reference form would throw.
    const auto* chosen = std::any_cast<std::string>(&result);
    if (!chosen || *chosen != "menu") {
        // Closed by the screen itself (a rejoin that worked, or another dialog in its place).
        co_return;
    }
    // The dialog has been answered, so it is forgotten before leaving; otherwise _closeDialog() in
    // the destructor would try to close it again.
    m_dialog = nullptr;
    _leaveToMenu();
}

void MultiplayerGameScreen::_closeDialog() {
    QWidget* dialog = m_dialog;
    // Cleared before the close, which can wake the coroutine awaiting the dialog; that one must
    // not find a dialog here that is already closing.
    m_dialog = nullptr;
    // Null while the navigator itself is being destroyed: its dialogs go with it.
    if (auto* navigator = qobject_cast<Navigator*>(m_dialogNavigator.data()); navigator && dialog) {
        // Any answer other than "menu" keeps the waiting coroutine from leaving the screen, which
        // is what lets a successful rejoin return to the match.
        navigator->closeDialog(dialog, std::any(std::string("closed")));
    }
}

QCoro::Task<void> MultiplayerGameScreen::_fetchEloChange() {
    if (!_isOnline()) {
        co_return;
    }
    AuthService& auth = AuthService::instance();
    // Without a token there is no signed-in user whose profile could be fetched.
    if (!auth.token()) {
        co_return;
    }
    const LifeGuard life = m_life.guard();
    // Read before the waits, so that it is the rating from before the new profile arrives. With no
    // user loaded, 1000 is taken as the old rating.
    const int64_t oldElo = auth.currentUser() ? auth.currentUser()->currentElo : 1000;
    try {
        co_await _wait(kEloFetchDelayMs);
        if (!life) {
            co_return;
        }
        const UserProfile profile = co_await auth.getProfile();
        if (!life) {
            co_return;
        }
        UnifiedGameController* c = m_session->controller();
        if (!c) {
            co_return;
        }
        const int64_t change = profile.currentElo - oldElo;
        // Both values are set before the listeners are told, so they see a matching pair. From
        // 1200 to 1216 the change is 16, and the log shows +16; a negative change brings its own
        // minus sign.
        c->newElo = profile.currentElo;
        c->eloChange = change;
        c->notifyListeners();
        logLine("[Online] ELO updated: " + std::to_string(oldElo) + " → " + std::to_string(profile.currentElo) + " (" +
                (change >= 0 ? "+" : "") + std::to_string(change) + ")");
    } catch (const std::exception& error) {
        // A failed fetch is only logged: the result of the match stays on display without a rating
        // change. The guard is checked here too, because the exception may arrive after the screen
        // is gone.
        if (life) {
            logLine(std::string("[Online] Failed to fetch ELO update: Exception: ") + error.what());
        }
    }
}

} // namespace zd
