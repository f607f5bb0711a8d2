/*
 * Builds a page of name field, deck tiles and side tiles, and packs what is chosen into a
 * LanLaunchChoice for the callback behind each button. The choose methods change the selection
 * members and then call _refresh, which sets every check mark and visibility from those members
 * and ends in _relayout for sizes and colours. The saved decks come from the database in a
 * coroutine started at the end of the constructor, so the page works with the random deck until
 * they arrive. A coroutine that resumes after the screen has gone finds its life guard false and
 * leaves without touching a member.
 */
#include "screens/online/lan_mode_screen.h"

#include "navigation/nav_ext.h"
#include "platform/async.h"
#include "platform/preferences.h"
#include "widgets/app_bar_button.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

using namespace MaterialColors;

// The name has the form #AARRGGBB, so opaque white gives "#ffffffff". fromRgba keeps the alpha
// that fromRgb would drop.
QString lanModeCss(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }

// Plain text keeps Qt from reading markup in the string. The object name matters: the style
// sheet's selectors and the findChild lookups go by it.
QLabel* lanModeText(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A key that is absent, null or not an integer reads as 0, so an incomplete row still gets a line
// in the list instead of throwing.
int64_t lanDeckNumber(const SqlRow& row, const char* key) {
    const auto found = row.find(key);
    return found != row.end() && found->is_number_integer() ? found->get<int64_t>() : 0;
}

// The same leniency for text: anything but a string reads as empty.
std::string lanDeckText(const SqlRow& row, const char* key) {
    const auto found = row.find(key);
    return found != row.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A choice tile: a title over a line, checkable, its border heavier when chosen.
QPushButton* lanChoiceTile(const QString& title, const QString& line, const QString& name) {
    auto* tile = new QPushButton;
    tile->setObjectName(name);
    tile->setAccessibleName(title);
    tile->setCheckable(true);
    tile->setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    // The suffixes "Title" and "Line" are a contract: _relayout tells the two labels apart by the
    // ending, and _buildDeckPanel finds the line under the saved deck by its full name.
    QLabel* head = lanModeText(title, name + "Title");
    // The label covers part of the button. Letting the mouse through makes a click on the words
    // count as a click on the tile.
    head->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(head);
    // The side tiles pass an empty line and get a title alone.
    if (!line.isEmpty()) {
        QLabel* sub = lanModeText(line, name + "Line");
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(sub);
    }
    return tile;
}

} // namespace

// The widgets are built first, because _refresh and _relayout use most of them without a null
// check. Loading the decks comes last, since its end fills the drop-down and refreshes the whole
// page.
LanModeScreen::LanModeScreen(QWidget* parent) : QWidget(parent) {
    setObjectName("LanModeScreen");
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // gives it.
    setAttribute(Qt::WA_StyledBackground);
    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this, [this] { _relayout(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* appBar = new QWidget;
    appBar->setObjectName("AppBar");
    appBar->setAttribute(Qt::WA_StyledBackground);
    // The same 56 pixels are taken off the height in _relayout; change both together.
    appBar->setFixedHeight(56);
    auto* bar = new QHBoxLayout(appBar);
    bar->setContentsMargins(8, 0, 16, 0);
    bar->addWidget(appBarBackButton(this, [this] { NavExt::backOrFallback(this, "/main-menu"); }));
    bar->addWidget(lanModeText(QStringLiteral("LAN Play"), "title"), 1);
    column->addWidget(appBar);

    auto* body = new QWidget;
    body->setObjectName("LanBody");
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(24, 16, 24, 16);
    content->setSpacing(16);
    content->addWidget(_buildHeader());
    // _relayout turns this row into a column in a narrow window. The factors 3 and 2 below then
    // share out the height instead of the width.
    m_panels = new QBoxLayout(QBoxLayout::LeftToRight);
    m_panels->setSpacing(16);
    m_deckPanel = _buildDeckPanel();
    m_sidePanel = _buildSidePanel();
    m_panels->addWidget(m_deckPanel, 3);
    m_panels->addWidget(m_sidePanel, 2);
    content->addLayout(m_panels, 1);
    m_buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    m_buttons->setSpacing(12);
    m_host = new QPushButton(QStringLiteral("Host Game"));
    m_host->setObjectName("hostGameButton");
    m_join = new QPushButton(QStringLiteral("Join Game"));
    m_join->setObjectName("joinGameButton");
    for (QPushButton* button : {m_host, m_join}) {
        button->setAccessibleName(button->text());
        button->setCursor(Qt::PointingHandCursor);
        m_buttons->addWidget(button, 1);
    }
    content->addLayout(m_buttons);
    column->addWidget(body, 1);

    // The name is stored before the other screen opens. An unset callback is skipped, because
    // calling an empty std::function throws.
    connect(m_host, &QPushButton::clicked, this, [this] {
        _keepName();
        if (openHost) {
            openHost(*this, launchChoice(true));
        }
    });
    connect(m_join, &QPushButton::clicked, this, [this] {
        _keepName();
        if (openJoin) {
            openJoin(*this, launchChoice(false));
        }
    });

    _refresh();
    _relayout();
    detach(_loadDecks(), "LanModeScreen._loadDecks");
}

// The life ends first, so a coroutine still waiting on the database sees a false guard. The
// full-screen helper goes next, while the members its callback lays out still exist.
LanModeScreen::~LanModeScreen() {
    m_life.end();
    m_fullscreen.reset();
}

QWidget* LanModeScreen::_buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* icon = new QLabel(QString(QChar(MaterialIcons::lan)));
    icon->setObjectName("networkIcon");
    row->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(lanModeText(QStringLiteral("LAN Play"), "headerTitle"));
    QLabel* headerLine = lanModeText(QStringLiteral("Play with others on your local network"), "headerLine");
    headerLine->setWordWrap(true);
    titles->addWidget(headerLine);
    row->addLayout(titles, 1);
    // The name typed on an earlier visit, kept in the preferences.
    m_name = new QLineEdit(
        QString::fromStdString(Preferences::instance().getString(std::string(kNameKey)).value_or("Player")));
    m_name->setObjectName("nameField");
    m_name->setPlaceholderText(QStringLiteral("Your name"));
    m_name->setAccessibleName(m_name->placeholderText());
    m_name->addAction(MaterialIcons::icon(MaterialIcons::person, 20, QColor::fromRgba(grey.shade(400))),
                      QLineEdit::LeadingPosition);
    row->addWidget(m_name);
    return header;
}

QWidget* LanModeScreen::_buildDeckPanel() {
    auto* panel = new QWidget;
    panel->setObjectName("deckPanel");
    panel->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(10);
    column->addWidget(lanModeText(QStringLiteral("YOUR DECK"), "panelHead"));
    m_randomChoice = lanChoiceTile(QStringLiteral("Random Deck"), QStringLiteral("Auto-generated"), "randomDeck");
    connect(m_randomChoice, &QPushButton::clicked, this, [this] { chooseRandomDeck(); });
    column->addWidget(m_randomChoice);
    auto* savedRow = new QHBoxLayout;
    savedRow->setSpacing(10);
    m_savedChoice = lanChoiceTile(QStringLiteral("Saved Deck"), QStringLiteral("No saved decks"), "savedDeck");
    // Kept because _refresh changes this line once decks are there. The name is the tile's own
    // name plus "Line".
    m_savedLine = m_savedChoice->findChild<QLabel*>("savedDeckLine");
    connect(m_savedChoice, &QPushButton::clicked, this, [this] { chooseSavedDeck(); });
    savedRow->addWidget(m_savedChoice, 1);
    m_deckSpinner = new ProgressSpinner(20, 2.5, QColor::fromRgba(lightBlue.shade(300)));
    m_deckSpinner->setObjectName("deckSpinner");
    savedRow->addWidget(m_deckSpinner);
    m_deckList = new QComboBox;
    m_deckList->setObjectName("deckList");
    m_deckList->setPlaceholderText(QStringLiteral("Select deck..."));
    m_deckList->setAccessibleName(m_deckList->placeholderText());
    // activated is sent for a pick by the user and not for changes made in code, so filling the
    // list in _loadDecks chooses no deck. The row's data holds the deck id as a qlonglong.
    connect(m_deckList, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index >= 0) {
            detach(chooseDeck(m_deckList->itemData(index).toLongLong()), "LanModeScreen.chooseDeck");
        }
    });
    savedRow->addWidget(m_deckList, 1);
    column->addLayout(savedRow);
    column->addStretch(1);
    return panel;
}

