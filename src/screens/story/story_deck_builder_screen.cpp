/*
 * Lets the player build a story deck from collected cards, and keeps the list of saved story decks
 * with one of them active. The deck in work is a single DeckDraft: the tiles, the list panel, the
 * pickers and runLoad change it, then refreshDraft redraws what depends on it. Work on the
 * database and the deck store goes through inTurn, which runs one operation at a time in the order
 * asked. Those operations are coroutines that can outlive the page, so each takes a LifeGuard
 * first and checks it after a wait before touching members or widgets.
 */
#include "screens/story/story_deck_builder_screen.h"

#include "data/database_helper.h"
#include "game/story/story_deck_store.h"
#include "navigation/navigator.h"
#include "platform/log.h"
#include "screens/deck_builder/widgets/card_browser/card_tile.h"
#include "screens/deck_builder/widgets/card_preview/card_preview_overlay.h"
#include "screens/story/story_deck_list_panel.h"
#include "widgets/app_bar_button.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/retired_widget.h"
#include "widgets/tile_grid_shape.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace zd {

namespace {

constexpr int kStoryAppBarHeight = 56;
constexpr QRgb kStoryPageBackground = 0xFF1E1E1E;
constexpr QRgb kStoryGreenBand = 0xFF2E7D32;
constexpr QRgb kStoryAmberBand = 0xFFFF8F00;
constexpr QRgb kStoryActiveChipFill = 0xFFDCEDC8;   // light green 100
constexpr QRgb kStoryActiveChipBorder = 0xFF9CCC65; // light green 400

// Writes a colour for a style sheet with alpha as 0 to 255: 0xFF2E7D32 becomes rgba(46, 125, 50,
// 255).
QString storyCss(QRgb value) {
    const QColor c = QColor::fromRgba(value);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString storyQuoted(const std::string& name) {
    return QStringLiteral("\"") + QString::fromStdString(name) + QStringLiteral("\"");
}

bool storyListHolds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

QLabel* storyLabel(const QString& text, const QString& css, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered
    // instead of shown as it is.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(css);
    return label;
}

QToolButton* storyChipButton(char16_t glyph, const QString& tooltip, const QString& name, QRgb color, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QString(QChar(glyph)));
    button->setFont(MaterialIcons::font(18));
    button->setToolTip(tooltip);
    // The button's text is a glyph of the icon font, which says nothing to a screen reader, so the
    // tooltip serves as its name too.
    button->setAccessibleName(tooltip);
    button->setFixedSize(24, 24);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 2px; border-radius: 10px; }"
                                         "QToolButton:hover, QToolButton:focus { background: rgba(0, 0, 0, 40); }")
                              .arg(storyCss(color)));
    return button;
}

const char* const kStoryPickerCss = "QComboBox { color: white; background: #333333; border: 1px solid #4A4A4A;"
                                    " border-radius: 6px; padding: 4px 10px; min-width: 90px; font-size: 13px; }"
                                    "QComboBox:hover, QComboBox:focus { border-color: #81C784; }"
                                    "QComboBox QAbstractItemView { color: white; background: #2B2B2B;"
                                    " selection-background-color: #2E7D32; }";

// A deck chip's rounded pill, painted: fill and border given, the buttons laid over it.
class StoryChipFrame : public QWidget {
public:
    StoryChipFrame(QRgb fill, QRgb border, double borderWidth, QWidget* parent)
        : QWidget(parent), m_fill(QColor::fromRgba(fill)), m_border(QColor::fromRgba(border)),
          m_borderWidth(borderWidth) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is drawn centred on its path. Moving the path in by half the border keeps the
        // whole stroke inside the widget: a 2 px border on a 28 px high chip gives a 26 px box
        // with a corner radius of 13.
        const double inset = m_borderWidth / 2;
        const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(m_border, m_borderWidth));
        painter.setBrush(m_fill);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }

private:
    QColor m_fill;
    QColor m_border;
    double m_borderWidth;
};

struct StoryFilter {
    const char* key;
    const char* label;
};
// The order here is also the order of m_filterChips, which setFilter relies on when it pairs them
// by index. browse compares the keys; "all" has no case of its own there and takes the fallback.
constexpr StoryFilter kStoryFilters[] = {{"all", "All"}, {"unit", "Units"}, {"spell", "Spells"}, {"item", "Items"}};

} // namespace

