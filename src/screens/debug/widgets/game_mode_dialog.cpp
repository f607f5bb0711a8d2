/*
 * Lets the player choose a deck, an AI opponent and a side, and hands the choice back from an
 * awaited show(). The setters write the choice into members and call rebuild(), which drops the
 * whole tree of controls and makes a new one from those members, so the controls hold no state
 * that must survive. The saved decks and the opponents arrive later through loadData(), a
 * coroutine that checks a shared alive flag after its waits. A started game's choice is kept in a
 * static for the run, and the next dialog opens with it as far as it still applies.
 */
#include "screens/debug/widgets/game_mode_dialog.h"

#include "data/database_helper.h"
#include "game/ai/ai_personality_manager.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOption>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace zd {

namespace {

// The body's vertical scroll bar (6 px) and a gap beside it.
constexpr int kScrollBarReserve = 8;

// Writes a colour as style sheet text with the alpha as a fraction: opaque white becomes
// "rgba(255, 255, 255, 1)".
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}
QColor rgb(QRgb value) { return QColor::fromRgba(value); }
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}
// Limits the scaled size first and rounds it afterwards. With limits 10 and 13, a 13-pixel font at
// scale 0.5 is 6.5 and becomes 10, so text stays readable on low screens.
int px(double value, double lo, double hi) { return static_cast<int>(std::lround(std::clamp(value, lo, hi))); }

// A row that reacts to a tap anywhere on it, as a radio tile does.
class TapRow : public QWidget {
public:
    TapRow(QWidget* parent, bool on, QColor fill, QColor border)
        : QWidget(parent), m_on(on), m_fill(fill), m_border(border) {}
    // Left empty for a tile that cannot be chosen, which is why the release handler tests it
    // before the call. The call may rebuild the dialog and detach this row, so nothing in the
    // handler may follow it that relies on the dialog's tree.
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_on) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside
        // the widget.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(box, m_fill);
        painter.setPen(QPen(m_border, 1.0));
        painter.drawPath(box);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release must still lie inside the row, so dragging off it before letting go cancels
        // the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap && isEnabled()) {
            onTap();
        }
    }

private:
    bool m_on;
    QColor m_fill;
    QColor m_border;
};

// The round mark of a radio tile.
class RadioMark : public QWidget {
public:
    RadioMark(QWidget* parent, int size, bool on, QColor color) : QWidget(parent), m_on(on), m_color(color) {
        setFixedSize(size, size);
        // The mark lets the pointer through, so a tap on it lands on the row beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double size = width();
        const QRectF ring(size * 0.12, size * 0.12, size * 0.76, size * 0.76);
        // The line is a twelfth of the size but at least 1.5 pixels: a 24-pixel mark gets 2, while
        // a 14-pixel one would get about 1.17 and is raised to 1.5.
        painter.setPen(QPen(m_on ? m_color : rgb(MaterialColors::grey.shade(500)), std::max(1.5, size / 12)));
        painter.drawEllipse(ring);
        if (m_on) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_color);
            painter.drawEllipse(ring.center(), size * 0.2, size * 0.2);
        }
    }

private:
    bool m_on;
    QColor m_color;
};

} // namespace

GameModeDialog::GameModeDialog(bool isDemo, QWidget* parent) : QWidget(parent), m_isDemo(isDemo) {
    setObjectName("GameModeDialog");
    setAccessibleName(title());
    // The mixin's callback captures this, and the dialog owns the mixin through a unique_ptr. The
    // callback lays everything out anew.
    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this, [this] { rebuild(); });
    // The side is known at once; the deck and the opponent once their lists are loaded.
    if (const std::optional<GameModeSelection>& remembered = sessionChoices()) {
        m_selectedSide = remembered->side;
    }
    // Runs before loadData() has delivered anything, so buildBody() and the list builders must
    // cope with empty lists.
    rebuild();
}

// Coroutines still waiting hold their own copy of this shared pointer, so the flag outlives the
// dialog. They read false after their wait and return without touching a member.
GameModeDialog::~GameModeDialog() { *m_alive = false; }

QString GameModeDialog::title() const {
    return m_isDemo ? QStringLiteral("DEMO MODE") : QStringLiteral("DEBUG GAME SETUP");
}

QColor GameModeDialog::primary() const {
    return rgb(m_isDemo ? MaterialColors::deepPurple.primary() : MaterialColors::orange.primary());
}

QColor GameModeDialog::accent() const {
    return rgb(m_isDemo ? MaterialColors::deepPurple.shade(300) : MaterialColors::orange.shade(300));
}

// A valid size set here takes precedence over the parent's size and also stops the rebuilds that
// eventFilter() makes when the parent is resized.
void GameModeDialog::setScreenSize(QSize size) {
    m_screenSize = size;
    rebuild();
}

// Takes the size that was set, else the parent's if both sides are positive, else 1280 × 800. The
// last case matters in show(), where the dialog is constructed without a parent.
QSize GameModeDialog::screenSize() const {
    if (m_screenSize.isValid()) {
        return m_screenSize;
    }
    if (const QWidget* window = parentWidget()) {
        if (window->width() > 0 && window->height() > 0) {
            return window->size();
        }
    }
    return {1280, 800};
}

// Follows the height alone: 900 pixels or more give 1, 720 give 0.8, and 450 or less give 0.5.
// Fonts, gaps and paddings are multiplied by it.
double GameModeDialog::scale() const { return std::clamp(screenSize().height() / 900.0, 0.5, 1.0); }

// A difficulty of 3 gives three filled and two hollow stars. The floors at 0 keep a count from
// going negative when the string is made.
QString GameModeDialog::difficultyStars(int64_t difficulty) {
    const int64_t filled = std::max<int64_t>(0, difficulty);
    const int64_t empty = std::max<int64_t>(0, 5 - difficulty);
    return QString(static_cast<int>(filled), QChar(0x2605)) + QString(static_cast<int>(empty), QChar(0x2606));
}

