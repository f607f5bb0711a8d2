/*
 * Builds the deck builder's window and joins it to its controller: an app bar with the deck chip
 * and five actions, and a body that shows a loading view, an error view or the card browser beside
 * the deck panel. Clicks start coroutines that ask the person, call the controller and report the
 * outcome in a snack bar. The controller's changed() leads back to refresh(), which reads its
 * whole state again, so the widgets are never told what changed. Placement is separate: it follows
 * the body's size, not the controller. Each coroutine takes a life guard before it first waits and
 * checks it before touching the screen again.
 */
#include "screens/deck_builder/deck_builder_screen.h"

#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "screens/deck_builder/deck_builder_controller.h"
#include "screens/deck_builder/mobile_tabbed_layout.h"
#include "screens/deck_builder/models/deck_builder_texts.h"
#include "screens/deck_builder/models/deck_draft.h"
#include "screens/deck_builder/widgets/card_browser/card_browser_panel.h"
#include "screens/deck_builder/widgets/card_preview/card_preview_overlay.h"
#include "screens/deck_builder/widgets/deck_panel/deck_panel.h"
#include "screens/deck_builder/widgets/deck_panel/panel_look.h"
#include "screens/deck_builder/widgets/dialogs/load_deck_dialog.h"
#include "screens/deck_builder/widgets/dialogs/save_deck_dialog.h"
#include "widgets/app_bar_button.h"
#include "widgets/confirm_dialog.h"
#include "widgets/kept_label.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"
#include "widgets/retired_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zd {

namespace {

constexpr int kBuilderAppBarHeight = 56;
// Below this window width the actions show their icons only (their labels stay as tooltips).
constexpr int kBuilderCompactActionsBelow = 900;
// An action showing its icon alone: the icon and a little room on each side.
constexpr int kBuilderCompactActionWidth = 40;

// Qt style sheets take the alpha as 0 to 255 here, so 0xFF202020 becomes "rgba(32, 32, 32, 255)".
// QColor::fromRgba keeps the alpha of the value, which the plain QColor(QRgb) constructor would
// drop.
QString builderCss(QRgb value) {
    const QColor c = QColor::fromRgba(value);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Q: the straight double quotation mark the messages put around a deck's name.
QString builderQuoted(const std::string& name) {
    return QStringLiteral("\"") + QString::fromStdString(name) + QStringLiteral("\"");
}

// The body below the app bar: it lays its views out again whenever its size changes.
class DeckBuilderBody : public QWidget {
public:
    // The callback is how the screen hears of the body's own size, which differs from the window's
    // by the app bar. An empty callback is allowed and does nothing.
    DeckBuilderBody(std::function<void()> onResize, QWidget* parent)
        : QWidget(parent), m_onResize(std::move(onResize)) {}

protected:
    void resizeEvent(QResizeEvent*) override {
        if (m_onResize) {
            m_onResize();
        }
    }

private:
    std::function<void()> m_onResize;
};

// A one-line label that shows its whole text where it fits and else the text cut with an ellipsis,
// never a glyph cut in half. It asks for its whole text's width and can shrink to its first
// letters and the ellipsis.
class ElidingLabel : public KeptLabel {
public:
    // Plain text keeps a deck name such as "<b>x</b>" from being read as markup; names are typed
    // by the person.
    ElidingLabel(int minimumLetters, QWidget* parent) : KeptLabel(parent), m_minimumLetters(minimumLetters) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // QLabel's own text may be the cut form, so the whole text is kept apart in m_full and
    // repeated in the tooltip and the accessible name. The same text again returns early, but only
    // if something is shown: a label that came out empty is fitted once more.
    void setFullText(const QString& text) {
        if (text == m_full && !QLabel::text().isEmpty()) {
            return;
        }
        m_full = text;
        setToolTip(text);
        setAccessibleName(text);
        fit();
        updateGeometry();
    }
    const QString& fullText() const { return m_full; }
    // Measured from the whole text, not the shown one. QLabel would measure what it shows, so a
    // label once cut would ask for the cut width and never grow back. The 2 spare pixels cover the
    // one that fit() holds back: a text 100 px wide without margins asks for 102, and fit() then
    // allows 101, so nothing is cut.
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        return QSize(fontMetrics().horizontalAdvance(m_full) + m.left() + m.right() + 2, QLabel::sizeHint().height());
    }
    QSize minimumSizeHint() const override {
        const QMargins m = contentsMargins();
        // With 4 letters "Deck Builder" can shrink to "Deck…", while a text of 4 letters or fewer
        // keeps its full width, as cutting it would gain nothing. The ellipsis is part of the
        // measured width.
        const QString shortest =
            m_full.size() <= m_minimumLetters ? m_full : m_full.left(m_minimumLetters) + QChar(0x2026);
        return QSize(fontMetrics().horizontalAdvance(shortest) + m.left() + m.right() + 2,
                     QLabel::minimumSizeHint().height());
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }
    // A new font changes the text's width without any resize, so the cut has to be worked out
    // again here.
    void changeEvent(QEvent* event) override {
        KeptLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            fit();
        }
    }

private:
    // Always cuts from m_full, never from the shown text, so widening the label brings letters
    // back. The width is held at 0 or more for a label narrower than its margins. The text is set
    // only when it differs, because setting it can ask the layout for another pass, and this runs
    // from resizeEvent.
    void fit() {
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, contentsRect().width() - 1));
        if (shown != QLabel::text()) {
            QLabel::setText(shown);
        }
    }

    QString m_full;
    int m_minimumLetters;
};