QWidget* LanModeScreen::_buildSidePanel() {
    auto* panel = new QWidget;
    panel->setObjectName("sidePanel");
    panel->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(10);
    column->addWidget(lanModeText(QStringLiteral("YOUR SIDE (HOST ONLY)"), "panelHead"));
    column->addWidget(lanModeText(QStringLiteral("Only applies when hosting"), "panelLine"));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    // The order here must match the order vector in _refresh, which pairs tiles and sides by
    // position alone.
    const std::vector<std::pair<PlayerSide, QString>> sides{{PlayerSide::random, QStringLiteral("Random")},
                                                            {PlayerSide::sun, QStringLiteral("Sun (1st)")},
                                                            {PlayerSide::moon, QStringLiteral("Moon (2nd)")}};
    for (const auto& [side, text] : sides) {
        // The object name takes the first word of the text: "Sun (1st)" gives "side_Sun".
        QPushButton* tile = lanChoiceTile(text, QString(), QStringLiteral("side_") + text.section(' ', 0, 0));
        // The click handler holds its own copy, as the vector of sides is gone once this method
        // returns.
        const PlayerSide chosen = side;
        connect(tile, &QPushButton::clicked, this, [this, chosen] { chooseSide(chosen); });
        tiles->addWidget(tile, 1);
        m_sideTiles.push_back(tile);
    }
    column->addLayout(tiles);
    column->addStretch(1);
    return panel;
}