QStringList GameModeDialog::previewTags(const AIPersonality& personality) {
    QStringList tags;
    tags << (personality.meta.tags.empty() ? QStringLiteral("Balanced")
                                           : QString::fromStdString(personality.meta.tags.front()));
    if (personality.strategy.aggressionLevel > 0.6) {
        tags << QStringLiteral("Aggro");
    } else if (personality.strategy.aggressionLevel < 0.4) {
        tags << QStringLiteral("Def");
    }
    return tags;
}

// Collects the decks in a local list and writes the members only after both loads are done, so
// both lists appear in one rebuild. It is started by show() and may outlive the dialog.
QCoro::Task<void> GameModeDialog::loadData() {
    std::shared_ptr<bool> alive = m_alive;
    std::vector<DeckEntry> decks;
    try {
        const std::vector<SqlRow> rows = co_await DatabaseHelper::instance().getAllDecks();
        for (const SqlRow& row : rows) {
            DeckEntry entry;
            entry.deckId = row.value("deck_id", int64_t{0});
            // A name or count that is missing or of another type becomes an empty string or 0.
            // Reading it without the test would throw, and the handler below would then drop the
            // whole list for one odd row.
            entry.deckName = row.contains("deck_name") && row["deck_name"].is_string()
                                 ? row["deck_name"].get<std::string>()
                                 : std::string();
            entry.totalCards = row.contains("total_cards") && row["total_cards"].is_number_integer()
                                   ? row["total_cards"].get<int64_t>()
                                   : 0;
            decks.push_back(std::move(entry));
        }
    } catch (const std::exception&) {
        // Without the saved decks the random deck still serves.
        decks.clear();
    }
    // The dialog may have been closed during the wait. From here on members are touched, so the
    // flag has to be read first, and again after the next wait.
    if (!*alive) {
        co_return;
    }
    co_await AIPersonalityManager::instance().loadAll();
    if (!*alive) {
        co_return;
    }
    // There is no wait between here and the rebuild, so no tap can come in while only some of
    // these members are set.
    m_savedDecks = std::move(decks);
    m_personalities = AIPersonalityManager::instance().enabled();
    m_isLoadingDecks = false;
    m_isLoadingAI = false;
    // applySessionChoices() stands first so that it runs in either case and restores the deck even
    // when the player has already chosen an opponent. Its false means the opponent is still open;
    // the gentlest is then taken, unless the player has touched that choice.
    if (!applySessionChoices() && !m_opponentTouched) {
        chooseGentlestOpponent();
    }
    rebuild();
}

namespace {

// A function-local static, made on first use and kept until the program ends. It belongs to no
// dialog, so it carries a choice from one opening to the next; nothing here writes it to disk.
std::optional<GameModeSelection>& rememberedChoices() {
    static std::optional<GameModeSelection> choices;
    return choices;
}

} // namespace

// Returns a reference to the shared value itself, so a caller sees later changes through it and
// must copy what it wants to keep.
const std::optional<GameModeSelection>& GameModeDialog::sessionChoices() { return rememberedChoices(); }

void GameModeDialog::rememberSessionChoices(const GameModeSelection& selection) { rememberedChoices() = selection; }

void GameModeDialog::forgetSessionChoices() { rememberedChoices().reset(); }

// Restores the deck and the opponent independently of each other. The result speaks of the
// opponent only: true when it is settled, false when the caller should choose one. A missing deck
// therefore does not make it false.
bool GameModeDialog::applySessionChoices() {
    const std::optional<GameModeSelection>& remembered = rememberedChoices();
    if (!remembered) {
        return false;
    }
    // A deck deleted since falls back to the random deck.
    const auto deck = std::find_if(m_savedDecks.begin(), m_savedDecks.end(), [&](const DeckEntry& entry) {
        // A remembered random deck has no id and so matches no entry, which leaves the deck
        // members as they are.
        return remembered->deckId && entry.deckId == *remembered->deckId;
    });
    if (deck != m_savedDecks.end()) {
        m_useRandomDeck = false;
        m_selectedDeckId = deck->deckId;
        m_selectedDeckName = deck->deckName;
        // The castle comes from the remembered choice, whereas pickDeck() reads it from the
        // database.
        m_selectedCastleCardId = remembered->castleCardId;
    }
    // An opponent chosen while the lists were loading wins over the remembered one. True tells
    // loadData() to leave it alone. The deck has no such mark: its Custom Deck tile stays disabled
    // until saved decks are there.
    if (m_opponentTouched) {
        return true;
    }
    // An opponent no longer offered gives the gentlest one, as on a first opening.
    if (!remembered->aiPersonalityId) {
        // No remembered id stands for the random opponent, so that counts as a settled choice and
        // not as a missing one.
        m_useRandomAI = true;
        m_selectedAIId.reset();
        m_selectedPersonality.reset();
        return true;
    }
    const auto it = std::find_if(m_personalities.begin(), m_personalities.end(),
                                 [&](const AIPersonalityPtr& p) { return p && p->id == *remembered->aiPersonalityId; });
    if (it == m_personalities.end()) {
        return false;
    }
    // The flag, the personality and its id are set together: the list finds its current row by the
    // id, while the preview and the name in selection() use the personality.
    m_useRandomAI = false;
    m_selectedPersonality = *it;
    m_selectedAIId = (*it)->id;
    return true;
}

void GameModeDialog::chooseGentlestOpponent() {
    // The fewest stars; the first in the list of equals.
    const auto gentlest = std::min_element(
        m_personalities.begin(), m_personalities.end(),
        [](const AIPersonalityPtr& a, const AIPersonalityPtr& b) { return a->meta.difficulty < b->meta.difficulty; });
    // With no personalities min_element returns the end, which must not be dereferenced; the
    // opponent members then keep their values.
    if (gentlest == m_personalities.end()) {
        return;
    }
    m_useRandomAI = false;
    m_selectedPersonality = *gentlest;
    m_selectedAIId = (*gentlest)->id;
}