// One button of the app bar. The label serves as button text, tooltip and accessible name, so it
// stays findable when the bar shows icons alone.
struct BuilderAction {
    QString label;
    char16_t icon;
    QRgb color;
};

// The order is a contract: buildAppBar connects the clicks by position, refreshAppBar enables
// positions 3 and 4 (SAVE and SAVE AS) by the draft, and it takes each label back from the same
// position. Moving, adding or removing a row means changing those places too.
const BuilderAction kBuilderActions[] = {
    {QStringLiteral("NEW"), MaterialIcons::noteAdd, MaterialColors::green.shade(700)},
    {QStringLiteral("RANDOM"), MaterialIcons::casino, MaterialColors::orange.shade(800)},
    {QStringLiteral("LOAD"), MaterialIcons::folderOpen, MaterialColors::blue.shade(700)},
    {QStringLiteral("SAVE"), MaterialIcons::save, MaterialColors::amber.shade(800)},
    {QStringLiteral("SAVE AS"), MaterialIcons::saveAs, MaterialColors::deepPurple.shade(500)},
};

// Green reports success and red a failure; orange is for outcomes that are neither, such as an
// empty deck list or a finished random deck.
const QColor kBuilderSnackGreen = QColor::fromRgba(MaterialColors::green.shade(700));
const QColor kBuilderSnackRed = QColor::fromRgba(MaterialColors::red.shade(700));
const QColor kBuilderSnackOrange = QColor::fromRgba(MaterialColors::orange.shade(800));

// The texts of the actions. They are made outside the coroutines that show them: this compiler
// cannot build a coroutine frame around a string literal's static array.
QString savedMessage(const std::string& name, bool saved) {
    return saved ? QStringLiteral("Deck ") + builderQuoted(name) + QStringLiteral(" saved")
                 : QStringLiteral("Failed to save deck");
}

// The wording for SAVE AS, used after the name dialog; the plain save uses savedMessage. The name
// is left out of the failure text.
QString savedAsMessage(const std::string& name, bool saved) {
    return saved ? QStringLiteral("Deck ") + builderQuoted(name) + QStringLiteral(" saved successfully")
                 : QStringLiteral("Failed to save deck");
}

QString loadedMessage(const std::string& name, bool loaded) {
    return loaded ? QStringLiteral("Deck ") + builderQuoted(name) + QStringLiteral(" loaded")
                  : QStringLiteral("Failed to load deck");
}

QString randomBuiltMessage(int64_t total) {
    return QStringLiteral("Random deck built with ") + QString::number(total) + QStringLiteral(" cards");
}

QString noDecksMessage() { return QStringLiteral("No saved decks found"); }

QString deleteFailedMessage() { return QStringLiteral("Failed to delete deck"); }

// An already decided answer for a caller that must return a task but has no screen left to ask;
// see showLoadDialog.
QCoro::Task<bool> falseTask() { co_return false; }

ConfirmDialog::Button builderCancel(const char* result) { return {QStringLiteral("Cancel"), result}; }

// The result strings are the protocol with mayReplaceDeck: a question about unsaved changes
// answers "cancel", "discard" or "save". A button with another string would count as a refusal
// there.
ConfirmDialog::Spec randomUnsavedSpec(const std::string& name) {
    return {QStringLiteral("Build Random Deck?"),
            QStringLiteral("Your deck ") + builderQuoted(name) +
                QStringLiteral(" has unsaved changes. Building a random deck will replace it."),
            {builderCancel("cancel"),
             {QStringLiteral("Discard & Randomize"), "discard", ConfirmDialog::Button::Style::text,
              MaterialColors::orange.shade(300)},
             {QStringLiteral("Save & Randomize"), "save", ConfirmDialog::Button::Style::filled,
              MaterialColors::green.shade(700)}},
            0};
}

// With nothing unsaved there is nothing to discard, so the question is a plain yes or no: "true"
// goes ahead and any other answer keeps the deck.
ConfirmDialog::Spec randomSavedSpec(const std::string& name) {
    return {QStringLiteral("Build Random Deck?"),
            QStringLiteral("This will replace your current deck with a randomly generated one. You can load ") +
                builderQuoted(name) + QStringLiteral(" again later from the LOAD menu."),
            {builderCancel("false"),
             {QStringLiteral("Build Random"), "true", ConfirmDialog::Button::Style::filled,
              MaterialColors::orange.shade(800)}},
            0};
}