// The owned pool is filtered from allCards with ownedIds, so m_owned has to be initialised before
// m_ownedIds takes that set by move, and before m_draft, which is built over the pool. Members are
// initialised in the order the class declares them, whatever the order of this list, so the
// declarations must keep that sequence. Null cards are dropped here, which lets browse use the
// pool without checking.
StoryDeckBuilderScreen::StoryDeckBuilderScreen(std::vector<CardModelPtr> allCards, std::set<std::string> ownedIds,
                                               std::map<std::string, int64_t> ownedCopies, QWidget* parent)
    : QWidget(parent), m_db(DatabaseHelper::instance()), m_owned([&] {
          auto owned = std::make_shared<std::vector<CardModelPtr>>();
          for (const CardModelPtr& card : allCards) {
              if (card && ownedIds.count(card->id) > 0) {
                  owned->push_back(card);
              }
          }
          return DeckCardPool(std::move(owned));
      }()),
      m_ownedIds(std::move(ownedIds)), m_ownedCopies(std::move(ownedCopies)),
      m_draft(m_owned, DeckDraftContents{.deckName = ""}) {
    setObjectName(QStringLiteral("StoryDeckBuilderScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());
    auto* controls = new QWidget(this);
    auto* controlColumn = new QVBoxLayout(controls);
    controlColumn->setContentsMargins(12, 10, 12, 8);
    controlColumn->setSpacing(8);
    controlColumn->addWidget(buildDeckBar());
    m_chipsBar = new QWidget(controls);
    auto* chips = new QHBoxLayout(m_chipsBar);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    // The stretch stays the last item of the row: refreshChips inserts each chip just before it,
    // which keeps the chips to the left.
    chips->addStretch(1);
    m_chipsBar->hide();
    controlColumn->addWidget(m_chipsBar);
    controlColumn->addWidget(buildPickersRow());
    controlColumn->addWidget(buildStatusLine());
    column->addWidget(controls);

    m_body = new QWidget(this);
    // The body has no layout. Its resize events reach eventFilter, which places the browser and
    // the panel by hand.
    m_body->installEventFilter(this);
    m_browserBox = buildBrowser();
    m_browserBox->setParent(m_body);
    m_panel = new StoryDeckListPanel(m_body);
    column->addWidget(m_body, 1);

    // The first fill comes after all widgets exist, since setFilter and refreshDraft use the
    // chips, the grid, the panel and the labels without checking for them. The stored decks come
    // last: a QCoro task starts running at once, so parts of runInit may already execute inside
    // this call.
    setFilter("all");
    refreshDraft();
    detach(inTurn([this] { return runInit(); }), "StoryDeckBuilderScreen");
}

StoryDeckBuilderScreen::~StoryDeckBuilderScreen() {
    // Ends the lifetime first, so that operations still waiting find the page gone when they
    // resume. The overlay holds a pointer to m_draft and callbacks into this page, so it is
    // deleted while those members still exist.
    m_lifetime.end();
    if (m_overlay) {
        delete m_overlay.data();
    }
}

QCoro::Task<void> StoryDeckBuilderScreen::pushPage(Navigator& navigator, std::vector<CardModelPtr> allCards,
                                                   std::set<std::string> ownedIds,
                                                   std::map<std::string, int64_t> ownedCopies) {
    auto* page = new StoryDeckBuilderScreen(std::move(allCards), std::move(ownedIds), std::move(ownedCopies));
    co_await navigator.pushForResult(page, kRouteName);
}

int64_t StoryDeckBuilderScreen::copyLimit(const CardModel& card) const {
    // The smaller of the rule's limit and the copies owned. An empty map means that no counts are
    // kept, and the rule alone decides. Once the map has entries, a card missing from it counts as
    // 0: with a rule limit of 3, owning 2 gives 2, owning 5 gives 3, and no entry or a negative
    // count gives 0.
    const int64_t limit = DeckDraft::getMaxCopies(card);
    if (m_ownedCopies.empty()) {
        return limit;
    }
    const auto owned = m_ownedCopies.find(card.id);
    return std::min(limit, owned == m_ownedCopies.end() ? int64_t{0} : std::max<int64_t>(0, owned->second));
}

std::vector<CardModelPtr> StoryDeckBuilderScreen::browse(const std::vector<CardModelPtr>& owned,
                                                         const std::string& filter) {
    std::vector<CardModelPtr> cards;
    for (const CardModelPtr& card : owned) {
        // Relics and castles are chosen in the pickers row, and tokens are not offered for the
        // deck at all.
        if (card->isToken() || card->isRelic() || (card->stats && card->stats->is_castle)) {
            continue;
        }
        // Units and spells go by the type text, items by isItem(). Any other filter, "all"
        // included, keeps the card.
        const bool kept = filter == "unit"    ? card->type == "unit"
                          : filter == "spell" ? card->type == "spell"
                          : filter == "item"  ? card->isItem()
                                              : true;
        if (kept) {
            cards.push_back(card);
        }
    }
    // Cheapest first, then by name: Wolf at 2, Zed at 1 and Ant at 2 come out as Zed, Ant, Wolf.
    // Cards equal in both keep the pool's order.
    std::stable_sort(cards.begin(), cards.end(), [](const CardModelPtr& a, const CardModelPtr& b) {
        return a->cost != b->cost ? a->cost < b->cost : a->name < b->name;
    });
    return cards;
}

// --- The queue of operations ---

QCoro::Task<void> StoryDeckBuilderScreen::inTurn(Operation op) {
    // The queue is a chain: each call leaves its own completer in m_lastTurn and waits for the one
    // it found there. With A, B and C asked for in that order, B waits for A and C waits for B.
    // The operation is a parameter held by this coroutine, so what it captured lives until it has
    // finished.
    const LifeGuard alive = m_lifetime.guard();
    Completer<void> mine;
    // The exchange comes before any wait, so the place in the queue is fixed by the order of the
    // calls, and the member is touched while the page surely exists.
    std::optional<Completer<void>> before = std::exchange(m_lastTurn, mine);
    if (before) {
        co_await *before;
    }
    // When the page went during the wait the operation is skipped, but the turn is still completed
    // below for whoever waits behind it.
    if (alive) {
        try {
            co_await op();
        } catch (const std::exception& error) {
            // An error ends here in the log. Passed on, it would skip the completion below, and
            // the operations queued behind would wait for ever.
            logLine(std::string("[StoryDeckBuilder] ERROR: ") + error.what());
        }
    }
    mine.complete();
}

QCoro::Task<void> StoryDeckBuilderScreen::initialized() {
    // An empty operation that takes its place in the queue: it finishes once everything asked for
    // before it is done, including the first load that the constructor queued.
    return inTurn([]() -> QCoro::Task<void> { co_return; });
}

QCoro::Task<void> StoryDeckBuilderScreen::load(std::string name, bool toastOn) {
    return inTurn([this, name, toastOn] { return runLoad(name, toastOn); });
}

QCoro::Task<void> StoryDeckBuilderScreen::save() {
    // The deck as it was when Save was asked for, also when it waits behind another operation.
    const QString typed = m_nameField->text();
    const DeckDraft deck = m_draft;
    return inTurn([this, typed, deck] { return runSave(typed, deck); });
}

QCoro::Task<void> StoryDeckBuilderScreen::setActive(std::string name) {
    return inTurn([this, name] { return runSetActive(name); });
}

QCoro::Task<void> StoryDeckBuilderScreen::deleteDeck(std::string name) {
    return inTurn([this, name] { return runDelete(name); });
}

// --- The operations, each run in its turn ---

QCoro::Task<void> StoryDeckBuilderScreen::runInit() {
    const LifeGuard alive = m_lifetime.guard();
    auto stored = co_await StoryDeckStore::load();
    if (!alive) {
        co_return;
    }
    m_deckNames = std::move(stored.first);
    // Taken even when it is not on the list; only a listed deck is loaded.
    m_activeName = std::move(stored.second);
    if (m_activeName && storyListHolds(m_deckNames, *m_activeName)) {
        // Calls runLoad directly, not load(): this already runs inside a turn, and an operation
        // queued from here would wait for the very turn that is waiting for it.
        co_await runLoad(*m_activeName, false);
        if (!alive) {
            co_return;
        }
    }
    refreshChips();
}

QCoro::Task<void> StoryDeckBuilderScreen::runLoad(std::string name, bool toastOn) {
    const LifeGuard alive = m_lifetime.guard();
    DatabaseHelper& database = m_db;
    std::optional<SavedDeck> saved;
    std::optional<std::string> failure;
    try {
        saved = co_await database.readDeck(name);
    } catch (const std::exception& error) {
        // The error is kept as text instead of being shown here, so that the one check for a
        // living page below covers success and failure alike.
        failure = error.what();
    }
    if (!alive) {
        co_return;
    }
    if (failure) {
        if (toastOn) {
            toast(QStringLiteral("Load failed: ") + QString::fromStdString(*failure));
        }
        co_return;
    }
    if (!saved) {
        if (toastOn) {
            toast(storyQuoted(name) + QStringLiteral(" not found."));
        }
        co_return;
    }
    // Gives the id back only when it is set, not blank and collected. A champion, castle or relic
    // that fails this is left unchosen, and does not add to the number of skipped cards.
    const auto owns = [this](const std::optional<std::string>& id) {
        return id && !id->empty() && m_ownedIds.count(*id) > 0 ? id : std::nullopt;
    };
    DeckDraftContents contents;
    contents.deckName = name;
    // Counts the copies left out, not the different cards: 3 saved with 2 owned keeps 2 and skips
    // 1, and 3 saved of a card never collected skips all 3. Without owned counts a collected card
    // keeps its full saved number.
    int64_t skipped = 0;
    for (const auto& [cardId, count] : saved->cardCounts) {
        // Copies beyond those owned are left out like cards never collected.
        int64_t kept = m_ownedIds.count(cardId) > 0 ? count : 0;
        if (kept > 0 && !m_ownedCopies.empty()) {
            const auto owned = m_ownedCopies.find(cardId);
            kept = std::min<int64_t>(kept, owned == m_ownedCopies.end() ? 0 : std::max<int64_t>(0, owned->second));
        }
        if (kept > 0) {
            contents.cardCounts.emplace_back(cardId, kept);
        }
        skipped += count - kept;
    }
    contents.selectedChampionId = owns(saved->kingCardId);
    contents.selectedCastleId = owns(saved->castleCardId);
    contents.selectedRelicId = owns(saved->relicCardIds);
    m_nameField->setText(QString::fromStdString(name));
    // The whole draft is replaced, so unsaved edits are gone after a load. The active deck is
    // untouched: loading only opens a deck for editing.
    m_draft = m_draft.overSamePool(std::move(contents));
    refreshDraft();
    if (toastOn) {
        toast(skipped == 0 ? QStringLiteral("Loaded ") + storyQuoted(name) + QStringLiteral(".")
                           : QStringLiteral("Loaded ") + storyQuoted(name) + QStringLiteral(" (") +
                                 QString::number(skipped) + QStringLiteral(" uncollected card(s) skipped)."));
    }
}

QCoro::Task<void> StoryDeckBuilderScreen::runSave(QString typed, DeckDraft deck) {
    const LifeGuard alive = m_lifetime.guard();
    // Spaces around the typed name are dropped before any comparison, so " Wolves " saves over the
    // listed "Wolves", and a name of spaces alone counts as empty.
    const std::string name = typed.trimmed().toStdString();
    if (name.empty()) {
        toast(QStringLiteral("Enter a deck name first."));
        co_return;
    }
    if (!deck.selectedChampionId || deck.selectedChampionId->empty()) {
        toast(QStringLiteral("Pick a Champion before saving."));
        co_return;
    }
    // Works on a copy of the list; m_deckNames changes only after the database and the deck store
    // have both been written, so a failed save leaves the page's list as it was.
    std::vector<std::string> names = m_deckNames;
    const bool isNew = !storyListHolds(names, name);
    // The limit holds for new names only. With a full list, saving under a name already on it
    // still goes through and replaces that deck.
    if (isNew && static_cast<int>(names.size()) >= kMaxStoryDecks) {
        toast(QStringLiteral("Max 5 story decks \u2014 delete one first."));
        co_return;
    }
    SaveDeckRequest request;
    request.deckName = name;
    // The check for a champion above is what makes this dereference valid. Castle and relic may be
    // unset and are handed on as they are.
    request.kingCardId = *deck.selectedChampionId;
    request.castleCardId = deck.selectedCastleId;
    request.relicCardIds = deck.selectedRelicId;
    request.cardCounts = deck.cardCounts;

    // Taken while the page is known to exist. The save goes on when the page is closed between the
    // two database calls, so from here to the check of alive after persist, only locals may be
    // used, apart from the guarded toast.
    DatabaseHelper& database = m_db;
    std::optional<std::string> failure;
    bool takenByFreePlay = false;
    try {
        // The table has one row per name for both kinds of deck: a new story name must not
        // overwrite a free-play deck (nor be wiped with the story decks later).
        if (isNew) {
            takenByFreePlay = (co_await database.readDeck(name)).has_value();
        }
        if (!takenByFreePlay) {
            const std::optional<int64_t> stored = co_await database.saveDeck(std::move(request));
            // An empty result without an exception is a failure too: nothing was stored, so the
            // name must not get onto the list.
            if (!stored) {
                failure = "the database did not store the deck";
            }
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (takenByFreePlay || failure) {
        if (alive) {
            toast(failure
                      ? QStringLiteral("Save failed: ") + QString::fromStdString(*failure)
                      : storyQuoted(name) + QStringLiteral(" is already a free-play deck \u2014 choose another name."));
        }
        co_return;
    }
    if (isNew) {
        names.push_back(name);
    }
    // The row is written: the list follows it even when the page has gone meanwhile.
    co_await StoryDeckStore::persist(names, name);
    if (!alive) {
        co_return;
    }
    // From here the page exists, and its members take over what has been stored.
    m_deckNames = std::move(names);
    m_activeName = name;
    // Only the name is taken over. The player may have gone on editing during the wait, so the
    // saved snapshot is not put back over the draft.
    m_draft.deckName = name;
    toast(QStringLiteral("Saved ") + storyQuoted(name) + QStringLiteral(" \u2014 now your active deck."));
    refreshChips();
}

QCoro::Task<void> StoryDeckBuilderScreen::runSetActive(std::string name) {
    const LifeGuard alive = m_lifetime.guard();
    // Changes which deck is active and nothing else; the draft in the editor stays. The member is
    // set before the wait, while the chips move their star only after the choice has been stored.
    m_activeName = name;
    co_await StoryDeckStore::persist(m_deckNames, name);
    if (!alive) {
        co_return;
    }
    toast(storyQuoted(name) + QStringLiteral(" is now your active deck."));
    refreshChips();
}

QCoro::Task<void> StoryDeckBuilderScreen::runDelete(std::string name) {
    const LifeGuard alive = m_lifetime.guard();
    DatabaseHelper& database = m_db;
    // Like runSave, this works on copies, so the stored list can still be brought into line when
    // the page closes during the deletion.
    std::vector<std::string> names = m_deckNames;
    std::optional<std::string> active = m_activeName;
    std::optional<std::string> failure;
    try {
        co_await database.deleteDeck(name);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // The row goes first and the list second: when the deletion fails, both the stored list and
    // the page's own stay as they were.
    if (failure) {
        if (alive) {
            toast(QStringLiteral("Delete failed: ") + QString::fromStdString(*failure));
        }
        co_return;
    }
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
    // Deleting the active deck leaves none active; no other deck moves up. With A and B listed and
    // B active, deleting B leaves A without a star. A draft loaded from the deleted deck stays
    // open in the editor.
    if (active == name) {
        active.reset();
    }
    co_await StoryDeckStore::persist(names, active);
    if (!alive) {
        co_return;
    }
    m_deckNames = std::move(names);
    m_activeName = std::move(active);
    toast(QStringLiteral("Deleted ") + storyQuoted(name) + QStringLiteral("."));
    refreshChips();
}

// --- Editing the draft ---

void StoryDeckBuilderScreen::add(const CardModelPtr& card) {
    if (!card) {
        return;
    }
    const int64_t owned = copyLimit(*card);
    // Two limits can refuse a card, each with its own message. This one speaks only when the owned
    // copies are the tighter limit: with a rule limit of 3, 2 owned and 2 in the deck, the player
    // reads that they own 2. Otherwise addCard applies the rule's limit below.
    if (owned < DeckDraft::getMaxCopies(*card) && m_draft.getCardCount(card->id) >= owned) {
        toast(QStringLiteral("You own ") + QString::number(owned) + QStringLiteral(" of ") +
              QString::fromStdString(card->name) + QStringLiteral(": the deck holds no more."));
        return;
    }
    if (!m_draft.addCard(*card)) {
        toast(QString::fromStdString(card->name) + QStringLiteral(" is at its copy limit (") +
              QString::number(DeckDraft::getMaxCopies(*card)) + QStringLiteral(")."));
        return;
    }
    refreshDraft();
}

void StoryDeckBuilderScreen::remove(const std::string& cardId) {
    m_draft.removeCard(cardId);
    refreshDraft();
}

void StoryDeckBuilderScreen::clearCards() {
    m_draft.clearAllCards();
    refreshDraft();
}

void StoryDeckBuilderScreen::setFilter(const std::string& filter) {
    m_filter = filter;
    // Clicking a checkable button toggles it, so a click on the chosen chip would switch it off.
    // Setting all the chips from the filter puts that right and unchecks the others.
    for (size_t i = 0; i < m_filterChips.size(); ++i) {
        m_filterChips[i]->setChecked(kStoryFilters[i].key == filter);
    }
    m_browsed = browse(*m_owned, m_filter);
    // Must come before placeTiles, which indexes one tile for each browsed card and relies on
    // refreshTiles having made enough of them.
    refreshTiles();
    m_gridEmpty->setVisible(m_browsed.empty());
    m_gridScroll->setVisible(!m_browsed.empty());
    m_gridScroll->verticalScrollBar()->setValue(0);
    placeTiles();
}

void StoryDeckBuilderScreen::showPreview(const CardModelPtr& card) {
    m_preview = card;
    refreshPreview();
}

void StoryDeckBuilderScreen::closePreview() {
    m_preview.reset();
    refreshPreview();
}

void StoryDeckBuilderScreen::toast(const QString& text) {
    // The text is kept even when no navigator is found above the page and nothing can be shown.
    m_lastToast = text;
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->showSnackBar(text, kToastMs);
    }
}

// --- What the page shows ---

QWidget* StoryDeckBuilderScreen::buildAppBar() {
    using namespace MaterialColors;
    auto* appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("StoryAppBar"));
    appBar->setAttribute(Qt::WA_StyledBackground);
    appBar->setFixedHeight(kStoryAppBarHeight);
    // The selector names this widget, so the background does not spread to the labels and buttons
    // inside it.
    appBar->setStyleSheet(QStringLiteral("QWidget#StoryAppBar { background: %1; }").arg(storyCss(grey.shade(850))));
    auto* bar = new QHBoxLayout(appBar);
    bar->setContentsMargins(4, 0, 16, 0);
    bar->setSpacing(8);
    QToolButton* back = appBarBackButton(this, [this] {
        // Looked up at the click, because the page is built before it is pushed and has no
        // navigator yet.
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->pop();
        }
    });
    back->setAccessibleName(QStringLiteral("Back"));
    bar->addWidget(back);
    m_title = storyLabel(QStringLiteral("Story Deck Builder"),
                         QStringLiteral("color: white; font-size: 20px; font-weight: 600;"), appBar);
    m_title->setObjectName(QStringLiteral("AppBarTitle"));
    bar->addWidget(m_title, 1);
    m_count = storyLabel(QString(), QString(), appBar);
    m_count->setObjectName(QStringLiteral("DeckCount"));
    bar->addWidget(m_count);
    return appBar;
}

QWidget* StoryDeckBuilderScreen::buildDeckBar() {
    auto* deckBar = new QWidget(this);
    auto* row = new QHBoxLayout(deckBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_nameField = new QLineEdit(deckBar);
    m_nameField->setObjectName(QStringLiteral("DeckNameField"));
    m_nameField->setPlaceholderText(QStringLiteral("Deck name"));
    // Named as its hint, so a person with a screen reader (and a driver) finds it.
    m_nameField->setAccessibleName(QStringLiteral("Deck name"));
    m_nameField->setStyleSheet(
        QStringLiteral("QLineEdit { color: white; background: #2B2B2B; border: 1px solid #4A4A4A;"
                       " border-radius: 6px; padding: 6px 10px; font-size: 14px; }"
                       "QLineEdit:focus { border-color: #81C784; }"));
    connect(m_nameField, &QLineEdit::returnPressed, this, [this] { detach(save(), "StoryDeckBuilderScreen"); });
    row->addWidget(m_nameField, 1);
    m_saveButton = new QPushButton(QStringLiteral("Save"), deckBar);
    m_saveButton->setAccessibleName(QStringLiteral("Save"));
    m_saveButton->setObjectName(QStringLiteral("SaveButton"));
    m_saveButton->setCursor(Qt::PointingHandCursor);
    m_saveButton->setIcon(MaterialIcons::icon(MaterialIcons::save, 18, Qt::white));
    m_saveButton->setIconSize(QSize(18, 18));
    m_saveButton->setFixedHeight(34);
    m_saveButton->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: #2E7D32; border: none;"
                       " border-radius: 6px; padding: 0 16px; font-size: 13px; font-weight: 700; }"
                       "QPushButton:hover, QPushButton:focus { background: #388E3C; }"));
    connect(m_saveButton, &QPushButton::clicked, this, [this] { detach(save(), "StoryDeckBuilderScreen"); });
    row->addWidget(m_saveButton);
    return deckBar;
}

QWidget* StoryDeckBuilderScreen::buildPickersRow() {
    auto* pickers = new QWidget(this);
    auto* row = new QHBoxLayout(pickers);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const auto picker = [&](const QString& label, const QString& hint, const std::vector<CardModelPtr>& cards,
                            bool withNone) {
        row->addWidget(storyLabel(label, QStringLiteral("color: #BDBDBD; font-size: 13px;"), pickers));
        auto* box = new QComboBox(pickers);
        box->setPlaceholderText(hint);
        box->setStyleSheet(QString::fromLatin1(kStoryPickerCss));
        box->setAccessibleName(label.trimmed());
        // Only the relic gets this first entry. Its empty id is what the handler below turns back
        // into no choice, and its place at index 0 is what refreshPickers selects when no relic is
        // set.
        if (withNone) {
            box->addItem(QStringLiteral("none"), QString());
        }
        for (const CardModelPtr& card : cards) {
            box->addItem(QString::fromStdString(card->name), QString::fromStdString(card->id));
        }
        box->setMaximumWidth(260);
        // The box is sized by a fixed number of characters instead of its longest entry, so a long
        // card name cannot widen the row.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
        row->addWidget(box, 1);
        row->addSpacing(12);
        return box;
    };
    // The candidates follow the pool, which never changes: they are listed once.
    m_champion = picker(QStringLiteral("Champion: "), QStringLiteral("choose"), m_draft.availableHeroes(), false);
    m_castle = picker(QStringLiteral("Castle: "), QStringLiteral("choose"), m_draft.availableCastles(), false);
    m_relic = picker(QStringLiteral("Relic: "), QStringLiteral("none"), m_draft.availableRelics(), true);
    row->addStretch(1);
    const auto chosen = [this](QComboBox* box, std::optional<std::string> DeckDraft::*field) {
        // activated is sent only for a choice the player makes, not for setCurrentIndex. That is
        // why refreshPickers can set the boxes from the draft without coming back here.
        connect(box, &QComboBox::activated, this, [this, box, field](int index) {
            const std::string id = box->itemData(index).toString().toStdString();
            m_draft.*field = id.empty() ? std::nullopt : std::optional<std::string>(id);
            refreshDraft();
        });
    };
    chosen(m_champion, &DeckDraft::selectedChampionId);
    chosen(m_castle, &DeckDraft::selectedCastleId);
    chosen(m_relic, &DeckDraft::selectedRelicId);
    return pickers;
}

QWidget* StoryDeckBuilderScreen::buildStatusLine() {
    m_statusBand = new QWidget(this);
    m_statusBand->setObjectName(QStringLiteral("StatusBand"));
    m_statusBand->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(m_statusBand);
    row->setContentsMargins(12, 6, 12, 6);
    m_statusText = storyLabel(QString(), QString(), m_statusBand);
    m_statusText->setWordWrap(true);
    row->addWidget(m_statusText, 1);
    return m_statusBand;
}

QWidget* StoryDeckBuilderScreen::buildBrowser() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 8, 12, 0);
    column->setSpacing(8);
    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    for (const StoryFilter& filter : kStoryFilters) {
        auto* chip = new QPushButton(QString::fromLatin1(filter.label), box);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { color: #E0E0E0; background: #2E2E2E; border: 1px solid #4A4A4A;"
                           " border-radius: 14px; padding: 4px 14px; font-size: 13px; }"
                           "QPushButton:hover, QPushButton:focus { border-color: #81C784; }"
                           "QPushButton:checked { color: #1B5E20; background: #C5E1A5;"
                           " border-color: #9CCC65; font-weight: 700; }"));
        const std::string key = filter.key;
        connect(chip, &QPushButton::clicked, this, [this, key] { setFilter(key); });
        chips->addWidget(chip);
        m_filterChips.push_back(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    m_gridScroll = new QScrollArea(box);
    m_gridScroll->setObjectName(QStringLiteral("StoryCardBrowser"));
    m_gridScroll->setFrameShape(QFrame::NoFrame);
    m_gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went would change the viewport's width, and with it the tile layout and
    // the height that decides whether the bar is needed.
    m_gridScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_gridScroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; }"
                       "QScrollBar:vertical { background: transparent; width: 8px; border: none; }"
                       "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 70); border-radius: 4px;"
                       " min-height: 32px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    m_gridScroll->verticalScrollBar()->setSingleStep(40);
    m_grid = new QWidget();
    m_grid->setObjectName(QStringLiteral("StoryCardGrid"));
    m_grid->setStyleSheet(QStringLiteral("QWidget#StoryCardGrid { background: transparent; }"));
    // The scroll area takes ownership of the grid here. It is not set to resize its widget, so the
    // grid keeps the size that placeTiles gives it.
    m_gridScroll->setWidget(m_grid);
    m_gridScroll->viewport()->setAutoFillBackground(false);
    // The viewport's width decides the columns, so its resize events are what trigger a new
    // placement of the tiles.
    m_gridScroll->viewport()->installEventFilter(this);
    column->addWidget(m_gridScroll, 1);
    m_gridEmpty = storyLabel(QStringLiteral("No collected cards of this type."),
                             QStringLiteral("color: #9E9E9E; font-size: 15px;"), box);
    m_gridEmpty->setAlignment(Qt::AlignCenter);
    m_gridEmpty->hide();
    column->addWidget(m_gridEmpty, 1);
    return box;
}