// Going back to the random deck forgets the picked one, so choosing Custom Deck again starts
// without a selection. Passing false picks no deck by itself; it only brings up the list on the
// rebuild.
void GameModeDialog::setUseRandomDeck(bool value) {
    m_useRandomDeck = value;
    if (value) {
        m_selectedDeckId.reset();
        m_selectedDeckName.reset();
        m_selectedCastleCardId.reset();
    }
    rebuild();
}

// Selects a deck only once its castle has been read, so name, id and castle change in one step and
// the dialog never shows the new deck with the former deck's castle. An id not in the list changes
// nothing.
QCoro::Task<void> GameModeDialog::pickDeck(int64_t deckId) {
    std::shared_ptr<bool> alive = m_alive;
    const auto row = std::find_if(m_savedDecks.begin(), m_savedDecks.end(),
                                  [&](const DeckEntry& entry) { return entry.deckId == deckId; });
    if (row == m_savedDecks.end()) {
        co_return;
    }
    // Copied before the wait, because the iterator would dangle if the deck list were replaced
    // meanwhile.
    const std::string name = row->deckName;
    // The castle is read again, as stored now.
    std::optional<std::string> castle;
    try {
        if (const std::optional<SavedDeck> deck = co_await DatabaseHelper::instance().loadDeckById(deckId)) {
            castle = deck->castleCardId;
        }
    } catch (const std::exception&) {
        // A deck that fails to load is still selected, only without a castle.
        castle.reset();
    }
    // The dialog may have gone while the deck was read; the members below exist only if the flag
    // is still true.
    if (!*alive) {
        co_return;
    }
    m_selectedDeckId = deckId;
    m_selectedDeckName = name;
    m_selectedCastleCardId = castle;
    rebuild();
}

// Counts as the player's own choice with either value, so a load that finishes later does not
// replace it with the remembered or the gentlest opponent.
void GameModeDialog::setUseRandomAI(bool value) {
    m_opponentTouched = true;
    m_useRandomAI = value;
    if (value) {
        m_selectedAIId.reset();
        m_selectedPersonality.reset();
    }
    rebuild();
}

// An unknown id returns before anything is changed, so it does not count as the player's choice
// either. The random flag is left as it is, since the list that calls this is shown only while
// that flag is false.
void GameModeDialog::pickPersonality(const std::string& id) {
    const auto it = std::find_if(m_personalities.begin(), m_personalities.end(),
                                 [&](const AIPersonalityPtr& p) { return p && p->id == id; });
    if (it == m_personalities.end()) {
        return;
    }
    m_opponentTouched = true;
    m_selectedPersonality = *it;
    m_selectedAIId = id;
    rebuild();
}

void GameModeDialog::selectSide(PlayerSide side) {
    m_selectedSide = side;
    rebuild();
}

// Builds the result from the members. A random deck or opponent is expressed by leaving its fields
// unset, which is also how applySessionChoices() recognises it later. The side is passed on as
// chosen, including the random one.
GameModeSelection GameModeDialog::selection() const {
    GameModeSelection selection;
    if (!m_useRandomDeck) {
        selection.deckId = m_selectedDeckId;
        selection.deckName = m_selectedDeckName;
        selection.castleCardId = m_selectedCastleCardId;
    }
    if (!m_useRandomAI) {
        selection.aiPersonalityId = m_selectedAIId;
        if (m_selectedPersonality) {
            selection.aiName = m_selectedPersonality->character.name;
        }
    }
    selection.side = m_selectedSide;
    return selection;
}

// --- Building ---

void GameModeDialog::rebuild() {
    // The order below matters: the body is made and measured first, its need may widen the dialog,
    // the width then decides the body's height, and the footer's height limits what is left for
    // scrolling. Centring comes last because it needs the final size.
    if (m_content) {
        // The old controls may be handling the tap that asked for this rebuild: they go on the
        // next step, out of the dialog at once.
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    const double s = scale();
    const QSize screen = screenSize();
    // Nine tenths of the screen's width within 280 and 420: a 400-pixel screen gives 360, and 1280
    // gives 420.
    int width = px(0.9 * screen.width(), 280, 420);
    const int maxHeight = static_cast<int>(0.85 * screen.height());
    setFixedWidth(width);

    auto* content = new QWidget(this);
    m_content = content;
    auto* column = new QVBoxLayout(content);
    // The tiny case is tested before the short one, so it wins where both hold. At scale 1 the
    // padding is 10, 14 or 22 pixels.
    const int pad = static_cast<int>(std::lround((isTiny() ? 10 : isShort() ? 14 : 22) * s));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(static_cast<int>(std::lround((isTiny() ? 4 : isShort() ? 8 : 14) * s)));
    column->addWidget(buildHeader(content));

    QWidget* body = buildBody(content);
    // The body never runs past the dialog's right edge: where its controls need more than the
    // dialog's usual width (a long opponent name, the preview's tags), the dialog grows, up to
    // the window less a margin. The scroll bar's 6 px and its gap are kept free as well.
    const int needed = body->minimumSizeHint().width() + 2 * pad + kScrollBarReserve;
    // With a padding of 20, a body that needs 440 makes 440 + 40 + 8 = 488. A 1280-pixel screen
    // allows that; a 500-pixel one caps it at 500 - 32 = 468. The inner max keeps a narrow screen
    // from making the dialog smaller than its usual width.
    if (needed > width) {
        width = std::min(needed, std::max(width, screen.width() - 32));
        setFixedWidth(width);
    }
    const int bodyWidth = width - 2 * pad - kScrollBarReserve;
    int bodyHeight = body->sizeHint().height();
    // The preview's wrapped text grows taller as the width shrinks, and the plain size hint does
    // not know the final width. Taking the larger of the two heights keeps the last lines from
    // being cut off.
    if (body->layout() && body->layout()->hasHeightForWidth()) {
        bodyHeight = std::max(bodyHeight, body->layout()->totalHeightForWidth(bodyWidth));
    }
    // Built before the scroll area, though added to the column after it, because its height is
    // part of the sum that limits the scroll area.
    QWidget* footer = buildFooter(content);
    const int chrome = column->contentsMargins().top() + column->contentsMargins().bottom() + column->spacing() * 2 +
                       footer->sizeHint().height() + 40 * s;
    if (isTiny()) {
        // A tiny screen gives the body the rest of the height, without scrolling.
        column->addWidget(body, 1);
    } else {
        auto* scroll = new QScrollArea(content);
        scroll->setObjectName("GameModeBodyScroll");
        scroll->setFrameShape(QFrame::NoFrame);
        // Makes the body follow the width of the viewport, so its rows stretch and nothing needs
        // to scroll sideways.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral(
            "QScrollArea { background: transparent; }"
            "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
            "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 0.25); border-radius: 3px; min-height: "
            "24px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        body->setAutoFillBackground(false);
        scroll->setWidget(body);
        // The scroll area paints the body's background unless told otherwise.
        body->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        // As high as the body asks for, but no higher than the space left over and never under 40
        // pixels. With a maximum of 680, a chrome of 180 and a body of 600, min(606, 500) gives
        // 500 and the body scrolls.
        scroll->setFixedHeight(std::max(40, std::min(bodyHeight + 6, maxHeight - chrome)));
        column->addWidget(scroll);
    }
    column->addWidget(footer);

    // A tiny screen uses the full 85 percent of the height, since its body stretches; otherwise
    // the dialog is only as high as its content, up to that limit.
    const int height = isTiny() ? maxHeight : std::min(maxHeight, content->sizeHint().height());
    setFixedHeight(height);
    // The dialog itself has no layout, so the content is placed by hand. It also needs an explicit
    // show(), because a child added to a widget already on screen starts hidden.
    content->setGeometry(0, 0, width, height);
    content->show();
    placeInParent();
    update();
}

// Rebuilds when the parent changes size, because scale, width and height derive from it. A size
// given through setScreenSize() makes the parent's irrelevant. The event is passed on and not
// consumed.
bool GameModeDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedParent && event->type() == QEvent::Resize && !m_screenSize.isValid()) {
        rebuild();
    }
    return QWidget::eventFilter(watched, event);
}

