/*
 * Runs a match on one screen: it loads a deck, starts the game with it for both sides and turns
 * taps into calls on GameManager. The selection (m_selectedUnit, m_selectedCard) and the two modes
 * live in the screen, while the rules and the board live in the manager. Each handler changes that
 * state first and then calls rebuild, which throws away the whole view and builds it again from
 * the current values. Set-up is a coroutine that can outlast the screen, so it checks a shared
 * alive flag after each wait.
 */
#include "screens/gameplay_screen.h"

#include "data/database_helper.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "services/card_loader_service.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <nlohmann/json.hpp>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>
#include <stdexcept>

namespace zd {

namespace {

using namespace MaterialColors;

// How long a refusal message stays up, in milliseconds.
constexpr int kSnackMs = 2000;

// Writes a colour in style sheet form with alpha from 0 to 255: 0xFF1565C0 becomes "rgba(21, 101,
// 192, 255)".
QString css(QRgb rgb) {
    const QColor c = QColor::fromRgba(rgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The set-up's own failures read like a plain exception: "Exception: " and the message.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error("Exception: " + message); }

// The match is exact and in lower case; an empty or other word falls through to blue.
QRgb karmaColor(const std::string& karma) {
    if (karma == "white") {
        return amber.shade(500);
    }
    if (karma == "black") {
        return deepPurple.shade(500);
    }
    if (karma == "neutral") {
        return grey.shade(500);
    }
    return blue.shade(500);
}

// Returned without a parent; the layout it is added to gives it one. It serves as the whole bar
// while loading or on an error, and as the title part of the match bar.
QLabel* appBar(const QString& title) {
    auto* bar = new QLabel(title);
    bar->setObjectName("title");
    bar->setFixedHeight(56);
    bar->setContentsMargins(16, 0, 16, 0);
    bar->setStyleSheet(QStringLiteral("background: %1; color: white; font-size: 20px;").arg(css(grey.shade(900))));
    return bar;
}

QLabel* badge(const QString& text, QRgb color, char16_t icon = 0) {
    // The text is escaped before it is put inside the markup below; escaping afterwards would turn
    // the span and b tags into visible text.
    QString html = text.toHtmlEscaped();
    if (icon != 0) {
        // The three values go into one arg call, which fills all places in a single pass, so a
        // "%1" inside the text would not be replaced again. Without an icon the text stays
        // unbolded.
        html = QStringLiteral("<span style=\"font-family:'%1'; font-size:14px;\">%2</span> <b>%3</b>")
                   .arg(MaterialIcons::kFamily, QString(QChar(icon)), html);
    }
    auto* label = new QLabel(html);
    label->setTextFormat(Qt::RichText);
    label->setStyleSheet(
        QStringLiteral("background: %1; color: white; border-radius: 8px; padding: 2px 8px;").arg(css(color)));
    return label;
}

// The 9 x 9 board, painted in one widget; a click on a cell reports its position.
class PlainBoardGrid : public QWidget {
public:
    // Holds nothing but the screen: each paint asks it anew for cell colours and units, so the
    // grid can't show a stale board once it is repainted.
    explicit PlainBoardGrid(GameplayScreen* screen) : m_screen(screen) {
        setObjectName("board");
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Height equals width, which keeps the board square at whatever width the scroll area gives
    // it.
    int heightForWidth(int w) const override { return w; }
    QSize sizeHint() const override { return {600, 600}; }

    QRect cellRect(int index) const {
        constexpr int kPad = 8;
        constexpr int kGap = 2;
        const int n = GameplayScreen::kBoardSize;
        // The width less both paddings and the eight gaps is shared by nine cells. At 600 px that
        // is (600 - 16 - 16) / 9, about 63.1 per cell. The minimum of 1 keeps the size positive in
        // a very narrow widget.
        const double cell = std::max(1.0, (width() - 2.0 * kPad - (n - 1) * kGap) / n);
        const int row = index / n;
        const int col = index % n;
        // Index 40 is row 4, column 4; at 600 px its left edge is 8 + 4 * 65.1, about 268.
        // Rounding comes last, so errors don't add up across the row.
        return QRectF(kPad + col * (cell + kGap), kPad + row * (cell + kGap), cell, cell).toRect();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor::fromRgba(grey.shade(900)));
        const int n = GameplayScreen::kBoardSize;
        for (int i = 0; i < n * n; ++i) {
            const Position pos(i / n, i % n);
            const QRect r = cellRect(i);
            p.fillRect(r, QColor::fromRgba(m_screen->cellColor(pos)));
            p.setPen(QPen(QColor::fromRgba(grey.shade(700)), 1));
            p.setBrush(Qt::NoBrush);
            // Moving the outline in by half a pixel puts the 1 px pen on whole pixels inside the
            // cell.
            p.drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
            if (auto unit = m_screen->unitAt(pos)) {
                paintUnit(p, QRectF(r).adjusted(2, 2, -2, -2), *unit);
            }
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            return;
        }
        const int n = GameplayScreen::kBoardSize;
        for (int i = 0; i < n * n; ++i) {
            // Uses the same cellRect as the painting, so the hit area matches what is drawn. A
            // click in a gap or in the padding matches no cell and does nothing.
            if (cellRect(i).contains(event->position().toPoint())) {
                const Position pos(i / n, i % n);
                m_screen->onCellTap(pos, m_screen->unitAt(pos));
                // Leaves at once, because the tap may have rebuilt the screen and taken this grid
                // out of it.
                return;
            }
        }
    }

private:
    static void paintUnit(QPainter& p, const QRectF& box, const UnitOnBoard& unit) {
        // The colours follow the owner and not the turn: player1 is blue and the other side red
        // throughout the match.
        const bool mine = unit.owner == Player::player1;
        const QColor statColor = QColor::fromRgba(mine ? blue.shade(200) : red.shade(200));
        const QColor iconColor = QColor::fromRgba(mine ? blue.shade(500) : red.shade(500));
        QFont font = p.font();
        font.setPointSize(8);
        font.setBold(true);
        const double line = QFontMetricsF(font).height();
        // Two text lines and a 16 px icon form one block centred in the cell. With a line height
        // of 12 the block is 40 high and starts 20 above the centre; y then moves down part by
        // part.
        const double total = line * 2 + 16;
        double y = box.center().y() - total / 2;
        p.setFont(font);
        p.setPen(statColor);
        p.drawText(QRectF(box.left(), y, box.width(), line), Qt::AlignCenter,
                   QString("%1/%2").arg(unit.atk).arg(unit.def));
        y += line;
        font.setBold(false);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(box.left(), y, box.width(), line), Qt::AlignCenter,
                   QString::fromUtf8("\u2764") + QString::number(unit.currentHp));
        y += line;
        // A card that doesn't carry the flag counts as an ordinary unit.
        const bool starting = unit.card->is_starting_unit.value_or(false);
        MaterialIcons::paint(p, starting ? MaterialIcons::star : MaterialIcons::person,
                             QRectF(box.center().x() - 8, y, 16, 16), 16, iconColor);
    }

    GameplayScreen* m_screen;
};

// One card of the hand strip.
class HandCard : public QWidget {
public:
    // The selected state is fixed when the tile is made. A new selection shows up because rebuild
    // creates new tiles.
    HandCard(CardModelPtr card, bool selected, std::function<void()> onTap)
        : m_card(std::move(card)), m_selected(selected), m_onTap(std::move(onTap)) {
        setFixedWidth(80);
        setCursor(Qt::PointingHandCursor);
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor karma = QColor::fromRgba(karmaColor(m_card->karma));
        p.setPen(QPen(karma, 2));
        p.setBrush(QColor::fromRgba(m_selected ? yellow.shade(700) : grey.shade(800)));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        QFont font = p.font();
        double y = 10;
        p.setPen(Qt::NoPen);
        p.setBrush(karma);
        p.drawEllipse(QPointF(width() / 2.0, y + 12), 12, 12);
        font.setPointSize(12);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(width() / 2.0 - 12, y, 24, 24), Qt::AlignCenter, QString::number(m_card->cost));
        // The cost circle covers y 10 to 34, so the name starts at 38.
        y += 28;
        font.setPointSize(10);
        font.setBold(false);
        p.setFont(font);
        const QFontMetricsF metrics(font);
        const QRectF nameBox(4, y, width() - 8, metrics.height() * 2);
        QString name = QString::fromStdString(m_card->name);
        // The name box is two lines high. On a tile 80 wide it measures 72, so a name longer than
        // 144 px in one line is cut to 140 with an ellipsis before it is wrapped.
        if (metrics.horizontalAdvance(name) > nameBox.width() * 2) {
            name = metrics.elidedText(name, Qt::ElideRight, nameBox.width() * 2 - 4);
        }
        p.drawText(nameBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, name);
        y += nameBox.height();
        // A card without stats gets no such line. A missing attack or defence is written as 0, as
        // in "3/0/5".
        if (m_card->stats) {
            font.setPointSize(9);
            p.setFont(font);
            const CardStats& s = *m_card->stats;
            p.drawText(QRectF(0, y, width(), 16), Qt::AlignCenter,
                       QString("%1/%2/%3").arg(s.atk.value_or(0)).arg(s.def.value_or(0)).arg(s.hp));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && m_onTap) {
            m_onTap();
        }
    }

private:
    CardModelPtr m_card;
    bool m_selected;
    std::function<void()> m_onTap;
};

} // namespace

// A number that matches none of the cases gives an empty string, and the phase label then stays
// blank.
QString GameplayScreen::phaseLabel(int phase) {
    switch (static_cast<GamePhase>(phase)) {
    case GamePhase::mulligan:
        return "Mulligan Phase";
    case GamePhase::setup:
        return "Setup Phase";
    case GamePhase::standbyPhase:
        return "Standby Phase";
    case GamePhase::drawPhase:
        return "Draw Phase";
    case GamePhase::mainPhase:
        return "Main Phase";
    case GamePhase::preCombatPhase:
        return "Pre-Combat Phase";
    case GamePhase::battlePhase:
        return "Battle Phase";
    case GamePhase::postCombatPhase:
        return "Post-Combat Phase";
    case GamePhase::endPhase:
        return "End Phase";
    case GamePhase::gameOver:
        return "Game Over";
    }
    return {};
}

// m_cardLoader is built from m_database, so m_database has to be declared first in the class:
// members are initialised in the order of declaration.
GameplayScreen::GameplayScreen(QWidget* parent)
    : QWidget(parent), m_gameManager(std::make_unique<GameManager>()), m_database(DatabaseHelper::instance()),
      m_cardLoader(std::make_unique<CardLoaderService>(m_database)) {
    setObjectName("GameplayScreen");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0x14, 0x12, 0x18));
    setPalette(palette);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Needs m_layout, as rebuild puts its content there.
    rebuild();
    // A constructor can't wait, so the set-up is detached. Its first part, up to the first real
    // suspension, already runs inside this call, and so the layout has to be ready.
    detach(initializeGame(), "gameplay set-up");
}