// Same three answers as randomUnsavedSpec, since both go through mayReplaceDeck.
ConfirmDialog::Spec newUnsavedSpec(const std::string& name) {
    return {QStringLiteral("Unsaved Changes"),
            QStringLiteral("Your deck ") + builderQuoted(name) +
                QStringLiteral(" has unsaved changes. What would you like to do?"),
            {builderCancel("cancel"),
             {QStringLiteral("Discard & Create New"), "discard", ConfirmDialog::Button::Style::text,
              MaterialColors::orange.shade(300)},
             {QStringLiteral("Save & Create New"), "save", ConfirmDialog::Button::Style::filled,
              MaterialColors::green.shade(700)}},
            0};
}

// Same two answers as randomSavedSpec: "true" or "false".
ConfirmDialog::Spec newSavedSpec(const std::string& name) {
    return {QStringLiteral("Create New Deck?"),
            QStringLiteral("Start a new empty deck? You can load ") + builderQuoted(name) +
                QStringLiteral(" again later from the LOAD menu."),
            {builderCancel("false"),
             {QStringLiteral("Create New"), "true", ConfirmDialog::Button::Style::filled,
              MaterialColors::green.shade(700)}},
            0};
}

// Read by confirmExit, which leaves only on "true".
ConfirmDialog::Spec leaveSpec() {
    return {QStringLiteral("Leave Deck Builder?"),
            QStringLiteral("You have unsaved changes. Are you sure you want to leave?"),
            {builderCancel("false"),
             {QStringLiteral("Leave"), "true", ConfirmDialog::Button::Style::text, MaterialColors::red.shade(300)}},
            0};
}

} // namespace

// The order matters. The setup runs before initialize() so that it can still replace the
// controller's card source. Both parts are built before the first refresh(), which uses their
// widgets without null checks. The changed() connection is made before initialize() starts, so no
// change it announces is missed. The first refresh() shows the loading view, as a new controller
// counts as loading.
DeckBuilderScreen::DeckBuilderScreen(QWidget* parent, ControllerSetup setup)
    : QWidget(parent), m_controller(std::make_unique<DeckBuilderController>()),
      m_fullscreen(this, [this] { refresh(); }) {
    setObjectName(QStringLiteral("DeckBuilderScreen"));
    if (setup) {
        setup(*m_controller);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());
    column->addWidget(buildBody(), 1);
    connect(m_controller.get(), &DeckBuilderController::changed, this, [this] { refresh(); });
    refresh();
    detach(m_controller->initialize(), "DeckBuilderScreen");
}

// Ending the lifetime first turns the guards of waiting coroutines false, so a late answer from a
// dialog or the database touches no member. The rest is deleted by hand because C++ destroys
// members before the QWidget base deletes its children: the controller would otherwise go while
// the browser and the deck panel still held a plain pointer to it.
DeckBuilderScreen::~DeckBuilderScreen() {
    // The parts go before the controller they follow.
    m_lifetime.end();
    if (m_overlay) {
        delete m_overlay.data();
    }
    delete m_main;
    m_main = nullptr;
    m_controller.reset();
}

// Both limits are inclusive and the wide one is tested first, so a width of exactly kWideFrom is
// wide and one pixel less is medium. The width meant is the body's.
DeckBuilderScreen::Layout DeckBuilderScreen::layoutFor(int width) {
    if (width >= kWideFrom) {
        return Layout::wide;
    }
    if (width >= kMediumFrom) {
        return Layout::medium;
    }
    return Layout::narrow;
}