std::string LanModeScreen::_playerName() const {
    const std::string trimmed = m_name->text().trimmed().toStdString();
    return trimmed.empty() ? std::string("Player") : trimmed;
}

// A blank field removes the preference rather than storing an empty string, so the next visit
// falls back to "Player" in _buildHeader. The trimmed text is what gets stored.
void LanModeScreen::_keepName() {
    const QString typed = m_name->text().trimmed();
    if (typed.isEmpty()) {
        Preferences::instance().remove(std::string(kNameKey));
    } else {
        Preferences::instance().setString(std::string(kNameKey), typed.toStdString());
    }
}

// With the random deck the three deck fields stay unset, whatever was picked before. In saved mode
// deckId is also unset until a row of the drop-down has been picked. The side is filled in for the
// host alone.
LanLaunchChoice LanModeScreen::launchChoice(bool forHost) const {
    LanLaunchChoice choice;
    choice.playerName = _playerName();
    if (!m_useRandomDeck) {
        choice.deckId = m_selectedDeckId;
        choice.castleCardId = m_selectedCastleId;
        choice.relicCardIds = m_selectedRelicIds;
    }
    if (forHost) {
        choice.side = m_selectedSide;
    }
    return choice;
}

// The rows wait in a local variable until the guard has been checked, since the members may be
// gone after the await.
QCoro::Task<void> LanModeScreen::_loadDecks() {
    const LifeGuard life = m_life.guard();
    std::vector<SqlRow> rows = co_await DatabaseHelper::instance().getAllDecks();
    if (!life) {
        co_return;
    }
    m_savedDecks = std::move(rows);
    m_isLoadingDecks = false;
    // Emptied first, so that a list read again would not stand below the old one.
    m_deckList->clear();
    for (const SqlRow& row : m_savedDecks) {
        const int64_t total = lanDeckNumber(row, "total_cards");
        // With the limit of 60, a deck of 60 cards gets the check mark and one of 59 the warning
        // sign. A row without a usable total counts as 0 and gets the warning.
        const bool full = total >= kFullDeckCards;
        // The item's text is plain: a deck name is shown as typed.
        m_deckList->addItem(MaterialIcons::icon(full ? MaterialIcons::checkCircle : MaterialIcons::warning, 16,
                                                QColor::fromRgba(full ? green.shade(400) : amber.shade(600))),
                            QString::fromStdString(lanDeckText(row, "deck_name")) +
                                QStringLiteral(" (%1 cards)").arg(total),
                            QVariant::fromValue<qlonglong>(lanDeckNumber(row, "deck_id")));
    }
    // Index -1 means no row is picked, so the list shows its placeholder until the player picks
    // one.
    m_deckList->setCurrentIndex(-1);
    _refresh();
}

