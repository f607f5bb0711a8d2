/*
 * Loads the soul attacks, shows one tile for each and plays a chosen one, keeping the state in a
 * few members from which rebuild() makes the page anew. _load() and _launch() are coroutines: each
 * changes the members, calls rebuild(), and after a wait checks that the screen still exists
 * before it touches a member. m_loading chooses between the spinner and the list, and m_running
 * disables the launch and replay buttons while a run is on. Members must be set before rebuild()
 * is called, because the new widgets read them only as they are built.
 */
#include "screens/debug/soul_attack_test_screen.h"

#include "config/build_config.h"
#include "navigation/nav_ext.h"
#include "platform/async.h"
#include "screens/soul/soul_attack_launcher.h"
#include "services/soul_attack_library.h"
#include "widgets/app_bar_button.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"
#include "widgets/toggle_switch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zd {

namespace {

// The top byte is the alpha, so this goes through QColor::fromRgba; a QColor made straight from a
// QRgb ignores that byte.
constexpr QRgb kSoulTestGold = 0xFFE8C97A;
// How long the keys that played a run reach nothing of the page once it is over.
constexpr int kRunKeysQuietMs = 500;

// Gives "#AARRGGBB", a form Qt style sheets accept: the gold above becomes "#ffe8c97a".
QString soulTestCss(QColor color) { return color.name(QColor::HexArgb); }

// Takes the opacity from the argument, not from the colour's own alpha. White at 0.24 gives
// "rgba(255, 255, 255, 0.24)"; QString::number writes a point whatever the locale, which the style
// sheet needs.
QString soulTestRgba(QColor color, double opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(opacity, 'f', 2));
}

// The icon is a character of the icon font, so the label's font sets its size and the style
// sheet's text colour tints it.
QLabel* soulTestIcon(char16_t glyph, QColor color, int size) {
    auto* icon = new QLabel(QString(QChar(glyph)));
    icon->setFont(MaterialIcons::font(size));
    icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(soulTestCss(color)));
    return icon;
}

// The accessible name is kept apart from the label because every tile's button reads "Launch"; the
// name tells them apart.
QPushButton* soulTestButton(char16_t glyph, const QString& label, const QString& accessibleName) {
    auto* button = new QPushButton(label);
    button->setAccessibleName(accessibleName);
    // These two colours equal the enabled and disabled text colours in the style sheet below. The
    // sheet does not recolour an icon, so a change to one has to be made in both places.
    button->setIcon(MaterialIcons::icon(glyph, 18, QColor(0x21, 0x12, 0x06), QColor(0x8E, 0x88, 0x96)));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: #E8C97A; color: #211206; border: none; "
                                         "border-radius: 6px; padding: 8px 16px; font-weight: bold; }"
                                         "QPushButton:hover { background: #F2DA9A; }"
                                         "QPushButton:disabled { background: #4A4450; color: #8E8896; }"));
    return button;
}

// Only the word "true" counts, in any case and with blanks around it: " TRUE " is true, while "1",
// "yes" and an empty text are false.
bool soulTestTruthy(const char* setting) {
    return QString::fromUtf8(setting).trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

// A card with a border of its colour at opacity 0.6 and rounded corners.
// For a moment after a run, the keys that play one (fire, jump, the lanes, the arrows) reach
// nothing in the screen's window: one still held or pressed as the run ends presses no control of
// the page. Typing into the fields goes on.
class SoulRunKeysQuiet : public QObject {
public:
    // The filter sits on the application because key events go to whichever widget has the focus,
    // not to the screen. The screen owns this object, so it ends with the screen or after ms,
    // whichever comes first; the timer is bound to this object and does not fire once it is gone.
    SoulRunKeysQuiet(QWidget* screen, int ms) : QObject(screen), m_screen(screen) {
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(ms, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) {
            return false;
        }
        // Qt hands a key first to the native window object, which is no QWidget and passes here;
        // the same key is caught when it goes on to a widget. Keys of other top-level windows are
        // left alone.
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (widget == nullptr || m_screen == nullptr || widget->window() != m_screen->window()) {
            return false;
        }
        // Returning true swallows the event. Digits, signs, Backspace and Tab fall to the default,
        // which is what keeps the number fields usable during the quiet time.
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Z:
        case Qt::Key_J:
        case Qt::Key_X:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            return true;
        default:
            return false;
        }
    }

private:
    // The application may still call the filter while the screen is being destroyed; the pointer
    // is null by then and the event passes.
    QPointer<QWidget> m_screen;
};