// Moves the resize filter along when the dialog gets another parent and then centres the dialog in
// it. Installing only on a change matters because this runs at the end of each rebuild. Without a
// parent it does nothing.
void GameModeDialog::placeInParent() {
    if (QWidget* layer = parentWidget(); layer && layer != m_watchedParent) {
        if (m_watchedParent) {
            m_watchedParent->removeEventFilter(this);
        }
        m_watchedParent = layer;
        layer->installEventFilter(this);
    }
    if (QWidget* layer = parentWidget()) {
        move((layer->width() - width()) / 2, (layer->height() - height()) / 2);
    }
}

QWidget* GameModeDialog::buildHeader(QWidget* parent) {
    const double s = scale();
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(10 * s));
    auto* icon = new QLabel(QString(QChar(m_isDemo ? MaterialIcons::sportsEsports : MaterialIcons::bugReport)), header);
    icon->setFont(MaterialIcons::font(px((isTiny() ? 20 : 28) * s, 14, 28)));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(css(accent())));
    auto* text = new QLabel(title(), header);
    text->setObjectName("GameModeTitle");
    QFont font = text->font();
    font.setPixelSize(px((isTiny() ? 14 : 18) * s, 10, 18));
    font.setBold(true);
    // The letter spacing shrinks with the scale so that the title keeps its proportions on a low
    // screen.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5 * s);
    text->setFont(font);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(css(accent())));
    row->addWidget(icon);
    row->addWidget(text);
    row->addStretch();
    return header;
}

QWidget* GameModeDialog::buildSectionHeading(QWidget* parent, char16_t glyph, const QString& text) {
    const double s = scale();
    auto* heading = new QWidget(parent);
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, static_cast<int>(4 * s), 0, 0);
    row->setSpacing(static_cast<int>(6 * s));
    auto* icon = new QLabel(QString(QChar(glyph)), heading);
    const int size = px((isTiny() ? 10 : 12) * s, 8, 12);
    icon->setFont(MaterialIcons::font(size + 4));
    // The glyph sits centred in a fixed square, so the heading texts start at the same x whatever
    // the glyph's own width. A 12-pixel text gets a 16-pixel glyph in an 18-pixel box.
    icon->setFixedSize(size + 6, size + 6);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(css(accent())));
    auto* label = new QLabel(text, heading);
    QFont font = label->font();
    font.setPixelSize(size);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(accent())));
    row->addWidget(icon);
    row->addWidget(label);
    row->addStretch();
    return heading;
}