std::vector<CardTile*> StoryDeckBuilderScreen::tiles() const {
    // Tiles are kept for reuse and may outnumber the cards shown: after a filter with 40 cards and
    // then one with 12, only the first 12 are in use.
    return std::vector<CardTile*>(
        m_tiles.begin(), m_tiles.begin() + static_cast<std::ptrdiff_t>(std::min(m_tiles.size(), m_browsed.size())));
}

void StoryDeckBuilderScreen::refreshDraft() {
    // add, remove, clearCards, the pickers and runLoad all finish here. The tiles are refreshed
    // but not placed again, because a change of the draft does not alter which cards are browsed.
    const int64_t total = m_draft.totalCards();
    const bool valid = m_draft.isValid();
    m_count->setText(QString::number(total) + QStringLiteral(" / 60"));
    m_count->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 700;")
                               .arg(storyCss(valid ? kValidGreen : kInvalidAmber)));

    const std::vector<ValidationIssue> errors = m_draft.errors();
    if (errors.empty()) {
        m_statusText->setText(QStringLiteral("Deck is legal \u2014 ready to save."));
    } else {
        // Only the first issue is shown; the next one appears when that one is solved.
        m_statusText->setText(QString::fromStdString(errors.front().message));
    }
    m_statusBand->setStyleSheet(QStringLiteral("QWidget#StatusBand { background: %1; border-radius: 6px; }"
                                               "QLabel { color: %2; font-size: 13px; font-weight: 600; }")
                                    .arg(storyCss(errors.empty() ? kStoryGreenBand : kStoryAmberBand),
                                         errors.empty() ? QStringLiteral("white") : QStringLiteral("#212121")));
    refreshPickers();
    refreshTiles();
    // The panel gets a pointer to the page's own draft, not a copy. A load assigns into the same
    // object, so the address stays right, but a change shows only when the inputs are set again.
    m_panel->setInputs(StoryDeckListPanel::Inputs{
        .draft = &m_draft,
        .onRemove = [this](const std::string& cardId) { remove(cardId); },
        .onClear = [this] { clearCards(); },
    });
    refreshPreview();
}