// The flag is cleared first. A set-up still suspended holds its own shared copy, finds false when
// it resumes and leaves without touching the screen.
GameplayScreen::~GameplayScreen() {
    *m_alive = false;
    // The match goes with the screen, so its per-match controllers stop their work.
    m_selectedUnit.reset();
    m_gameManager.reset();
}

// Loads the first deck listed, its cards and its king, and starts the match with them. Whatever
// goes wrong ends as a text in m_errorText, so the caller needn't handle exceptions.
QCoro::Task<void> GameplayScreen::initializeGame() {
    // A local copy of the pointer: after a wait the screen may be gone, and then m_alive itself
    // could no longer be read.
    const std::shared_ptr<bool> alive = m_alive;
    DatabaseHelper& database = m_database;
    CardLoaderService& loader = *m_cardLoader;
    m_loading = true;
    m_errorText.reset();
    // Shows the loading view, because m_loading was set just above.
    rebuild();
    // The error is collected in a local and reaches the member only after the last alive check.
    std::optional<std::string> failure;
    CardModelPtr king;
    std::vector<CardModelPtr> cards;
    try {
        const std::vector<SqlRow> decks = co_await database.getAllDecks();
        if (!*alive) {
            co_return;
        }
        if (decks.empty()) {
            fail("No decks available. Please create a deck first.");
        }
        // Takes the first row, so the order in which getAllDecks lists the decks decides which one
        // is played. A row without the column throws here and is reported like the other failures.
        const std::string deckName = decks.front().at("deck_name").get<std::string>();
        const std::optional<SavedDeck> deck = co_await database.loadDeck(deckName);
        if (!*alive) {
            co_return;
        }
        if (!deck) {
            fail("Failed to load deck");
        }
        // Spreads the counts into a flat list: one card with quantity 3 and another with 2 give
        // five entries. Copies of a card share one CardModel, and a quantity of 0 or less adds
        // nothing.
        for (const auto& [cardId, quantity] : deck->cardCounts) {
            CardModelPtr card = co_await loader.getCardById(cardId);
            if (!*alive) {
                co_return;
            }
            // A card the database no longer holds is left out.
            for (int64_t i = 0; card && i < quantity; ++i) {
                cards.push_back(card);
            }
        }
        king = co_await loader.getCardById(deck->kingCardId);
        if (!*alive) {
            co_return;
        }
        if (!king) {
            fail("King card not found");
        }
        // Both sides play the same deck under the same king. Each gets its own vector, so changing
        // one list leaves the other alone, while the card models in them are shared.
        std::vector<CardModelPtr> deck1 = cards;
        std::vector<CardModelPtr> deck2 = cards;
        m_gameManager->initializeGame(king, deck1, "Player", king, deck2, "Opponent");
    } catch (const std::exception& e) {
        // The prefixes add up: a deck that can't be loaded reads "Failed to initialize game:
        // Exception: Failed to load deck".
        failure = std::string("Failed to initialize game: ") + e.what();
    }
    // Tested again because a wait can also end in an exception, which jumps past the checks inside
    // the try block.
    if (!*alive) {
        co_return;
    }
    // Both members must be set before rebuild, which chooses between the loading, error and match
    // views by them.
    m_loading = false;
    m_errorText = failure;
    rebuild();
}