// Creates the widgets once and leaves their changing parts, which are the chip's texts and icon
// and the actions' labels and widths, to refreshAppBar.
QWidget* DeckBuilderScreen::buildAppBar() {
    using namespace MaterialColors;
    auto* appBar = new QWidget(this);
    m_appBar = appBar;
    appBar->setObjectName(QStringLiteral("AppBar"));
    appBar->setAttribute(Qt::WA_StyledBackground);
    appBar->setFixedHeight(kBuilderAppBarHeight);
    appBar->setStyleSheet(QStringLiteral("QWidget#AppBar { background: %1; }").arg(builderCss(grey.shade(850))));
    auto* bar = new QHBoxLayout(appBar);
    bar->setContentsMargins(4, 0, 12, 0);
    bar->setSpacing(8);

    m_back = appBarButton(MaterialIcons::arrowBack, QStringLiteral("Back to Menu"), QStringLiteral("backButton"));
    m_back->setAccessibleName(QStringLiteral("Back to Menu"));
    // The arrow's own width: the style would give a text button a push button's least width,
    // which the bar cannot spare at 600 px.
    m_back->setFixedWidth(48);
    connect(m_back, &QToolButton::clicked, this, [this] { detach(confirmExit(), "DeckBuilderScreen"); });
    NavExt::setBackControl(this, m_back);
    bar->addWidget(m_back);

    // The title keeps a place of its own between the back arrow and the deck chip: it shows whole
    // where there is room and cut with an ellipsis where there is not.
    auto* title = new ElidingLabel(4, appBar);
    m_title = title;
    m_title->setObjectName(QStringLiteral("AppBarTitle"));
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    QFont titleFont;
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    title->setFullText(QStringLiteral("Deck Builder"));
    // The stretch of 1 gives the title the spare width, which pushes the chip and the actions to
    // the right edge.
    bar->addWidget(m_title, 1);

    m_chip = new QWidget(appBar);
    m_chip->setObjectName(QStringLiteral("DeckChip"));
    m_chip->setAttribute(Qt::WA_StyledBackground);
    m_chip->setStyleSheet(
        QStringLiteral("QWidget#DeckChip { background: %1; border-radius: 16px; }").arg(builderCss(grey.shade(800))));
    auto* chip = new QHBoxLayout(m_chip);
    chip->setContentsMargins(12, 5, 12, 5);
    chip->setSpacing(8);
    auto chipFont = [](int pixelSize, bool bold) {
        QFont font;
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        return font;
    };
    // The name gives way first, cut with an ellipsis; the count always shows whole.
    m_chipName = new ElidingLabel(3, m_chip);
    m_chipName->setFont(chipFont(14, true));
    m_chipName->setStyleSheet(QStringLiteral("color: white;"));
    // Past 220 px even a wide window cuts the name, so a very long one cannot push the actions
    // out; its tooltip still has the whole text.
    m_chipName->setMaximumWidth(220);
    chip->addWidget(m_chipName, 1);
    m_chipCount = new KeptLabel(m_chip);
    m_chipCount->setTextFormat(Qt::PlainText);
    m_chipCount->setFont(chipFont(13, false));
    // Fixed keeps the layout from squeezing the count. refreshAppBar adds a minimum width for the
    // current text, so the shrinking falls to the name.
    m_chipCount->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    chip->addWidget(m_chipCount);
    m_chipIcon = new KeptLabel(m_chip);
    m_chipIcon->setFixedSize(16, 16);
    chip->addWidget(m_chipIcon);
    bar->addWidget(m_chip);
    bar->addSpacing(8);

    for (const BuilderAction& action : kBuilderActions) {
        auto* button = new KeptPushButton(action.label, appBar);
        button->setObjectName(QStringLiteral("DeckBuilderAction"));
        button->setAccessibleName(action.label);
        button->setToolTip(action.label);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(34);
        button->setIcon(MaterialIcons::icon(action.icon, 18, Qt::white, QColor::fromRgba(grey.shade(500))));
        button->setIconSize(QSize(18, 18));
        // Hover and focus share one lighter fill, worked out from the action's colour, so keyboard
        // focus is visible too and a new action needs only one colour.
        const QColor fill = QColor::fromRgba(action.color);
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 6px;"
                           " padding: 0 12px; font-size: 13px; font-weight: 700; }"
                           "QPushButton:hover, QPushButton:focus { background: %2; }"
                           "QPushButton:disabled { color: %3; background: %4; }")
                .arg(builderCss(fill.rgba()), builderCss(fill.lighter(115).rgba()), builderCss(grey.shade(500)),
                     builderCss(grey.shade(800))));
        bar->addWidget(button);
        m_actions.push_back(button);
    }
    // The positions follow kBuilderActions: 0 NEW, 1 RANDOM, 2 LOAD, 3 SAVE, 4 SAVE AS. Each click
    // starts a coroutine of its own, and the click handler does not wait for it.
    connect(m_actions[0], &QPushButton::clicked, this, [this] { detach(confirmNewDeck(), "DeckBuilderScreen"); });
    connect(m_actions[1], &QPushButton::clicked, this, [this] { detach(confirmRandomDeck(), "DeckBuilderScreen"); });
    connect(m_actions[2], &QPushButton::clicked, this, [this] { detach(showLoadDialog(), "DeckBuilderScreen"); });
    connect(m_actions[3], &QPushButton::clicked, this, [this] { detach(handleSave(), "DeckBuilderScreen"); });
    connect(m_actions[4], &QPushButton::clicked, this, [this] { detach(showSaveDialog(), "DeckBuilderScreen"); });
    return appBar;
}