void StoryDeckBuilderScreen::refreshPickers() {
    const auto select = [](QComboBox* box, const std::optional<std::string>& id, int none) {
        // Without a choice the champion and castle boxes go to -1, which shows their placeholder,
        // and the relic box to its "none" entry at 0. An id that is not among the entries also
        // gives -1, because findData finds nothing.
        const int index = id ? box->findData(QString::fromStdString(*id)) : none;
        if (box->currentIndex() != index) {
            box->setCurrentIndex(index);
        }
    };
    select(m_champion, m_draft.selectedChampionId, -1);
    select(m_castle, m_draft.selectedCastleId, -1);
    select(m_relic, m_draft.selectedRelicId, 0);
}

void StoryDeckBuilderScreen::refreshChips() {
    using namespace MaterialColors;
    for (QWidget* chip : m_chips) {
        // A click on a chip's own button can start the operation that ends in this rebuild, so the
        // old chips are handed to retireWidget instead of being deleted on the spot.
        retireWidget(chip);
    }
    m_chips.clear();
    // The cast relies on the constructor having given the bar a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(m_chipsBar->layout());
    for (const std::string& name : m_deckNames) {
        // With no active deck, or an active name that is not on the list, no chip is marked.
        const bool active = m_activeName == name;
        auto* chip = active ? new StoryChipFrame(kStoryActiveChipFill, kStoryActiveChipBorder, 2, m_chipsBar)
                            : new StoryChipFrame(0xFF333333, 0xFF555555, 1, m_chipsBar);
        chip->setObjectName(QStringLiteral("DeckChip"));
        chip->setProperty("active", active);
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* line = new QHBoxLayout(chip);
        line->setContentsMargins(10, 2, 4, 2);
        line->setSpacing(2);
        const QRgb ink = active ? 0xFF1B5E20 : 0xFFEEEEEE;
        if (active) {
            auto* star = new QLabel(QString(QChar(MaterialIcons::star)), chip);
            star->setObjectName(QStringLiteral("ActiveStar"));
            star->setFont(MaterialIcons::font(16));
            star->setStyleSheet(QStringLiteral("color: #558B2F; background: transparent; border: none;"));
            line->addWidget(star);
        }
        auto* label = new QToolButton(chip);
        label->setText(QString::fromStdString(name));
        label->setObjectName(QStringLiteral("ChipName"));
        label->setAutoRaise(true);
        label->setCursor(Qt::PointingHandCursor);
        label->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none;"
                                            " padding: 4px 4px; font-size: 13px; font-weight: %2; }")
                                 .arg(storyCss(ink), active ? QStringLiteral("700") : QStringLiteral("400")));
        // The name opens the deck for editing; making it active is left to the star button. The
        // name is captured by value, since m_deckNames is replaced after a save or a deletion.
        connect(label, &QToolButton::clicked, this, [this, name] { detach(load(name), "StoryDeckBuilderScreen"); });
        line->addWidget(label);
        if (!active) {
            QToolButton* setActiveButton = storyChipButton(MaterialIcons::starBorder, QStringLiteral("Set active"),
                                                           QStringLiteral("SetActiveButton"), amber.shade(300), chip);
            connect(setActiveButton, &QToolButton::clicked, this,
                    [this, name] { detach(setActive(name), "StoryDeckBuilderScreen"); });
            line->addWidget(setActiveButton);
        }
        QToolButton* deleteButton =
            storyChipButton(MaterialIcons::close, QStringLiteral("Delete"), QStringLiteral("DeleteButton"),
                            active ? 0xFF33691E : grey.shade(400), chip);
        connect(deleteButton, &QToolButton::clicked, this,
                [this, name] { detach(deleteDeck(name), "StoryDeckBuilderScreen"); });
        line->addWidget(deleteButton);
        // Inserts just before the closing stretch, so the chips follow the order of the list: the
        // first goes in at index 0, when only the stretch is there, the second at 1.
        row->insertWidget(row->count() - 1, chip);
        m_chips.push_back(chip);
    }
    m_chipsBar->setVisible(!m_chips.empty());
}