// Gives nullptr for a position off the board, for an empty cell and while there is no game state,
// so painting can call it for each cell without a check of its own.
std::shared_ptr<UnitOnBoard> GameplayScreen::unitAt(const Position& position) const {
    if (position.row < 0 || position.row >= kBoardSize || position.col < 0 || position.col >= kBoardSize) {
        return nullptr;
    }
    const GameState* state = m_gameManager ? m_gameManager->gameState.get() : nullptr;
    if (state == nullptr) {
        return nullptr;
    }
    const auto it = state->unitsByCell.find(position);
    return it == state->unitsByCell.end() ? nullptr : it->second;
}

// The first match wins: the selected unit's cell, then a reachable cell in move mode, then a
// target in attack mode, then the zone. It runs once per cell in each paint, so work added here is
// done 81 times.
QRgb GameplayScreen::cellColor(const Position& position) const {
    if (m_selectedUnit && m_selectedUnit->position == position) {
        return yellow.shade(700);
    }
    if (m_moveMode && m_selectedUnit) {
        const auto cells = m_gameManager->getValidMovePositions(m_selectedUnit);
        if (std::find(cells.begin(), cells.end(), position) != cells.end()) {
            return green.shade(700);
        }
    }
    if (m_attackMode && m_selectedUnit) {
        for (const auto& target : m_gameManager->getValidAttackTargets(m_selectedUnit)) {
            if (target->position == position) {
                return red.shade(700);
            }
        }
    }
    // The plain board has three bands of three rows: 0 to 2 red, 3 to 5 grey and 6 to 8 blue.
    if (position.row <= 2) {
        return red.shade(800);
    }
    if (position.row <= 5) {
        return grey.shade(800);
    }
    return blue.shade(800);
}