// The id, castle and relics are written together after the load, so the page never pairs one
// deck's id with another's cards because of the wait. Until then the earlier choice stands. A deck
// that is not in the list, or that the database does not return, is still chosen by its id, with
// castle and relics unset.
QCoro::Task<void> LanModeScreen::chooseDeck(int64_t deckId) {
    const LifeGuard life = m_life.guard();
    std::optional<std::string> castle;
    std::optional<std::string> relics;
    // The iterator serves only to decide whether a load is worthwhile. It must not be used after
    // the await, when m_savedDecks may have been replaced.
    const auto row = std::find_if(m_savedDecks.begin(), m_savedDecks.end(),
                                  [deckId](const SqlRow& r) { return lanDeckNumber(r, "deck_id") == deckId; });
    if (row != m_savedDecks.end()) {
        const std::optional<SavedDeck> deck = co_await DatabaseHelper::instance().loadDeckById(deckId);
        if (!life) {
            co_return;
        }
        if (deck) {
            castle = deck->castleCardId;
            relics = deck->relicCardIds;
        }
    }
    m_selectedDeckId = deckId;
    m_selectedCastleId = castle;
    m_selectedRelicIds = relics;
    _refresh();
}

void LanModeScreen::chooseRandomDeck() {
    m_useRandomDeck = true;
    m_selectedDeckId.reset();
    m_selectedCastleId.reset();
    _refresh();
}

// Without saved decks the mode stays as it was. The refresh is still needed, because a click on a
// checkable button flips its check mark before the handler runs.
void LanModeScreen::chooseSavedDeck() {
    if (m_savedDecks.empty()) {
        _refresh();
        return;
    }
    m_useRandomDeck = false;
    _refresh();
}

// Clicking the side already chosen would uncheck its tile; the refresh checks it again, so exactly
// one side stays marked.
void LanModeScreen::chooseSide(PlayerSide side) {
    m_selectedSide = side;
    _refresh();
}

// Sets the widgets from the members and never the other way round. setChecked does not send
// clicked, so the choose methods are not called again from here.
void LanModeScreen::_refresh() {
    const bool hasDecks = !m_savedDecks.empty();
    m_randomChoice->setChecked(m_useRandomDeck);
    m_savedChoice->setChecked(!m_useRandomDeck);
    m_savedChoice->setEnabled(hasDecks);
    if (m_savedLine) {
        m_savedLine->setText(hasDecks ? QStringLiteral("Choose one of your decks") : QStringLiteral("No saved decks"));
    }
    m_savedChoice->setProperty("dimmed", !hasDecks);
    const bool listShown = !m_useRandomDeck;
    m_deckSpinner->setVisible(listShown && m_isLoadingDecks);
    m_deckList->setVisible(listShown && !m_isLoadingDecks);
    // Position i belongs to m_sideTiles[i], in the order _buildSidePanel created them.
    const std::vector<PlayerSide> order{PlayerSide::random, PlayerSide::sun, PlayerSide::moon};
    for (std::size_t i = 0; i < m_sideTiles.size(); ++i) {
        m_sideTiles[i]->setChecked(order[i] == m_selectedSide);
    }
    // Needed even when the size is unchanged: the label colours depend on whether a tile is
    // enabled, which may have changed above.
    _relayout();
}

void LanModeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _relayout();
}