void StoryDeckBuilderScreen::refreshTiles() {
    // The tiles are kept and handed their card again; a tile repaints only when what it shows changed.
    while (m_tiles.size() < m_browsed.size()) {
        m_tiles.push_back(new CardTile(m_grid));
    }
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        CardTile* tile = m_tiles[i];
        if (i >= m_browsed.size()) {
            // A surplus tile is hidden and given empty inputs, which replaces its former card and
            // callbacks. One already hidden has been through this and is passed over.
            if (!tile->isHidden()) {
                tile->hide();
                tile->setInputs({});
            }
            continue;
        }
        // The callbacks below capture their own copy of this pointer, so they stay right when
        // m_browsed is replaced by another filter.
        const CardModelPtr& card = m_browsed[i];
        CardTile::Inputs inputs{
            .card = card,
            .copies = m_draft.getCardCount(card->id),
            .limit = copyLimit(*card),
            .onTap = [this, card] { add(card); },
            .onSecondaryTap = [this, card] { showPreview(card); },
        };
        inputs.onLongPress = inputs.onSecondaryTap;
        tile->setInputs(std::move(inputs));
        // Besides tiles hidden by a shorter list, this covers new ones: a child created under a
        // parent already on screen starts hidden.
        if (tile->isHidden()) {
            tile->show();
        }
    }
}