// Makes three views that cover the same area: loading, error and main. The body has no layout;
// refreshBody decides which view is visible and placeBody gives them their geometry. Since
// placeBody uses these views without null checks, they must all exist before the body gets its
// first resize.
QWidget* DeckBuilderScreen::buildBody() {
    using namespace MaterialColors;
    m_body = new DeckBuilderBody([this] { placeBody(); }, this);
    m_body->setObjectName(QStringLiteral("DeckBuilderBody"));

    m_loading = new QWidget(m_body);
    auto* loading = new QVBoxLayout(m_loading);
    loading->addStretch(1);
    m_spinner = new ProgressSpinner(40, 4.0, QColor::fromRgba(deepPurple.shade(300)), m_loading);
    loading->addWidget(m_spinner, 0, Qt::AlignHCenter);
    loading->addSpacing(16);
    auto* loadingText = new QLabel(QStringLiteral("Loading cards..."), m_loading);
    loadingText->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(builderCss(grey.shade(300))));
    loading->addWidget(loadingText, 0, Qt::AlignHCenter);
    loading->addStretch(1);

    m_error = new QWidget(m_body);
    auto* error = new QVBoxLayout(m_error);
    error->addStretch(1);
    auto* errorIcon = new QLabel(m_error);
    errorIcon->setPixmap(
        MaterialIcons::icon(MaterialIcons::error, 64, QColor::fromRgba(red.shade(300))).pixmap(64, 64));
    errorIcon->setFixedSize(64, 64);
    error->addWidget(errorIcon, 0, Qt::AlignHCenter);
    error->addSpacing(16);
    m_errorText = new QLabel(m_error);
    m_errorText->setObjectName(QStringLiteral("DeckBuilderError"));
    // The message comes from the controller, so it is shown literally and never read as markup.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(builderCss(red.primary())));
    error->addWidget(m_errorText, 0, Qt::AlignHCenter);
    error->addSpacing(20);
    m_retry = new QPushButton(QStringLiteral("Retry"), m_error);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setIcon(MaterialIcons::icon(MaterialIcons::refresh, 18, Qt::white));
    m_retry->setFixedHeight(40);
    m_retry->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 20px;"
                       " padding: 0 22px; font-size: 14px; font-weight: 700; }"
                       "QPushButton:hover, QPushButton:focus { background: %2; }")
            .arg(builderCss(deepPurple.shade(400)), builderCss(deepPurple.shade(300))));
    connect(m_retry, &QPushButton::clicked, this, [this] { detach(m_controller->retry(), "DeckBuilderScreen"); });
    error->addWidget(m_retry, 0, Qt::AlignHCenter);
    error->addStretch(1);

    m_main = new QWidget(m_body);
    m_main->setObjectName(QStringLiteral("DeckBuilderMain"));
    // The browser and the deck panel each exist once, for all layouts. They start side by side in
    // m_main and placeBody moves these same widgets into the tabs and back, so what they hold
    // survives a change of layout.
    m_browser = new CardBrowserPanel(m_controller.get(), m_main);
    m_divider = new QWidget(m_main);
    m_divider->setObjectName(QStringLiteral("DeckBuilderDivider"));
    // The one-pixel line is painted from its palette, which needs the auto fill switched on.
    m_divider->setAutoFillBackground(true);
    QPalette palette = m_divider->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(grey.shade(800)));
    m_divider->setPalette(palette);
    m_panel = new DeckPanel(m_controller.get(), m_main);
    m_tabs = new MobileTabbedLayout(m_main);
    // Hidden until placeBody meets a narrow body; wide and medium never show the tabs.
    m_tabs->hide();
    return m_body;
}

// Compares the accessible name, not the button's text, which is empty while the bar shows icons
// alone. The match is exact, so "SAVE" does not find "SAVE AS"; an unknown label gives null.
QPushButton* DeckBuilderScreen::actionButton(const QString& label) const {
    for (QPushButton* button : m_actions) {
        if (button->accessibleName() == label) {
            return button;
        }
    }
    return nullptr;
}

// Brings everything in line with the controller. It may run at any time and any number of times,
// so whatever it calls has to cope with nothing having changed.
void DeckBuilderScreen::refresh() {
    refreshAppBar();
    refreshBody();
}