// Tries the tap as a move, an attack, a card play and a selection, in that order. The unit is
// passed by value, so it stays alive even if an attack takes it off the board.
void GameplayScreen::onCellTap(const Position& position, std::shared_ptr<UnitOnBoard> unit) {
    if (m_gameManager->gameState == nullptr) {
        return;
    }
    if (m_moveMode && m_selectedUnit) {
        // The manager answers with a text when it refuses and with nothing on success. After a
        // refusal the tap goes on to the cases below: a refused move onto another unit of the
        // current player shows the message, then selects that unit and leaves move mode.
        if (auto refusal = m_gameManager->moveUnit(m_selectedUnit, position)) {
            showError(*refusal);
        } else {
            m_selectedUnit.reset();
            m_moveMode = false;
            rebuild();
            return;
        }
    }
    // A tap on an empty cell is no attack; it skips this block and attack mode stays on.
    if (m_attackMode && m_selectedUnit && unit) {
        if (auto refusal = m_gameManager->attackWithUnit(m_selectedUnit, unit)) {
            showError(*refusal);
        } else {
            m_selectedUnit.reset();
            m_attackMode = false;
            rebuild();
            return;
        }
    }
    // Just unit cards are placed by tapping a cell. After a refusal the card stays selected, so
    // another cell can be tried.
    if (m_selectedCard && m_selectedCard->isUnit()) {
        if (auto refusal = m_gameManager->playCard(m_selectedCard, position)) {
            showError(*refusal);
        } else {
            m_selectedCard.reset();
            rebuild();
            return;
        }
    }
    // Units of the side that isn't on turn can't be selected. A new selection starts with both
    // modes off, since they were meant for the earlier unit.
    if (unit && unit->owner == m_gameManager->gameState->currentPlayer) {
        m_selectedUnit = unit;
        m_moveMode = false;
        m_attackMode = false;
        rebuild();
    }
}