// Backdrop of the result card, painted from a single colour: a faint fill at opacity 0.12 under
// the stronger border. _buildResultCard() lays the icon, text and replay button over it.
class SoulResultCard : public QWidget {
public:
    explicit SoulResultCard(QColor color) : m_color(color) { setAttribute(Qt::WA_StyledBackground, false); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QColor fill = m_color;
        fill.setAlphaF(0.12F);
        QColor border = m_color;
        border.setAlphaF(0.6F);
        painter.setPen(QPen(border, 2));
        painter.setBrush(fill);
        // A pen is centred on its path, so the 2-pixel border needs an inset of 1 on each side to
        // stay whole inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }

private:
    QColor m_color;
};

// An attack's tile: a dark card with a faint gold edge.
class SoulAttackTile : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(232, 201, 122, 60), 1));
        painter.setBrush(QColor(0x26, 0x22, 0x2C));
        // Inset by half the 1-pixel pen, so that the edge is neither cut off nor spread over two
        // pixel rows.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

// Reads the sign, then gathers the digits one by one. An empty text, a lone sign or any other
// character gives nothing, so "12a" is no integer rather than 12.
std::optional<int64_t> SoulAttackTestScreen::parseInteger(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype at = 0;
    bool negative = false;
    if (at < trimmed.size() && (trimmed[at] == u'+' || trimmed[at] == u'-')) {
        negative = trimmed[at] == u'-';
        ++at;
    }
    if (at == trimmed.size()) {
        return std::nullopt;
    }
    // Gathered as a negative number, whose range reaches one further than the positive one.
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool saturated = false;
    for (; at < trimmed.size(); ++at) {
        const char16_t c = trimmed[at].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. Division truncates toward
        // zero, which for negative numbers gives the exact limit: with value -922337203685477580,
        // digit 8 has the limit -922337203685477580 and lands on the lowest number, while digit 9
        // has the limit -922337203685477579 and saturates. The loop then goes on only to reject a
        // later character that is no digit.
        if (saturated || value < (lowest + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated) {
        return negative ? lowest : std::numeric_limits<int64_t>::max();
    }
    if (!negative) {
        // The lowest number has no positive counterpart, and negating it would overflow:
        // "9223372036854775808" therefore gives the maximum, 9223372036854775807.
        return value == lowest ? std::numeric_limits<int64_t>::max() : -value;
    }
    return value;
}

// The default stands in only for a text that does not parse; a number out of range is clamped. So
// "" gives 20, "0" and "-3" give 1, and "5000" gives 999.
int64_t SoulAttackTestScreen::startHpFrom(const QString& text) {
    return std::clamp<int64_t>(parseInteger(text).value_or(20), 1, 999);
}

int64_t SoulAttackTestScreen::seedFrom(const QString& text) { return parseInteger(text).value_or(0); }

// Modes are listed once each in the order the phases first use them: phases with modes a, b, a
// give "a/b". The duration is rounded to whole seconds, halves upward, so 12.5 shows as 13.
QString SoulAttackTestScreen::tileSubtitle(const SoulAttackDef& def) {
    const std::size_t phases = def.phases.size();
    QStringList modes;
    for (const SoulPhaseDef& phase : def.phases) {
        const QString mode = QString::fromStdString(phase.soulMode);
        if (!modes.contains(mode)) {
            modes << mode;
        }
    }
    const double seconds = std::round(def.totalDurationSec());
    return QString::fromStdString(def.id) + " · " + QString::number(phases) + (phases == 1 ? " phase" : " phases") +
           " · " + QString::number(seconds, 'f', 0) + "s · modes: " + modes.join('/');
}

// Revives are tested first, so a run that was survived only after a revive shows gold and not the
// green of a clean one.
QColor SoulAttackTestScreen::resultColor(const SoulAttackResult& result) {
    if (result.revives > 0) {
        return QColor::fromRgba(kSoulTestGold);
    }
    switch (result.outcome) {
    case SoulOutcome::survived:
        return QColor::fromRgba(MaterialColors::greenAccent.shade(200));
    case SoulOutcome::died:
        return QColor::fromRgba(MaterialColors::redAccent.shade(200));
    case SoulOutcome::aborted:
        break;
    }
    return QColor::fromRgba(MaterialColors::orangeAccent.shade(200));
}

// Only the outcome's name is put in capitals; the id keeps its own case, so it can be matched with
// the one on the tile.
QString SoulAttackTestScreen::resultText(const SoulAttackResult& result, const std::string& id) {
    return QString::fromStdString(std::string(soulOutcomeName(result.outcome))).toUpper() + " — " +
           QString::fromStdString(id) + "\nhits: " + QString::number(result.hits) +
           " · damage: " + QString::number(result.dmg) + " · graze: " + QString::number(result.graze) +
           " · hp left: " + QString::number(result.hp) + " · time: " + QString::number(result.timeSec, 'f', 1) + "s";
}

SoulAttackTestScreen::SoulAttackTestScreen(QWidget* parent) : QWidget(parent) {
    setObjectName("SoulAttackTestScreen");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#SoulAttackTestScreen { background: #141218; }"));
    // Has to be read before _buildConfigRow(), which sets the switch from it.
    m_revive = soulTestTruthy(build_config::soulTestRevive);
    // The screen itself holds the focus around a run, so that no control of it (the back arrow
    // first) takes the keys that play the run.
    setFocusPolicy(Qt::StrongFocus);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    const auto [appBar, bar] = appBarStrip(QStringLiteral("#211F26"), 4, 8);
    bar->setSpacing(8);
    QToolButton* back = appBarBackButton(this, [this] { NavExt::backOrFallback(this, "/main-menu"); });
    back->setToolTip(QStringLiteral("Back to main menu"));
    back->setAccessibleName(QStringLiteral("Back to main menu"));
    bar->addWidget(back);
    bar->addWidget(soulTestIcon(MaterialIcons::autoAwesome, QColor::fromRgba(kSoulTestGold), 20));
    auto* title = new QLabel(QStringLiteral("Soul Attack Test"));
    title->setObjectName("AppBarTitle");
    title->setStyleSheet("color: white; font-size: 22px;");
    bar->addWidget(title, 1);
    QToolButton* rescanButton =
        appBarButton(MaterialIcons::refresh, QStringLiteral("Rescan assets"), QStringLiteral("rescanButton"));
    rescanButton->setAccessibleName(QStringLiteral("Rescan assets"));
    connect(rescanButton, &QToolButton::clicked, this, [this] { rescan(); });
    bar->addWidget(rescanButton);
    outer->addWidget(appBar);

    // Both fields must exist before _buildConfigRow() lays them out. They are made once and live
    // as long as the screen, so a rebuild or rescan leaves the typed texts in place.
    m_startHp = new QLineEdit(QStringLiteral("20"));
    m_seed = new QLineEdit(QStringLiteral("0"));
    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(16, 12, 16, 0);
    m_bodyLayout->setSpacing(12);
    outer->addWidget(m_body, 1);
    m_configRow = _buildConfigRow();
    // Gives the row an owner even while it is in no layout, as during loading; rebuild() later
    // only moves it in and out of the layout.
    m_configRow->setParent(m_body);
    m_configRow->hide();

    // m_loading starts out true, so this first call puts up the spinner before the load begins.
    rebuild();
    detach(_load(), "SoulAttackTestScreen load");
}

// Makes the guards held by a suspended _load() or _launch() report false, so that either returns
// on resuming instead of using members that are gone.
SoulAttackTestScreen::~SoulAttackTestScreen() { m_lifetime.end(); }

// The field is made by the caller; adding it to the column hands it to the returned box, which
// owns it from then on.
QWidget* SoulAttackTestScreen::_fieldDecoration(const QString& label, QLineEdit* field) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* caption = new QLabel(label);
    caption->setStyleSheet(QStringLiteral("color: #B8B0C2; font-size: 11px;"));
    column->addWidget(caption);
    field->setAccessibleName(label);
    field->setFixedWidth(110);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; padding: 4px 8px; "
                                        "border: 1px solid %1; border-radius: 4px; font-size: 14px; }"
                                        "QLineEdit:focus { border: 1px solid %2; }")
                             .arg(soulTestRgba(Qt::white, 0.24), soulTestCss(QColor::fromRgba(kSoulTestGold))));
    column->addWidget(field);
    return box;
}