// Without a draft the chip reads "New Deck" and "0 cards" with the warning icon, and both save
// actions are disabled.
void DeckBuilderScreen::refreshAppBar() {
    const DeckDraft* deck = m_controller->currentDeck();
    const int64_t total = deck ? deck->totalCards() : 0;
    const QString name = QString::fromStdString(deck ? deck->deckName : std::string("New Deck"));
    static_cast<ElidingLabel*>(m_chipName)->setFullText(name);
    m_chipCount->setText(QString::number(total) + QStringLiteral(" cards"));
    // The minimum follows each new text: a count growing from 9 to 10 needs one digit more, and
    // the old minimum would cut it.
    m_chipCount->setMinimumWidth(m_chipCount->sizeHint().width());
    const QRgb countColor = deckCardCountColor(total);
    // Setting a style sheet makes Qt style the widget again, so it is done only when the colour
    // differs. The empty check covers the first pass, when the new colour may equal the member's
    // starting value.
    if (countColor != m_chipCountColor || m_chipCount->styleSheet().isEmpty()) {
        m_chipCountColor = countColor;
        m_chipCount->setStyleSheet(QStringLiteral("color: %1;").arg(builderCss(countColor)));
    }
    const int valid = deck && deck->isValid() ? 1 : 0;
    // The icon is drawn again only when the validity flips, not on every added card.
    if (valid != m_chipValid) {
        m_chipValid = valid;
        m_chipIcon->setPixmap(MaterialIcons::icon(valid ? MaterialIcons::checkCircle : MaterialIcons::warning, 16,
                                                  QColor::fromRgba(valid ? MaterialColors::green.primary()
                                                                         : MaterialColors::orange.primary()))
                                  .pixmap(16, 16));
    }
    const bool canSave = deck && deck->canSave();
    m_actions[3]->setEnabled(canSave);
    m_actions[4]->setEnabled(canSave);
    // The actions show their labels only where the bar has room for them beside the title's
    // shortest form and the whole chip; else their icons alone (the labels stay as tooltips).
    // What decides it is the bar's width and the chip's texts: the same again decides the same.
    const ActionsFit fit{width(), static_cast<ElidingLabel*>(m_chipName)->fullText(), m_chipCount->text()};
    if (m_actionsFit && *m_actionsFit == fit) {
        return;
    }
    // Stored before the buttons are touched, so that a further call with the same width and texts
    // returns above instead of measuring again.
    m_actionsFit = fit;
    // Below the limit the icons are chosen without measuring: 899 px is compact at once, while at
    // 900 px the labels still have to prove that they fit.
    bool compact = width() < kBuilderCompactActionsBelow;
    const auto showLabels = [this](bool labels) {
        for (size_t i = 0; i < m_actions.size(); ++i) {
            m_actions[i]->setText(labels ? kBuilderActions[i].label : QString());
            if (labels) {
                // The compact form fixes the width, which sets minimum and maximum alike. Both
                // must be released here, or a labelled button would stay 40 px wide.
                m_actions[i]->setMinimumWidth(0);
                m_actions[i]->setMaximumWidth(QWIDGETSIZE_MAX);
            } else {
                m_actions[i]->setFixedWidth(kBuilderCompactActionWidth);
            }
        }
    };
    // The labels are put on first because only then does the layout's minimum width include them.
    // Layouts cache their sizes, so without invalidate() the old minimum could be read. If the bar
    // then needs, say, 960 px in a 940 px window, it goes back to icons.
    if (!compact) {
        showLabels(true);
        m_appBar->layout()->invalidate();
        compact = m_appBar->layout()->minimumSize().width() > width();
    }
    showLabels(!compact);
}

// Exactly one of the three views is visible. Loading wins over an error, so a message still set
// during a new start does not show.
void DeckBuilderScreen::refreshBody() {
    const bool loading = m_controller->isLoading();
    const bool failed = !loading && m_controller->errorMessage().has_value();
    m_loading->setVisible(loading);
    m_error->setVisible(failed);
    m_main->setVisible(!loading && !failed);
    if (failed) {
        m_errorText->setText(QString::fromStdString(*m_controller->errorMessage()));
    }
    // The overlay needs a finished start, the visible flag and a card. The card alone is not
    // enough, because the controller keeps it after hiding.
    const bool preview = !loading && !failed && m_controller->isPreviewVisible() && m_controller->previewCard();
    if (!preview) {
        if (m_overlay) {
            retireWidget(m_overlay);
            // Forgetting the pointer at once means that the next preview builds a new overlay
            // instead of feeding the retired one.
            m_overlay = nullptr;
        }
        return;
    }
    const CardModelPtr card = m_controller->previewCard();
    // The overlay's callbacks hold a QPointer, which turns null with the controller, so a late
    // click does nothing. The add callback keeps its own hold on the card and so adds the one that
    // was shown, even if the controller's preview has moved on.
    QPointer<DeckBuilderController> controller = m_controller.get();
    CardPreviewOverlay::Inputs inputs{card, m_controller->currentDeck(),
                                      [controller] {
                                          if (controller) {
                                              controller->hideCardPreview();
                                          }
                                      },
                                      [controller, card] {
                                          if (controller) {
                                              controller->addCard(card);
                                          }
                                      }};
    // An open overlay stays and receives new inputs on every refresh, so it follows the draft
    // after a card is added. A new one is raised because it shares the body with the other views
    // and has to lie on top.
    if (!m_overlay) {
        m_overlay = new CardPreviewOverlay(std::move(inputs), m_body);
        m_overlay->setGeometry(m_body->rect());
        m_overlay->show();
        m_overlay->raise();
    } else {
        m_overlay->setInputs(std::move(inputs));
    }
}