void LanModeScreen::_relayout() {
    // At least 1, so a window lower than the app bar does not give a negative height.
    const double available = std::max(1, height() - 56);
    // 600 pixels below the bar is scale 1. A window 656 high gives 600 / 600 = 1.0, one 356 high
    // gives 0.5, and from 776 up it stays at 1.2.
    m_scale = std::clamp(available / 600.0, 0.5, 1.2);
    // Both limits are exclusive and differ on purpose of the layout: at 600 wide the panels are
    // stacked while the buttons still share a row, and at 500 the buttons stack too.
    m_panelsSideBySide = width() > 600;
    m_buttonsSideBySide = width() > 500;
    m_panels->setDirection(m_panelsSideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_buttons->setDirection(m_buttonsSideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Rounded and never below 1: 15 at scale 0.5 is 7.5 and becomes 8 pixels.
    const auto px = [this](double size) { return QString::number(std::max(1L, std::lround(size * m_scale))); };
    const QString accent = lanModeCss(lightBlue.shade(300));
    // The first arg call fills %1 to %8 and the second %9 to %12, by position. A new placeholder
    // has to be numbered and its value inserted to match.
    const QString sheet =
        QStringLiteral(
            "QWidget#LanModeScreen { background: #121016; }"
            "QWidget#AppBar { background: %1; }"
            "QLabel { color: #E6E0E9; background: transparent; }"
            "QLabel#title { color: white; font-size: 20px; }"
            "QLabel#networkIcon { color: %2; font-family: 'Material Icons'; font-size: %3px; }"
            "QLabel#headerTitle { font-size: %4px; font-weight: bold; }"
            "QLabel#headerLine, QLabel#panelLine { color: #9E9E9E; font-size: %5px; }"
            "QLabel#panelHead { color: %2; font-size: %5px; font-weight: bold; letter-spacing: 1px; }"
            "QLineEdit#nameField { color: white; background: #211F26; border: 1px solid #49454F; border-radius: 8px;"
            " padding: %6px; font-size: %7px; }"
            "QWidget#deckPanel, QWidget#sidePanel { background: #1D1B20; border-radius: 12px; }"
            "QPushButton[checkable=\"true\"] { background: #211F26; border: 1px solid #49454F; border-radius: 10px;"
            " text-align: left; min-height: %8px; }"
            "QPushButton[checkable=\"true\"]:checked { border: 3px solid %2; background: #2B2930; }"
            "QPushButton[checkable=\"true\"]:disabled { background: rgba(33, 31, 38, 128); }"
            "QComboBox#deckList { color: white; background: #211F26; border: 1px solid #49454F; border-radius: 8px;"
            " padding: %6px; font-size: %7px; }"
            "QPushButton#hostGameButton, QPushButton#joinGameButton { color: white; border: none; border-radius: 10px;"
            " font-size: %9px; font-weight: bold; padding: %10px; }"
            "QPushButton#hostGameButton { background: %11; }"
            "QPushButton#joinGameButton { background: %12; }")
            .arg(lanModeCss(indigo.shade(800)), accent, px(40), px(22), px(13), px(8), px(15), px(48))
            .arg(px(17), px(14), lanModeCss(green.shade(700)), lanModeCss(indigo.shade(500)));
    // Only a new scale restyles: restyling is slow and lays the page out again.
    if (sheet != styleSheet()) {
        setStyleSheet(sheet);
    }
    // A narrow window gives the name field less room than the title beside it.
    m_name->setMinimumWidth(static_cast<int>(std::lround((m_panelsSideBySide ? 200 : 150) * m_scale)));
    // Each tile's labels in their own colours: white title, grey line, both at half opacity when the
    // tile cannot be chosen.
    std::vector<QPushButton*> tiles{m_randomChoice, m_savedChoice};
    tiles.insert(tiles.end(), m_sideTiles.begin(), m_sideTiles.end());
    // The labels are styled one by one, since a label's own sheet wins over the screen's general
    // QLabel colour.
    const QString titleSize = QString::number(std::max(1L, std::lround(15 * m_scale)));
    const QString lineSize = QString::number(std::max(1L, std::lround(12 * m_scale)));
    for (QPushButton* tile : tiles) {
        const bool enabled = tile->isEnabled();
        for (QLabel* label : tile->findChildren<QLabel*>()) {
            const bool isLine = label->objectName().endsWith("Line");
            const QString color = isLine ? (enabled ? "#9E9E9E" : "rgba(158, 158, 158, 128)")
                                         : (enabled ? "#FFFFFF" : "rgba(255, 255, 255, 128)");
            const QString look = QStringLiteral("color: %1; font-size: %2px; %3")
                                     .arg(color, isLine ? lineSize : titleSize,
                                          isLine ? QString() : QStringLiteral("font-weight: bold;"));
            // The same saving as for the page's sheet: a resize that changes neither scale nor
            // state leaves the labels alone.
            if (label->styleSheet() != look) {
                label->setStyleSheet(look);
            }
        }
    }
}

} // namespace zd