// Two tiles share one bool: each carries the value it stands for and is on when that equals the
// group's. For the deck, Random stands for true and Custom for false, so with m_useRandomDeck
// false only Custom is marked. A trailing widget takes the place of the subtitle, which is then
// not shown.
QWidget* GameModeDialog::buildCompactRadioTile(QWidget* parent, const QString& title, bool tileValue, bool groupValue,
                                               std::function<void(bool)> onChanged, bool enabled, QWidget* trailing,
                                               const QString& subtitle) {
    const double s = scale();
    const bool on = tileValue == groupValue;
    auto* tile = new TapRow(parent, on, withAlpha(primary(), 0.1), accent());
    tile->setObjectName(QStringLiteral("GameModeTile_") + title);
    tile->setAccessibleName(title);
    tile->setEnabled(enabled);
    tile->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (enabled) {
        // Reports the tile's own value and does not toggle, so tapping a tile that is already on
        // just sets the same value again. Both captures are copies, as the parameters are gone by
        // the time of the tap.
        tile->onTap = [onChanged, tileValue] { onChanged(tileValue); };
    }
    auto* row = new QHBoxLayout(tile);
    const int gap = static_cast<int>(std::lround((isShort() ? 4 : 8) * s));
    row->setContentsMargins(gap, gap, gap, gap);
    row->setSpacing(static_cast<int>(8 * s));
    row->addWidget(new RadioMark(tile, px((isTiny() ? 18 : 24) * s, 14, 24), on, accent()));

    auto* titleLabel = new QLabel(title, tile);
    // The label lets the pointer through, so the release reaches the row that handles it.
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(px(13 * s, 10, 13));
    titleLabel->setFont(titleFont);
    titleLabel->setStyleSheet(
        QStringLiteral("color: %1;").arg(enabled ? "white" : css(rgb(MaterialColors::grey.primary()))));
    if (trailing) {
        row->addWidget(titleLabel);
        // The list was made with the body as its parent; adding it to this layout moves it under
        // the tile, which then owns it.
        row->addWidget(trailing, 1);
    } else {
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        texts->addWidget(titleLabel);
        if (!subtitle.isEmpty()) {
            auto* sub = new QLabel(subtitle, tile);
            sub->setAttribute(Qt::WA_TransparentForMouseEvents);
            QFont subFont = sub->font();
            subFont.setPixelSize(px(11 * s, 8, 11));
            sub->setFont(subFont);
            sub->setStyleSheet(
                QStringLiteral("color: %1;")
                    .arg(css(rgb(enabled ? MaterialColors::grey.shade(500) : MaterialColors::grey.shade(700)))));
            texts->addWidget(sub);
        }
        row->addLayout(texts, 1);
    }
    if (!enabled) {
        // A tile that cannot be chosen is drawn at half strength.
        auto* dim = new QGraphicsOpacityEffect(tile);
        dim->setOpacity(0.5);
        // The effect covers the tile together with its children, so mark and texts fade as one;
        // the tile takes ownership of it.
        tile->setGraphicsEffect(dim);
    }
    return tile;
}

// Stacks the three sections: deck, opponent and side. The drop-down of a section is created only
// while its "choose" tile is on, so the random setting takes up no room for it.
QWidget* GameModeDialog::buildBody(QWidget* parent) {
    const double s = scale();
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(std::lround((isTiny() ? 2 : isShort() ? 4 : 8) * s)));
    // Short screens drop the explanatory lines to save height.
    const bool subtitles = !isShort();

    column->addWidget(buildSectionHeading(body, MaterialIcons::style, QStringLiteral("YOUR DECK")));
    column->addWidget(buildCompactRadioTile(
        body, QStringLiteral("Random Deck"), true, m_useRandomDeck, [this](bool v) { setUseRandomDeck(v); }, true,
        nullptr, subtitles ? QStringLiteral("Auto-generated test deck") : QString()));
    // Without saved decks the Custom Deck tile is disabled, which also keeps
    // setUseRandomDeck(false) from being called by a tap.
    const bool hasDecks = !m_savedDecks.empty();
    column->addWidget(buildCompactRadioTile(
        body, QStringLiteral("Custom Deck"), false, m_useRandomDeck, [this](bool v) { setUseRandomDeck(v); }, hasDecks,
        m_useRandomDeck ? nullptr : buildDeckList(body),
        !hasDecks && subtitles ? QStringLiteral("No saved decks found") : QString()));

    column->addWidget(buildSectionHeading(body, MaterialIcons::smartToy, QStringLiteral("AI OPPONENT")));
    column->addWidget(buildCompactRadioTile(
        body, QStringLiteral("Random Opponent"), true, m_useRandomAI, [this](bool v) { setUseRandomAI(v); }, true,
        nullptr, subtitles ? QStringLiteral("Face a random AI personality") : QString()));
    column->addWidget(buildCompactRadioTile(
        body, QStringLiteral("Choose Opponent"), false, m_useRandomAI, [this](bool v) { setUseRandomAI(v); }, true,
        m_useRandomAI ? nullptr : buildOpponentList(body)));
    // buildOpponentPreview() dereferences the personality without a test of its own, so this
    // condition must keep the null check. Tiny screens leave the preview out for want of height.
    if (!m_useRandomAI && m_selectedPersonality && !isTiny()) {
        column->addWidget(buildOpponentPreview(body));
    }

    column->addWidget(buildSectionHeading(body, MaterialIcons::swapHoriz, QStringLiteral("YOUR SIDE")));
    column->addWidget(buildSideChips(body));
    // On a tiny screen the body is stretched over the remaining height; this takes up the surplus
    // at the bottom, so the rows stay together at the top.
    if (isTiny()) {
        column->addStretch(1);
    }
    return body;
}

namespace {

// A drop-down whose closed box shortens a long entry with an ellipsis instead of cutting it off.
class ElidingComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // Draws the frame and arrow first and the label afterwards, as a plain combo box does, but
    // changes the option's text in between. The items keep their full text, so the open list is
    // not shortened by this.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        // With nothing selected the hint takes the place of the entry, in the palette's
        // placeholder colour.
        if (currentIndex() < 0 && !placeholderText().isEmpty()) {
            option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
            option.currentText = placeholderText();
        }
        // The width comes from the style's text field, which leaves out the arrow, so the ellipsis
        // ends before it.
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

QComboBox* makeList(QWidget* parent, const QString& hint, int fontSize, const QColor& accent) {
    auto* list = new ElidingComboBox(parent);
    list->setPlaceholderText(hint);
    list->setCursor(Qt::PointingHandCursor);
    // The list takes the width it is given; a long entry is shortened instead of widening the dialog.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The size hint is worked out from 14 characters and not from the longest entry, so a long
    // opponent title cannot push up the body's minimum width in rebuild().
    list->setMinimumContentsLength(14);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* view = new QListView(list);
    // The open list wears the dialog's colours, not the platform's grey.
    view->setStyleSheet(
        QStringLiteral("QListView { color: white; background: #263238; border: 1px solid %1;"
                       " outline: 0; padding: 2px; }"
                       "QListView::item { padding: 4px 8px; color: white; }"
                       "QListView::item:hover { background: %2; }"
                       "QListView::item:selected { background: %3; color: white; }")
            .arg(css(withAlpha(accent, 0.6)), css(withAlpha(accent, 0.2)), css(withAlpha(accent, 0.35))));
    QPalette colours = view->palette();
    // The same dark tone as #263238 in the two style sheets; change all of them together.
    colours.setColor(QPalette::Base, QColor(0x26, 0x32, 0x38));
    colours.setColor(QPalette::Window, QColor(0x26, 0x32, 0x38));
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::Highlight, withAlpha(accent, 0.35));
    colours.setColor(QPalette::HighlightedText, Qt::white);
    view->setPalette(colours);
    // The combo box takes over the view, which is therefore set up completely before this call.
    list->setView(view);
    QFont font = list->font();
    font.setPixelSize(fontSize);
    list->setFont(font);
    list->setStyleSheet(QStringLiteral("QComboBox { color: white; background: #1E1E1E; border: 1px solid %1;"
                                       " border-radius: 6px; padding: 3px 8px; }"
                                       "QComboBox QAbstractItemView { color: white; background: #263238;"
                                       " selection-background-color: %2; }")
                            .arg(css(withAlpha(accent, 0.6)), css(withAlpha(accent, 0.35))));
    return list;
}