// Runs on each resize of the body. The hidden views are placed as well, so refreshBody can switch
// to any of them without a geometry pass.
void DeckBuilderScreen::placeBody() {
    const QRect area = m_body->rect();
    m_loading->setGeometry(area);
    m_error->setGeometry(area);
    m_main->setGeometry(area);
    if (m_overlay) {
        m_overlay->setGeometry(area);
    }
    const Layout layout = layoutFor(area.width());
    if (layout == Layout::narrow) {
        // Only the step into narrow hands the two panels to the tabs and selects the first one;
        // resizing within narrow keeps the person's tab. m_layoutPlaced marks the very first call,
        // when m_layout does not yet describe anything placed.
        if (!m_layoutPlaced || m_layout != Layout::narrow) {
            // Entering the narrow layout starts on "Browse".
            m_tabs->setPages(m_browser, m_panel);
            m_tabs->setCurrentTab(0);
            m_tabs->show();
            m_divider->hide();
        }
        m_tabs->setGeometry(QRect(QPoint(0, 0), area.size()));
    } else {
        if (m_layoutPlaced && m_layout == Layout::narrow) {
            // Takes both panels back from the tabs. setParent hides a widget, which is why both
            // are shown again at the end of this branch.
            m_browser->setParent(m_main);
            m_panel->setParent(m_main);
            m_tabs->hide();
        }
        const int width = area.width();
        // Wide gives the panel two fifths of the width left beside the 1 px divider, rounded down,
        // and medium a fixed width. The browser takes the rest, so no pixel is lost: in a wide
        // body of 1403 px the panel gets 1402 * 2 / 5 = 560 and the browser 1403 - 1 - 560 = 842.
        const int panelWidth = layout == Layout::wide ? (width - 1) * 2 / 5 : kMediumPanelWidth;
        const int browserWidth = width - 1 - panelWidth;
        m_browser->setGeometry(0, 0, browserWidth, area.height());
        m_divider->setGeometry(browserWidth, 0, 1, area.height());
        m_panel->setGeometry(browserWidth + 1, 0, panelWidth, area.height());
        m_browser->show();
        m_divider->show();
        m_panel->show();
    }
    // Recorded last, because the branches above compare the new layout with the previous one.
    m_layout = layout;
    m_layoutPlaced = true;
}

// Only the app bar depends on the screen's own width; the body reports its size through
// DeckBuilderBody.
void DeckBuilderScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshAppBar();
}

void DeckBuilderScreen::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor::fromRgba(MaterialColors::grey.shade(900)));
}

// Without a navigator above the screen the message is silently dropped; the action it reports has
// been carried out all the same.
void DeckBuilderScreen::showSnack(const QString& text, QColor background) {
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->showSnackBar(text, 4000, background);
    }
}

// Saves under the draft's present name and leaves an unnamed draft to showSaveDialog, which shows
// its own message.
QCoro::Task<void> DeckBuilderScreen::handleSave() {
    const LifeGuard alive = m_lifetime.guard();
    const DeckDraft* deck = m_controller->currentDeck();
    if (deck == nullptr) {
        co_return;
    }
    if (!m_controller->isDeckNamed()) {
        // A deck is never filed under a name nobody gave it: SAVE asks for one first.
        co_await showSaveDialog();
        co_return;
    }
    // Copied before the wait: the draft belongs to the controller and can be replaced or renamed
    // meanwhile, so the pointer must not be used afterwards.
    const std::string name = deck->deckName;
    const bool saved = co_await m_controller->saveDeck();
    if (alive) {
        showSnack(savedMessage(name, saved), saved ? kBuilderSnackGreen : kBuilderSnackRed);
    }
}

// The way of SAVE AS, and of SAVE for an unnamed draft. A cancelled dialog or an empty name ends
// it without a message or a change.
QCoro::Task<void> DeckBuilderScreen::showSaveDialog() {
    const LifeGuard alive = m_lifetime.guard();
    const DeckDraft* deck = m_controller->currentDeck();
    const std::string initial = deck ? deck->deckName : std::string("New Deck");
    const std::optional<std::string> name = co_await SaveDeckDialog::ask(this, initial);
    if (!alive || !name || name->empty()) {
        co_return;
    }
    // saveDeck takes no name and stores the draft as it stands, so the new name has to be in the
    // draft first.
    m_controller->setDeckName(*name);
    const bool saved = co_await m_controller->saveDeck();
    if (alive) {
        showSnack(savedAsMessage(*name, saved), saved ? kBuilderSnackGreen : kBuilderSnackRed);
    }
}

// Called from within the load dialog, which gets the answer. The name is taken by value so that
// the coroutine owns it while it waits. Only a failure shows a message, and a screen that is gone
// answers false.
QCoro::Task<bool> DeckBuilderScreen::deleteSavedDeck(std::string deckName) {
    const LifeGuard alive = m_lifetime.guard();
    const bool deleted = co_await m_controller->deleteDeck(std::move(deckName));
    if (alive && !deleted) {
        showSnack(deleteFailedMessage(), kBuilderSnackRed);
    }
    co_return alive&& deleted;
}