void GameplayScreen::onHandCardTap(const CardModelPtr& card) {
    // A second tap on the selected card clears the selection. Cards are compared by pointer, not
    // by name.
    m_selectedCard = m_selectedCard == card ? nullptr : card;
    m_selectedUnit.reset();
    m_moveMode = false;
    m_attackMode = false;
    rebuild();
}

void GameplayScreen::pressMove() {
    // The same condition enables the button in buildActionBar; the test here also covers a call
    // that doesn't come from the button.
    if (!m_selectedUnit || !m_selectedUnit->canMove()) {
        return;
    }
    // A second press leaves the mode again. Turning the other mode off keeps at most one of the
    // two active, which onCellTap and cellColor count on.
    m_moveMode = !m_moveMode;
    m_attackMode = false;
    rebuild();
}

void GameplayScreen::pressAttack() {
    // Mirrors the enabled state of the Attack button; the two conditions should be changed
    // together.
    if (!m_selectedUnit || m_selectedUnit->hasAttacked || m_selectedUnit->isTapped) {
        return;
    }
    m_attackMode = !m_attackMode;
    m_moveMode = false;
    rebuild();
}

void GameplayScreen::pressEndTurn() {
    if (m_gameManager->gameState == nullptr) {
        return;
    }
    m_gameManager->endTurn();
    // Selections and modes belong to the turn that has just ended, so they are all dropped before
    // the view is drawn again.
    m_selectedUnit.reset();
    m_selectedCard.reset();
    m_moveMode = false;
    m_attackMode = false;
    rebuild();
}

void GameplayScreen::showError(const std::string& text) {
    // Without a navigator around the screen the message is dropped silently.
    if (auto* nav = Navigator::of(this)) {
        nav->showSnackBar(QString::fromStdString(text), kSnackMs, QColor::fromRgba(red.shade(500)));
    }
}

void GameplayScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The board's cells are square and follow the width; the layout re-flows by itself.
}