QWidget* SoulAttackTestScreen::_buildConfigRow() {
    auto* row = new QWidget;
    row->setObjectName("configRow");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(_fieldDecoration(QStringLiteral("Start HP"), m_startHp));
    layout->addWidget(_fieldDecoration(QStringLiteral("Seed"), m_seed));

    auto* revive = new QWidget;
    revive->setToolTip(QStringLiteral("Hitting 0 HP refills to full and play continues from the\n"
                                      "current phase, instead of ending the run. Lets you reach the\n"
                                      "late phases of a long fight without replaying the early ones."));
    auto* reviveLayout = new QHBoxLayout(revive);
    reviveLayout->setContentsMargins(0, 0, 0, 0);
    reviveLayout->setSpacing(8);
    m_reviveSwitch = new ToggleSwitch;
    m_reviveSwitch->setAccessibleName(QStringLiteral("Revive on death"));
    m_reviveSwitch->setActiveColor(QColor::fromRgba(kSoulTestGold));
    // The switch takes its first state from the build setting; afterwards m_revive follows the
    // switch, and _launch() reads the member rather than the switch.
    m_reviveSwitch->setChecked(m_revive);
    connect(m_reviveSwitch, &QAbstractButton::toggled, this, [this](bool on) { m_revive = on; });
    reviveLayout->addWidget(m_reviveSwitch);
    auto* reviveLabel = new QLabel(QStringLiteral("Revive on death"));
    reviveLabel->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    reviveLayout->addWidget(reviveLabel);
    layout->addWidget(revive);

    auto* hint = new QLabel(QStringLiteral("Sandbox only — never touches overworld HP.\n"
                                           "Move: WASD/arrows · Jump (blue soul): Space/W/Up"));
    hint->setObjectName("hint");
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(soulTestRgba(Qt::white, 0.45)));
    layout->addWidget(hint, 1);
    return row;
}