// While a list loads, the shared spinner stands where the list will be.
QWidget* loadingSpinner(QWidget* parent, int size, const QColor& color) {
    // The stroke is an eighth of the size but at least 2 pixels: 20 gives 2.5, and 10 would give
    // 1.25 and is raised to 2.
    auto* spinner = new ProgressSpinner(size, std::max(2.0, size / 8.0), color, parent);
    spinner->setObjectName("GameModeSpinner");
    spinner->setFixedSize(size, size);
    return spinner;
}

} // namespace

// Returns either the spinner or the drop-down, so the tile gets a trailing widget in both states.
// loadData() clears the flag and rebuilds, which swaps one for the other.
QWidget* GameModeDialog::buildDeckList(QWidget* parent) {
    const double s = scale();
    if (m_isLoadingDecks) {
        return loadingSpinner(parent, static_cast<int>(20 * s), accent());
    }
    QComboBox* list = makeList(parent, QStringLiteral("Select deck..."), px(12 * s, 9, 12), accent());
    list->setObjectName("GameModeDeckList");
    list->setAccessibleName(QStringLiteral("Select deck..."));
    for (const DeckEntry& deck : m_savedDecks) {
        // From 60 cards on a deck gets a green check, below that an orange warning. The mark only
        // informs: a smaller deck can be selected as well.
        const bool full = deck.totalCards >= 60;
        const QColor tone = rgb(full ? MaterialColors::green.shade(400) : MaterialColors::orange.shade(400));
        QPixmap mark(16, 16);
        mark.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is handed to the icon; a pixmap
            // should not be copied while it is still being painted on.
            QPainter painter(&mark);
            MaterialIcons::paint(painter, full ? MaterialIcons::checkCircle : MaterialIcons::warning,
                                 QRectF(0, 0, 16, 16), 14, tone);
        }
        list->addItem(QIcon(mark),
                      QString::fromStdString(deck.deckName) + QStringLiteral("  ·  ") +
                          QString::number(deck.totalCards),
                      QVariant::fromValue<qlonglong>(deck.deckId));
        // Colours the row's text in the open list like its mark.
        list->setItemData(list->count() - 1, tone, Qt::ForegroundRole);
    }
    // No selection makes the closed box show the hint instead of the first deck, which would look
    // chosen. If the selected id is no longer in the list, findData() returns -1 too and the hint
    // stays.
    list->setCurrentIndex(-1);
    if (m_selectedDeckId) {
        // The id is wrapped as qlonglong here, when the item is added and when it is read back, so
        // the lookup compares values of one type.
        list->setCurrentIndex(list->findData(QVariant::fromValue<qlonglong>(*m_selectedDeckId)));
    }
    // activated comes only from the user's choice, not from the setCurrentIndex() calls above. A
    // signal that also fired for those would start a pick, and with it another rebuild, on each
    // build.
    connect(list, &QComboBox::activated, this, [this, list](int index) {
        const qlonglong id = list->itemData(index).toLongLong();
        // pickDeck() waits for the database, so it runs detached; its own alive check covers a
        // dialog closed meanwhile.
        detach(pickDeck(id), "game mode deck pick");
    });
    return list;
}

// Works like the deck list, with the personality's id as the item data. Until the personalities
// are loaded it returns the spinner.
QWidget* GameModeDialog::buildOpponentList(QWidget* parent) {
    const double s = scale();
    if (m_isLoadingAI) {
        return loadingSpinner(parent, static_cast<int>(20 * s), accent());
    }
    QComboBox* list = makeList(parent, QStringLiteral("Select opponent..."), px(12 * s, 9, 12), accent());
    list->setObjectName("GameModeOpponentList");
    list->setAccessibleName(QStringLiteral("Select opponent..."));
    for (const AIPersonalityPtr& personality : m_personalities) {
        const AICharacter& character = personality->character;
        // The list prefers the character's title and falls back to the name, while the preview
        // shows the name.
        const QString name = QString::fromStdString(character.title.empty() ? character.name : character.title);
        list->addItem(name + QStringLiteral("   ") + difficultyStars(personality->meta.difficulty),
                      QString::fromStdString(personality->id));
    }
    list->setCurrentIndex(-1);
    if (m_selectedAIId) {
        list->setCurrentIndex(list->findData(QString::fromStdString(*m_selectedAIId)));
    }
    // The id is copied out of the list as a string before pickPersonality() runs, since that call
    // rebuilds the dialog and detaches this list.
    connect(list, &QComboBox::activated, this,
            [this, list](int index) { pickPersonality(list->itemData(index).toString().toStdString()); });
    return list;
}