// Replaces the whole content according to m_loading, m_errorText and the match, in that order, so
// callers must finish their changes first. What only the widgets know is lost, such as how far the
// board or hand was scrolled.
void GameplayScreen::rebuild() {
    if (m_content != nullptr) {
        // Out of the tree at once; deleted later, since a tap inside it may be running.
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_loading) {
        column->addWidget(appBar("Loading Game..."));
        auto* progress = new QProgressBar;
        // An empty range from 0 to 0 turns the bar into a busy indicator without a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedWidth(240);
        column->addStretch(1);
        column->addWidget(progress, 0, Qt::AlignCenter);
        column->addStretch(1);
    } else if (m_errorText) {
        column->addWidget(appBar("Error"));
        column->addStretch(1);
        auto* message = new QLabel(QString::fromStdString(*m_errorText));
        message->setObjectName("errorText");
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        message->setStyleSheet(QStringLiteral("color: %1;").arg(css(red.shade(500))));
        column->addWidget(message);
        column->addSpacing(16);
        auto* back = new QPushButton("Back to Menu");
        back->setObjectName("backButton");
        connect(back, &QPushButton::clicked, this, [this] { NavExt::toMainMenu(this); });
        NavExt::setBackControl(this, back);
        column->addWidget(back, 0, Qt::AlignCenter);
        column->addStretch(1);
    } else {
        column->addWidget(buildMatchView(), 1);
    }
    // Remembered so that the next rebuild can remove it.
    m_content = content;
    m_layout->addWidget(content);
}

QWidget* GameplayScreen::buildMatchView() {
    // Dereferenced without a check, here and in the three builders below, so a match must have
    // been started before this is called.
    const GameState& state = *m_gameManager->gameState;
    const PlayerState& current = state.getCurrentPlayerState();
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget;
    // Makes the plain widget paint the background its style sheet gives it.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("background: %1;").arg(css(grey.shade(900))));
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 16, 0);
    QLabel* title = appBar("Zerith Dromen - Turn " + QString::number(state.turnNumber));
    barRow->addWidget(title, 1);
    auto* flow = new QLabel(QString("Flow: %1/%2").arg(current.currentFlow).arg(current.maxFlow));
    flow->setObjectName("flowBadge");
    flow->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 12px; padding: 4px 12px; "
                                       "font-weight: bold; font-size: 16pt;")
                            .arg(css(blue.shade(500))));
    barRow->addWidget(flow);
    column->addWidget(bar);

    // The opponent's bar is above the board and the player's below it, on the same sides as the
    // red and the blue rows.
    column->addWidget(buildPlayerInfoBar(true));
    auto* scroll = new QScrollArea;
    scroll->setObjectName("boardScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership. Being resizable, it gives the grid its own width; the
    // grid's height follows, and what doesn't fit is reached by scrolling down.
    scroll->setWidget(new PlainBoardGrid(this));
    column->addWidget(scroll, 1);
    column->addWidget(buildPlayerInfoBar(false));
    column->addWidget(buildHandArea());
    column->addWidget(buildActionBar());
    return view;
}

QWidget* GameplayScreen::buildPlayerInfoBar(bool opponent) {
    const GameState& state = *m_gameManager->gameState;
    // Bound to player1 and player2 and not to the turn, so the bars keep their places, unlike the
    // hand strip and the flow badge.
    const PlayerState& player = opponent ? state.player2 : state.player1;
    auto* bar = new QWidget;
    bar->setObjectName(opponent ? "opponentInfoBar" : "playerInfoBar");
    bar->setAttribute(Qt::WA_StyledBackground);
    // The rule names the bar by its object name, because a bare one would also give the labels
    // inside the bar its background and border. The name has to be set before this line.
    bar->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-bottom: 1px solid %3; }")
                           .arg(bar->objectName(), css((opponent ? red : blue).shade(900)), css(grey.shade(700))));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    auto* name = new QLabel(QString::fromStdString(player.name));
    name->setObjectName("playerName");
    name->setStyleSheet("color: white; font-weight: bold; font-size: 16pt;");
    row->addWidget(name, 1);
    // With no champion unit the health badge is left out and the other two remain.
    if (const auto& champion = player.championUnit) {
        row->addWidget(badge(QString("%1/%2").arg(champion->currentHp).arg(champion->maxHp()), green.shade(500),
                             MaterialIcons::favorite));
    }
    auto* deck = badge(QString::number(player.deck.size()), orange.shade(500), MaterialIcons::book);
    deck->setObjectName("deckCount");
    row->addWidget(deck);
    auto* hand = badge(QString::number(player.hand.size()), purple.shade(500), MaterialIcons::style);
    hand->setObjectName("handCount");
    row->addWidget(hand);
    return bar;
}