void StoryDeckBuilderScreen::refreshPreview() {
    // Makes the overlay follow m_preview: without a card it is retired, with the same card it is
    // left alone, and with another card the open overlay gets new inputs instead of being built
    // again.
    if (!m_preview) {
        if (m_overlay) {
            retireWidget(m_overlay);
            m_overlay = nullptr;
        }
        return;
    }
    const CardModelPtr card = m_preview;
    if (m_overlay && m_overlay->inputs().card == card) {
        return;
    }
    // The add closes the preview first, so the overlay is retired, not rebuilt, under its own click.
    CardPreviewOverlay::Inputs inputs{card, &m_draft, [this] { closePreview(); },
                                      [this, card] {
                                          m_preview.reset();
                                          add(card);
                                          // When the card was added, refreshDraft has already
                                          // closed the overlay and this does nothing. When add
                                          // refused it, refreshDraft did not run, and this call
                                          // does the closing.
                                          refreshPreview();
                                      }};
    if (!m_overlay) {
        m_overlay = new CardPreviewOverlay(std::move(inputs), this);
        // The overlay is in no layout: it covers the whole page from here on, and resizeEvent
        // keeps it that way.
        m_overlay->setGeometry(rect());
        m_overlay->show();
        m_overlay->raise();
    } else {
        m_overlay->setInputs(std::move(inputs));
    }
}

