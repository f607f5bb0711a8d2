#pragma once

#include "models/card_model.h"
#include "platform/async.h"
#include "platform/lifetime.h"
#include "screens/deck_builder/models/deck_draft.h"
#include "screens/deck_builder/widgets/card_preview/card_preview_overlay.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace zd {

class CardTile;
class DatabaseHelper;
class Navigator;
class StoryDeckListPanel;

// The campaign's deck builder ("/story-deck-builder"), a page that returns nothing: the free-play
// builder's draft, tiles and preview over the cards the campaign has collected, with its own short
// list of story decks (at most five, one of them active). Every deck is a row of the shared deck
// table; the list and the active name live in StoryDeckStore. Whoever pushed the page reads the
// active deck again when it ends.
//
// Load, save, set active and delete wait on the database and the preferences; they run one at a
// time in the order they were asked, so a second Save behind a first one sees the list the first
// wrote. The controls stay enabled meanwhile.
class StoryDeckBuilderScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kRouteName = "/story-deck-builder";
    static constexpr int kMaxStoryDecks = 5;
    static constexpr int kToastMs = 1500;
    static constexpr int kSideBySideAbove = 720;
    static constexpr int kPanelWidth = 300;
    static constexpr int kPanelHeight = 190;
    static constexpr int kTileMaxWidth = 132;
    static constexpr double kTileAspect = 0.66;
    static constexpr int kTileGap = 10;
    static constexpr QRgb kValidGreen = 0xFF4CAF50;
    static constexpr QRgb kInvalidAmber = 0xFFFFB300;

    // ownedCopies, when given, caps each card at the copies owned (a card it leaves out at none).
    StoryDeckBuilderScreen(std::vector<CardModelPtr> allCards, std::set<std::string> ownedIds,
                           std::map<std::string, int64_t> ownedCopies = {}, QWidget* parent = nullptr);
    ~StoryDeckBuilderScreen() override;

    // Pushes the page under its route name and ends when the page has gone; the caller then reads
    // StoryDeckStore::activeDeck again.
    static QCoro::Task<void> pushPage(Navigator& navigator, std::vector<CardModelPtr> allCards,
                                      std::set<std::string> ownedIds, std::map<std::string, int64_t> ownedCopies = {});
    // The most copies of the card a deck here may hold: the card's limit, or fewer owned.
    int64_t copyLimit(const CardModel& card) const;

    // The browser's cards: the owned cards that are no token, relic or castle, of the filter's
    // kind ("all", "unit", "spell", "item"), by cost and then name.
    static std::vector<CardModelPtr> browse(const std::vector<CardModelPtr>& owned, const std::string& filter);

    // --- What the page does; each task ends when its turn in the queue is done ---
    // The start-up load, queued first by the constructor.
    QCoro::Task<void> initialized();
    QCoro::Task<void> load(std::string name, bool toast = true);
    QCoro::Task<void> save();
    QCoro::Task<void> setActive(std::string name);
    QCoro::Task<void> deleteDeck(std::string name);
    void add(const CardModelPtr& card);
    void remove(const std::string& cardId);
    void clearCards();
    void setFilter(const std::string& filter);
    void showPreview(const CardModelPtr& card);
    void closePreview();

    // --- The state ---
    const std::vector<CardModelPtr>& owned() const { return *m_owned; }
    const DeckDraft& draft() const { return m_draft; }
    const std::vector<std::string>& deckNames() const { return m_deckNames; }
    const std::optional<std::string>& activeName() const { return m_activeName; }
    const std::string& filter() const { return m_filter; }
    const std::vector<CardModelPtr>& browsed() const { return m_browsed; }
    // The last toast's text, also when no navigator showed it.
    const QString& lastToast() const { return m_lastToast; }
    bool isSideBySide() const { return m_sideBySide; }

    // --- Its parts ---
    QLabel* titleLabel() const { return m_title; }
    QLabel* countLabel() const { return m_count; }
    QLineEdit* nameField() const { return m_nameField; }
    QPushButton* saveButton() const { return m_saveButton; }
    // The chips of the story decks in list order.
    const std::vector<QWidget*>& deckChips() const { return m_chips; }
    QComboBox* championPicker() const { return m_champion; }
    QComboBox* castlePicker() const { return m_castle; }
    QComboBox* relicPicker() const { return m_relic; }
    QWidget* statusBand() const { return m_statusBand; }
    QLabel* statusLabel() const { return m_statusText; }
    // "All", "Units", "Spells", "Items".
    const std::vector<QPushButton*>& filterChips() const { return m_filterChips; }
    QScrollArea* browser() const { return m_gridScroll; }
    // The tiles showing the browsed cards, in their order.
    std::vector<CardTile*> tiles() const;
    QLabel* browserEmptyLabel() const { return m_gridEmpty; }
    StoryDeckListPanel* deckPanel() const { return m_panel; }
    CardPreviewOverlay* previewOverlay() const { return m_overlay; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Operation = std::function<QCoro::Task<void>()>;
    // Runs op after every operation asked before it; op tests the page's life after each wait.
    QCoro::Task<void> inTurn(Operation op);
    QCoro::Task<void> runInit();
    QCoro::Task<void> runLoad(std::string name, bool toast);
    QCoro::Task<void> runSave(QString typed, DeckDraft deck);
    QCoro::Task<void> runSetActive(std::string name);
    QCoro::Task<void> runDelete(std::string name);
    void toast(const QString& text);

    QWidget* buildAppBar();
    QWidget* buildDeckBar();
    QWidget* buildPickersRow();
    QWidget* buildStatusLine();
    QWidget* buildBrowser();
    // Everything that follows the draft: the count, the pickers, the band, the tiles, the panel
    // and the preview.
    void refreshDraft();
    void refreshChips();
    void refreshPickers();
    void refreshTiles();
    void refreshPreview();
    void placeBody();
    void placeTiles();

    DatabaseHelper& m_db;
    DeckCardPool m_owned;
    std::set<std::string> m_ownedIds;
    std::map<std::string, int64_t> m_ownedCopies;
    DeckDraft m_draft;
    std::string m_filter = "all";
    std::vector<std::string> m_deckNames;
    std::optional<std::string> m_activeName;
    CardModelPtr m_preview;
    std::vector<CardModelPtr> m_browsed;
    QString m_lastToast;
    std::optional<Completer<void>> m_lastTurn;
    std::optional<Completer<void>> m_initDone;
    Lifetime m_lifetime;

    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QLineEdit* m_nameField = nullptr;
    QPushButton* m_saveButton = nullptr;
    QWidget* m_chipsBar = nullptr;
    std::vector<QWidget*> m_chips;
    QComboBox* m_champion = nullptr;
    QComboBox* m_castle = nullptr;
    QComboBox* m_relic = nullptr;
    QWidget* m_statusBand = nullptr;
    QLabel* m_statusText = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_browserBox = nullptr;
    std::vector<QPushButton*> m_filterChips;
    QScrollArea* m_gridScroll = nullptr;
    QWidget* m_grid = nullptr;
    QLabel* m_gridEmpty = nullptr;
    std::vector<CardTile*> m_tiles;
    StoryDeckListPanel* m_panel = nullptr;
    QPointer<CardPreviewOverlay> m_overlay;
    bool m_sideBySide = true;
};

} // namespace zd