QWidget* SoulAttackTestScreen::_buildAttackTile(const std::shared_ptr<const SoulAttackDef>& def) {
    auto* tile = new SoulAttackTile;
    tile->setObjectName(QStringLiteral("tile:") + QString::fromStdString(def->id));
    tile->setAccessibleName(tile->objectName());
    tile->setMinimumHeight(64);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(14);
    row->addWidget(soulTestIcon(MaterialIcons::autoAwesome, QColor::fromRgba(kSoulTestGold), 24));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(QString::fromStdString(def->name));
    title->setObjectName("title");
    // Forces plain text because a QLabel otherwise guesses the format, and a name with tags in it
    // would be shown as markup.
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 16px; font-weight: bold;"));
    auto* subtitle = new QLabel(tileSubtitle(*def));
    subtitle->setObjectName("subtitle");
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setStyleSheet(QStringLiteral("color: #B8B0C2; font-size: 12px;"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    QPushButton* launch = soulTestButton(MaterialIcons::playArrow, QStringLiteral("Launch"),
                                         QStringLiteral("Launch ") + QString::fromStdString(def->name));
    launch->setEnabled(!m_running);
    // The handler holds a share in the definition, so a tile can still launch its attack whatever
    // happens to m_attacks in the meantime.
    connect(launch, &QPushButton::clicked, this, [this, def] { detach(_launch(def), "SoulAttackTestScreen launch"); });
    row->addWidget(launch);
    return tile;
}

// Requires m_lastResult to hold a value, which rebuild() checks before calling.
QWidget* SoulAttackTestScreen::_buildResultCard() {
    const SoulAttackResult& result = *m_lastResult;
    const QColor color = resultColor(result);
    auto* card = new SoulResultCard(color);
    card->setObjectName("resultCard");
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    row->addWidget(soulTestIcon(
        result.outcome == SoulOutcome::survived ? MaterialIcons::emojiEvents : MaterialIcons::warning, color, 28));
    auto* text = new QLabel(resultText(result, m_lastId.value_or(std::string())));
    text->setObjectName("resultText");
    text->setTextFormat(Qt::PlainText);
    text->setStyleSheet(QStringLiteral("color: white; font-size: 14px; background: transparent;"));
    row->addWidget(text, 1);
    QPushButton* replayButton =
        soulTestButton(MaterialIcons::replay, QStringLiteral("Replay"), QStringLiteral("Replay"));
    replayButton->setEnabled(!m_running && m_lastId.has_value());
    connect(replayButton, &QPushButton::clicked, this, [this] { replay(); });
    row->addWidget(replayButton);
    return card;
}

// Empties the layout, then fills it by state: the spinner alone while loading, otherwise the
// configuration row, the last result if there is one, and the tiles or a notice that none were
// found. The row is taken out first so that the loop does not delete it; taking it out does
// nothing when it is not in the layout.
void SoulAttackTestScreen::rebuild() {
    // Everything but the configuration row, whose fields keep their text and focus, is built afresh.
    m_bodyLayout->removeWidget(m_configRow);
    // takeAt() hands over the layout item, hence the delete below; stretches are items without a
    // widget.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Deletion waits for the event loop because a rebuild can run inside the click handler
            // of a button being removed here. Hiding comes first, or the old widget would stay
            // visible until then.
            widget->deleteLater();
        }
        delete item;
    }
    if (m_loading) {
        // Out of the layout, the row is still a child of the body and would remain on show at its
        // old place under the spinner.
        m_configRow->hide();
        auto* spinner = new ProgressSpinner(40, 4, QColor::fromRgba(kSoulTestGold));
        spinner->setObjectName("loading");
        m_bodyLayout->addStretch(1);
        m_bodyLayout->addWidget(spinner, 0, Qt::AlignHCenter);
        m_bodyLayout->addStretch(1);
        return;
    }
    m_bodyLayout->addWidget(m_configRow);
    m_configRow->show();
    if (m_lastResult) {
        m_bodyLayout->addWidget(_buildResultCard());
    }
    if (m_attacks.empty()) {
        auto* none = new QLabel(QStringLiteral("No soul attacks found in assets/soul_attacks/"));
        none->setObjectName("emptyList");
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: #B8B0C2; font-size: 14px;"));
        m_bodyLayout->addWidget(none, 1);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    for (const auto& def : m_attacks) {
        column->addWidget(_buildAttackTile(def));
    }
    // Takes up the spare height, so a short list stays packed at the top instead of spreading its
    // tiles.
    column->addStretch(1);
    // The area takes its place first and the list goes in at the area's own size, so the scroll
    // bars are decided once, for the list as it shows: a list put into an area not yet laid out
    // raises both bars on the way and keeps them until later steps put them down again.
    m_bodyLayout->addWidget(scroll, 1);
    m_bodyLayout->activate();
    scroll->setWidget(list);
}

// The last result and the typed settings survive a rescan; only the list is replaced, and not
// before the new one is complete.
void SoulAttackTestScreen::rescan() {
    m_loading = true;
    rebuild();
    detach(_load(), "SoulAttackTestScreen load");
}

// Looks the attack up by id in the present list, so after a rescan it plays the newly loaded
// definition, and does nothing if that id is gone. The run uses what the fields and the switch say
// now, not the settings of the earlier run.
void SoulAttackTestScreen::replay() {
    if (m_running || !m_lastId) {
        return;
    }
    const auto found =
        std::find_if(m_attacks.begin(), m_attacks.end(), [this](const auto& def) { return def->id == *m_lastId; });
    if (found != m_attacks.end()) {
        detach(_launch(*found), "SoulAttackTestScreen launch");
    }
}

QCoro::Task<void> SoulAttackTestScreen::_load() {
    const LifeGuard alive = m_lifetime.guard();
    // Numbers this load so that only the newest publishes its list. If load 1 is still waiting
    // when a rescan starts load 2, load 1 finds 2 in the member at the end and drops what it
    // gathered, leaving the spinner up for load 2.
    const int generation = ++m_loadGeneration;
    SoulAttackLibrary::clearCache();
    const std::vector<std::string> ids = co_await SoulAttackLibrary::ids();
    if (!alive) {
        co_return;
    }
    std::vector<std::shared_ptr<const SoulAttackDef>> loaded;
    for (const std::string& id : ids) {
        std::shared_ptr<const SoulAttackDef> def = co_await SoulAttackLibrary::load(id);
        if (!alive) {
            co_return;
        }
        // An id that yields no definition is left out, and the rest of the list still shows.
        if (def) {
            loaded.push_back(std::move(def));
        }
    }
    if (generation != m_loadGeneration) {
        co_return;
    }
    m_attacks = std::move(loaded);
    m_loading = false;
    rebuild();
}

// Takes the pointer by value: the coroutine's own share keeps the definition alive through the
// run, even if a rescan replaces m_attacks meanwhile. A call during a run, or with no definition,
// does nothing.
QCoro::Task<void> SoulAttackTestScreen::_launch(std::shared_ptr<const SoulAttackDef> def) {
    if (m_running || !def) {
        co_return;
    }
    const LifeGuard alive = m_lifetime.guard();
    // The texts are read before the wait, so edits made later cannot change the run already
    // started.
    const int64_t hp = startHpFrom(m_startHp->text());
    const int64_t seed = seedFrom(m_seed->text());
    // Set before the rebuild so that the new launch and replay buttons come up disabled.
    m_running = true;
    m_lastId = def->id;
    rebuild();
    // Must follow the rebuild: hiding the button just clicked makes Qt pass the focus on to
    // another control, which would then receive the keys of the run.
    setFocus(Qt::OtherFocusReason);
    const SoulAttackResult result =
        co_await SoulAttackLauncher::run(this, *def, hp, std::nullopt, m_revive, true, seed);
    if (!alive) {
        co_return;
    }
    // Both members change before the rebuild, which then enables the buttons again and shows the
    // new result.
    m_running = false;
    m_lastResult = result;
    rebuild();
    setFocus(Qt::OtherFocusReason);
    // No pointer is kept, since the object belongs to the screen and deletes itself when its time
    // is up.
    new SoulRunKeysQuiet(this, kRunKeysQuietMs);
}

} // namespace zd