// Reads the list first, so the dialog opens only when there is something to choose; the screen may
// close during any of its three waits.
QCoro::Task<void> DeckBuilderScreen::showLoadDialog() {
    const LifeGuard alive = m_lifetime.guard();
    std::vector<SqlRow> decks = co_await m_controller->getAllDecks();
    if (!alive) {
        co_return;
    }
    if (decks.empty()) {
        showSnack(noDecksMessage(), kBuilderSnackOrange);
        co_return;
    }
    // The dialog gets a QPointer instead of the bare this, so a delete asked for after the screen
    // is gone answers false. The lambda is no coroutine itself: it hands on the task of
    // deleteSavedDeck, which owns the name and needs nothing of the lambda's captures.
    QPointer<DeckBuilderScreen> self = this;
    LoadDeckDialog::DeleteAction remove = [self](std::string deckName) -> QCoro::Task<bool> {
        if (!self) {
            return falseTask();
        }
        return self->deleteSavedDeck(std::move(deckName));
    };
    const std::optional<std::string> chosen = co_await LoadDeckDialog::ask(this, std::move(decks), std::move(remove));
    if (!alive || !chosen) {
        co_return;
    }
    const bool loaded = co_await m_controller->loadDeck(*chosen);
    if (alive) {
        showSnack(loadedMessage(*chosen, loaded), loaded ? kBuilderSnackGreen : kBuilderSnackRed);
    }
}

// Decides whether the current draft may be replaced; the caller does the replacing. A missing
// draft or a total of 0 cards is let through without a question. Otherwise it picks the question
// by the unsaved flag and turns the dialog's answer into yes or no.
QCoro::Task<bool> DeckBuilderScreen::mayReplaceDeck(DeckQuestion unsavedQuestion, DeckQuestion savedQuestion) {
    const LifeGuard alive = m_lifetime.guard();
    const DeckDraft* deck = m_controller->currentDeck();
    if (deck == nullptr || deck->totalCards() == 0) {
        co_return true;
    }
    // The name and the flag are read once, before the dialog: the answer has to be judged by the
    // question that was asked, and the later message has to name the same deck.
    const std::string name = deck->deckName;
    const bool unsaved = m_controller->hasUnsavedChanges();
    ConfirmDialog::Spec spec = unsaved ? unsavedQuestion(name) : savedQuestion(name);
    const std::string answer = co_await ConfirmDialog::ask(this, std::move(spec));
    if (!alive) {
        co_return false;
    }
    if (unsaved && answer == "save") {
        const bool saved = co_await m_controller->saveDeck();
        if (!alive) {
            co_return false;
        }
        // A failed save stops here: the deck the player asked to keep is not thrown away.
        showSnack(savedMessage(name, saved), saved ? kBuilderSnackGreen : kBuilderSnackRed);
        co_return saved;
    }
    // "save" was dealt with above, so a question about unsaved changes goes ahead only on
    // "discard" and the plain one only on "true". Any other answer, "cancel" included, keeps the
    // deck.
    co_return unsaved ? answer == "discard" : answer == "true";
}

QCoro::Task<void> DeckBuilderScreen::confirmRandomDeck() {
    const LifeGuard alive = m_lifetime.guard();
    const bool replace = co_await mayReplaceDeck(randomUnsavedSpec, randomSavedSpec);
    // The guard is checked here as well, before m_controller is used, although mayReplaceDeck
    // answers false for a screen that is gone.
    if (!alive || !replace) {
        co_return;
    }
    m_controller->buildRandomDeck();
    // Read again after building, so the message counts the new deck and not the one it replaced.
    const DeckDraft* built = m_controller->currentDeck();
    showSnack(randomBuiltMessage(built ? built->totalCards() : 0), kBuilderSnackOrange);
}

// Shows no message of its own; the emptied chip and panel that follow changed() are the answer.
QCoro::Task<void> DeckBuilderScreen::confirmNewDeck() {
    const LifeGuard alive = m_lifetime.guard();
    const bool replace = co_await mayReplaceDeck(newUnsavedSpec, newSavedSpec);
    if (!alive || !replace) {
        co_return;
    }
    m_controller->newDeck();
}

// Used by the back arrow. With nothing unsaved it leaves at once; otherwise only "true" leaves,
// and any other answer stays on the screen with the draft untouched.
QCoro::Task<void> DeckBuilderScreen::confirmExit() {
    const LifeGuard alive = m_lifetime.guard();
    if (m_controller->hasUnsavedChanges()) {
        ConfirmDialog::Spec spec = leaveSpec();
        const std::string answer = co_await ConfirmDialog::ask(this, std::move(spec));
        if (!alive || answer != "true") {
            co_return;
        }
    }
    // The deck builder may be the only route (its launch setting): the menu stands in then.
    NavExt::backOrFallback(this, "/main-menu");
}

} // namespace zd