void StoryDeckBuilderScreen::placeBody() {
    const QRect area = m_body->rect();
    // Above this width the browser gets what the panel's fixed width leaves. At exactly this width
    // or less the panel lies on top at a fixed height, and the browser takes the rest, down to 0
    // but not below.
    m_sideBySide = area.width() > kSideBySideAbove;
    if (m_sideBySide) {
        m_browserBox->setGeometry(0, 0, area.width() - kPanelWidth, area.height());
        m_panel->setGeometry(area.width() - kPanelWidth, 0, kPanelWidth, area.height());
    } else {
        m_panel->setGeometry(0, 0, area.width(), kPanelHeight);
        m_browserBox->setGeometry(0, kPanelHeight, area.width(), std::max(0, area.height() - kPanelHeight));
    }
}

void StoryDeckBuilderScreen::placeTiles() {
    // A viewport not laid out yet may have no width; at least 1 keeps the shape's calculation on a
    // positive number.
    const int width = std::max(1, m_gridScroll->viewport()->width());
    const TileGridShape shape = TileGridShape::forWidth(width, kTileMaxWidth, kTileAspect, kTileGap);
    const int count = static_cast<int>(m_browsed.size());
    const int rows = shape.rowsFor(count);
    // The height is all the rows plus the gaps between them, one fewer than the rows; without rows
    // the gap count is held at 0 instead of -1. It is rounded up so that the last row is not cut
    // off.
    m_grid->resize(
        width, std::max(1, static_cast<int>(std::ceil(rows * shape.tileHeight + std::max(0, rows - 1) * kTileGap))));
    for (int i = 0; i < count; ++i) {
        // Fills row by row: with 4 columns the card at index 9 goes to column 1 of row 2, both
        // counted from 0.
        const QRectF box((i % shape.columns) * (shape.tileWidth + kTileGap),
                         (i / shape.columns) * (shape.tileHeight + kTileGap), shape.tileWidth, shape.tileHeight);
        m_tiles[static_cast<size_t>(i)]->setGeometry(box.toRect());
    }
}

void StoryDeckBuilderScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_overlay) {
        m_overlay->setGeometry(rect());
    }
}

bool StoryDeckBuilderScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        // The two cases follow on from each other: placeBody resizes the browser, its layout
        // resizes the viewport, and that event comes back here for placeTiles. The events are only
        // observed and go on to their widgets.
        if (watched == m_body) {
            placeBody();
        } else if (m_gridScroll && watched == m_gridScroll->viewport()) {
            placeTiles();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StoryDeckBuilderScreen::paintEvent(QPaintEvent*) {
    // The scroll area and its grid are transparent, so this fill is the colour seen between the
    // tiles.
    QPainter(this).fillRect(rect(), QColor::fromRgba(kStoryPageBackground));
}

} // namespace zd