QWidget* GameModeDialog::buildOpponentPreview(QWidget* parent) {
    const double s = scale();
    // Needs a selected personality, which buildBody() checks. The reference is used only during
    // this call; the labels get their own copies of the texts.
    const AIPersonality& personality = *m_selectedPersonality;
    auto* box = new QFrame(parent);
    box->setObjectName("GameModePreview");
    // The object name in the selector limits the frame to this box; without it the rule would
    // reach the labels inside as well.
    box->setStyleSheet(QStringLiteral("#GameModePreview { background: rgba(0, 0, 0, 0.28); border: 1px solid %1;"
                                      " border-radius: 8px; }")
                           .arg(css(withAlpha(accent(), 0.35))));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(static_cast<int>(10 * s), static_cast<int>(8 * s), static_cast<int>(10 * s),
                            static_cast<int>(8 * s));
    row->setSpacing(static_cast<int>(10 * s));
    auto* left = new QVBoxLayout();
    left->setSpacing(4);
    auto* nameRow = new QHBoxLayout();
    auto* name = new QLabel(QString::fromStdString(personality.character.name), box);
    QFont nameFont = name->font();
    nameFont.setPixelSize(px(13 * s, 10, 13));
    nameFont.setBold(true);
    name->setFont(nameFont);
    name->setStyleSheet("color: white; border: none;");
    auto* stars = new QLabel(difficultyStars(personality.meta.difficulty), box);
    QFont starFont = stars->font();
    starFont.setPixelSize(px(10 * s, 8, 10));
    stars->setFont(starFont);
    stars->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(css(rgb(MaterialColors::amber.shade(400)))));
    nameRow->addWidget(name);
    nameRow->addWidget(stars);
    nameRow->addStretch();
    left->addLayout(nameRow);
    auto* tagRow = new QHBoxLayout();
    tagRow->setSpacing(4);
    for (const QString& tag : previewTags(personality)) {
        auto* chip = new QLabel(tag, box);
        QFont tagFont = chip->font();
        tagFont.setPixelSize(px(9 * s, 7, 9));
        chip->setFont(tagFont);
        chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 4px;"
                                           " padding: 1px 5px;")
                                .arg(css(accent()), css(withAlpha(accent(), 0.12)), css(withAlpha(accent(), 0.5))));
        tagRow->addWidget(chip);
    }
    tagRow->addStretch();
    left->addLayout(tagRow);
    row->addLayout(left, 1);
    const std::string& bio = personality.character.lore.shortBio;
    if (!bio.empty()) {
        auto* text = new QLabel(QString::fromStdString(bio), box);
        // Wrapping makes the body's height depend on its width, the case that rebuild() measures
        // with totalHeightForWidth(). Without a bio the name and tags get the whole row.
        text->setWordWrap(true);
        QFont bioFont = text->font();
        bioFont.setPixelSize(px(10 * s, 8, 10));
        bioFont.setItalic(true);
        text->setFont(bioFont);
        text->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(css(rgb(MaterialColors::grey.shade(400)))));
        row->addWidget(text, 1);
    }
    return box;
}

// Makes one button per side from a small table, so label, icon and colour of a side stand in one
// place. The chosen chip shows its own colour; the others are grey.
QWidget* GameModeDialog::buildSideChips(QWidget* parent) {
    const double s = scale();
    auto* chips = new QWidget(parent);
    auto* row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(8 * s));
    struct Chip {
        PlayerSide side;
        QString label;
        char16_t icon;
        QColor color;
    };
    const std::vector<Chip> table{
        {PlayerSide::random, QStringLiteral("Random"), MaterialIcons::casino, accent()},
        {PlayerSide::sun, QStringLiteral("Sun (1st)"), MaterialIcons::wbSunny, rgb(MaterialColors::amber.primary())},
        {PlayerSide::moon, QStringLiteral("Moon (2nd)"), MaterialIcons::nightlightRound,
         rgb(MaterialColors::blue.shade(300))},
    };
    const int labelSize = isTiny() ? px(10 * s, 7, 10) : px(11 * s, 8, 11);
    for (const Chip& chip : table) {
        const bool chosen = m_selectedSide == chip.side;
        auto* button = new QPushButton(chips);
        button->setObjectName(QStringLiteral("GameModeSide_%1").arg(QString::fromLatin1(toString(chip.side).data())));
        button->setAccessibleName(chip.label);
        button->setCheckable(true);
        button->setChecked(chosen);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            chosen ? QStringLiteral("QPushButton { background: %1; border: 1.5px solid %2; border-radius: 8px; }")
                         .arg(css(withAlpha(primary(), 0.2)), css(accent()))
                   : QStringLiteral("QPushButton { background: #1A1A1A; border: 1px solid %1; border-radius: 8px; }")
                         .arg(css(rgb(MaterialColors::grey.shade(700)))));
        // Icon beside the label on a tiny screen, above it otherwise. The casts give both branches
        // of the conditional the common type it needs.
        auto* inner = isTiny() ? static_cast<QBoxLayout*>(new QHBoxLayout(button))
                               : static_cast<QBoxLayout*>(new QVBoxLayout(button));
        inner->setContentsMargins(4, static_cast<int>(6 * s), 4, static_cast<int>(6 * s));
        inner->setSpacing(static_cast<int>(3 * s));
        auto* icon = new QLabel(QString(QChar(chip.icon)), button);
        // Icon and label lie on top of the button and let the pointer through, so a click on them
        // still presses it.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setAlignment(Qt::AlignCenter);
        icon->setFont(MaterialIcons::font(px(20 * s, 12, 20)));
        icon->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;")
                                .arg(css(chosen ? chip.color : rgb(MaterialColors::grey.primary()))));
        auto* label = new QLabel(chip.label, button);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setAlignment(Qt::AlignCenter);
        QFont font = label->font();
        font.setPixelSize(labelSize);
        font.setWeight(chosen ? QFont::DemiBold : QFont::Normal);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;")
                                 .arg(chosen ? QStringLiteral("white") : css(rgb(MaterialColors::grey.primary()))));
        inner->addStretch();
        inner->addWidget(icon, 0, Qt::AlignCenter);
        inner->addWidget(label, 0, Qt::AlignCenter);
        inner->addStretch();
        const int chipHeight = isTiny() ? px(30 * s, 24, 30) : px(56 * s, 40, 56);
        // At scale 0.8 the chip is 24 pixels high on a tiny screen and about 45 otherwise; at 0.5
        // the lower limits, 24 and 40, apply.
        button->setFixedHeight(chipHeight);
        // A click toggles the button's own checked state, but the rebuild in selectSide() sets the
        // marks anew from m_selectedSide, so the chips act as one group. The side is captured by
        // value because the table is local.
        connect(button, &QPushButton::clicked, this, [this, side = chip.side] { selectSide(side); });
        row->addWidget(button, 1);
    }
    return chips;
}