QWidget* GameplayScreen::buildHandArea() {
    // Shows the hand of whichever player is on turn, so one strip serves both sides.
    const PlayerState& player = m_gameManager->gameState->getCurrentPlayerState();
    auto* strip = new QWidget;
    strip->setObjectName("handArea");
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("QWidget#handArea { background: %1; }").arg(css(grey.shade(850))));
    if (player.hand.empty()) {
        strip->setFixedHeight(100);
        auto* row = new QHBoxLayout(strip);
        auto* empty = new QLabel("No cards in hand");
        empty->setStyleSheet("color: white;");
        row->addWidget(empty, 0, Qt::AlignCenter);
        return strip;
    }
    strip->setFixedHeight(120);
    auto* outer = new QHBoxLayout(strip);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clears the scroll area, its viewport and the inner widget, so the grey of the strip shows
    // behind the cards.
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    auto* cards = new QWidget;
    auto* row = new QHBoxLayout(cards);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    int index = 0;
    for (const CardModelPtr& card : player.hand) {
        // The card is captured by value, so the callback holds it even after it has left the hand.
        auto* tile = new HandCard(card, card == m_selectedCard, [this, card] { onHandCardTap(card); });
        tile->setObjectName(QString("handCard:%1").arg(index++));
        tile->setProperty("selected", card == m_selectedCard);
        tile->setProperty("cardName", QString::fromStdString(card->name));
        row->addWidget(tile);
    }
    // Takes up the spare width on the right, which keeps a small hand packed to the left.
    row->addStretch(1);
    scroll->setWidget(cards);
    outer->addWidget(scroll);
    return strip;
}

// Move and Attack exist only while a unit is selected, and their enabled state is worked out here
// once. A change to the unit shows only after the next rebuild.
QWidget* GameplayScreen::buildActionBar() {
    auto* bar = new QWidget;
    bar->setObjectName("actionBar");
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("QWidget#actionBar { background: %1; border-top: 1px solid %2; }")
                           .arg(css(grey.shade(900)), css(grey.shade(700))));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(0);
    auto* phase = new QLabel(phaseLabel(static_cast<int>(m_gameManager->gameState->phase)));
    phase->setObjectName("phaseLabel");
    phase->setStyleSheet("color: white; font-weight: bold; font-size: 16pt;");
    row->addWidget(phase, 1);
    // Makes a button with a white 18 px glyph; the name becomes the object name by which the
    // button can be found.
    const auto button = [](const QString& text, char16_t icon, QRgb color, const char* name) {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        QPixmap glyph(18, 18);
        glyph.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is copied into the icon; a pixmap
            // should not be copied while it is still being painted on.
            QPainter p(&glyph);
            MaterialIcons::paint(p, icon, QRectF(0, 0, 18, 18), 18, Qt::white);
        }
        b->setIcon(QIcon(glyph));
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 8px "
                                        "14px; } QPushButton:disabled { background: %2; color: %3; }")
                             .arg(css(color), css(grey.shade(700)), css(grey.shade(500))));
        return b;
    };
    if (m_selectedUnit) {
        auto* move = button("Move", MaterialIcons::directionsWalk, deepPurple.shade(500), "moveButton");
        move->setEnabled(m_selectedUnit->canMove());
        connect(move, &QPushButton::clicked, this, [this] { pressMove(); });
        row->addWidget(move);
        row->addSpacing(8);
        auto* attack = button("Attack", MaterialIcons::gpsFixed, red.shade(500), "attackButton");
        attack->setEnabled(!m_selectedUnit->hasAttacked && !m_selectedUnit->isTapped);
        connect(attack, &QPushButton::clicked, this, [this] { pressAttack(); });
        row->addWidget(attack);
        row->addSpacing(8);
    }
    // Added whatever is selected, so the turn can be ended without choosing a unit first.
    auto* end = button("End Turn", MaterialIcons::check, green.shade(500), "endTurnButton");
    connect(end, &QPushButton::clicked, this, [this] { pressEndTurn(); });
    row->addWidget(end);
    return bar;
}

} // namespace zd