QWidget* GameModeDialog::buildFooter(QWidget* parent) {
    const double s = scale();
    auto* footer = new QWidget(parent);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, static_cast<int>(6 * s), 0, 0);
    row->setSpacing(static_cast<int>(10 * s));
    row->addStretch();
    const int textSize = px((isTiny() ? 12 : 14) * s, 9, 14);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    cancel->setObjectName("GameModeCancel");
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                         " padding: 8px 14px; font-size: %2px; }")
                              .arg(css(rgb(MaterialColors::grey.shade(400))))
                              .arg(textSize));
    auto* start = new QPushButton(footer);
    start->setObjectName("GameModeStart");
    start->setAccessibleName(QStringLiteral("START GAME"));
    start->setCursor(Qt::PointingHandCursor);
    // Evaluated once per build. It stays current because the setters and loadData() end in a
    // rebuild.
    start->setEnabled(canStart());
    auto* startRow = new QHBoxLayout(start);
    startRow->setContentsMargins(14, 0, 18, 0);
    startRow->setSpacing(6);
    auto* play = new QLabel(QString(QChar(MaterialIcons::playArrow)), start);
    play->setAttribute(Qt::WA_TransparentForMouseEvents);
    play->setFont(MaterialIcons::font(textSize + 6));
    play->setStyleSheet("color: white; background: transparent;");
    auto* startLabel = new QLabel(QStringLiteral("START GAME"), start);
    startLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont startFont = startLabel->font();
    startFont.setPixelSize(textSize);
    startFont.setBold(true);
    startFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    startLabel->setFont(startFont);
    startLabel->setStyleSheet("color: white; background: transparent;");
    startRow->addWidget(play);
    startRow->addWidget(startLabel);
    // Scales with the screen but stays at least 32 pixels high: scale 0.9 gives 36, and 0.5 would
    // give 20 and is raised to 32.
    start->setFixedHeight(static_cast<int>(std::lround(std::max(32.0, 40 * s))));
    // A push button works out its size from its own text and icon, not from a layout put inside
    // it. Without this minimum the icon and the label could be squeezed.
    start->setMinimumWidth(startRow->sizeHint().width());
    start->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 8px; }"
                                        "QPushButton:disabled { background: %2; }")
                             .arg(css(primary()), css(rgb(MaterialColors::grey.shade(800)))));
    row->addWidget(cancel);
    row->addWidget(start);
    connect(cancel, &QPushButton::clicked, this, &GameModeDialog::cancelRequested);
    // Registered on each rebuild, because the former cancel button is deleted along with the old
    // content.
    NavExt::setBackControl(this, cancel);
    // Tests canStart() again at the click, so the signal depends on the state at that moment and
    // not only on the button having been enabled when it was built.
    connect(start, &QPushButton::clicked, this, [this] {
        if (canStart()) {
            emit startRequested();
        }
    });
    return footer;
}

void GameModeDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The corner radius follows the scale, and the half-pixel inset keeps the one-pixel outline
    // sharp and inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16 * scale(), 16 * scale());
    QLinearGradient fill(rect().topLeft(), rect().bottomRight());
    fill.setColorAt(0, rgb(m_isDemo ? MaterialColors::deepPurple.shade(900) : MaterialColors::grey.shade(900)));
    fill.setColorAt(1, Qt::black);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(withAlpha(accent(), 0.5), 1.0));
    painter.drawPath(shape);
}

// Shows the dialog and waits until it is closed. It yields the selection after START GAME, and
// nothing after a cancel or when the context has no navigator, so a caller must handle the empty
// result.
QCoro::Task<std::optional<GameModeSelection>> GameModeDialog::show(QWidget* context, bool isDemo) {
    Navigator* navigator = Navigator::of(context);
    if (navigator == nullptr) {
        co_return std::nullopt;
    }
    auto* dialog = new GameModeDialog(isDemo);
    // Both handlers and the code after showDialog() go through guarded pointers, since the dialog
    // or the navigator may be gone when they run.
    QPointer<GameModeDialog> guard(dialog);
    QPointer<Navigator> nav(navigator);
    connect(dialog, &GameModeDialog::startRequested, navigator, [nav, guard] {
        if (nav && guard) {
            // Read while the dialog still exists, before closing it. Only a started game is
            // remembered; a cancel leaves the former choice in place.
            const GameModeSelection chosen = guard->selection();
            rememberSessionChoices(chosen);
            nav->closeDialog(guard, std::any(chosen));
        }
    });
    connect(dialog, &GameModeDialog::cancelRequested, navigator, [nav, guard] {
        if (nav && guard) {
            nav->closeDialog(guard);
        }
    });
    // Started without waiting, so the dialog appears at once and its lists follow. An await here
    // would hold it back until the database and the personalities had been read.
    detach(dialog->loadData(), "game mode dialog data");
    auto shown = navigator->showDialog(dialog, false);
    if (guard) {
        // The constructor's layout was made without a parent, for the fallback screen size. This
        // one measures and centres the dialog against the parent it has by now.
        guard->rebuild();
    }
    const std::any result = co_await std::move(shown);
    // The pointer form of any_cast gives null for an empty or different result instead of
    // throwing, so a close without a selection falls through to the empty return.
    if (const auto* selection = std::any_cast<GameModeSelection>(&result)) {
        co_return *selection;
    }
    co_return std::nullopt;
}

} // namespace zd
