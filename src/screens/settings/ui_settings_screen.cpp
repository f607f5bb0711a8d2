/*
 * Edits the match layout held in the shared UISettings store and draws a scaled mock-up of it.
 * Data runs in a circle: a chip, slider or switch writes to the store, its changed signal reaches
 * onSettingsChanged, and refresh then reads the store back into the widgets and repaints the
 * preview. The widgets therefore hold no layout values of their own, and one edit can move several
 * sliders. The store's save runs when the save button is pressed, and from the destructor if
 * m_unsavedChanges is still set.
 */
#include "screens/settings/ui_settings_screen.h"

#include "navigation/navigator.h"
#include "platform/async.h"
#include "screens/settings/settings_look.h"
#include "services/management_log_client.h"
#include "widgets/app_bar_button.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/slider_press.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>

#include <cmath>

namespace zd {

namespace {

using MaterialColors::grey;

// Sliders are continuous; their integer positions are hundredths of the value.
constexpr double kSliderScale = kSettingsSliderScale;
constexpr int kSettingsSnackMs = 2000;

// One row per chip. The constructor builds the chips from these rows and refresh looks each one up
// again by its preset.
struct PresetInfo {
    UIPreset preset;
    const char* label;
    const char* description; // nullptr for custom, which has no description line
};

// Chips appear from left to right in this order. Each preset may stand here once, because m_chips
// is keyed by it: a second row would replace the first chip's pointer, and refresh would no longer
// style that chip.
constexpr PresetInfo kPresets[] = {
    {UIPreset::balanced, "Balanced", "Default balanced layout"},
    {UIPreset::boardFocus, "Board Focus", "Maximized board for better visibility"},
    {UIPreset::cardFocus, "Card Focus", "Larger hand area for easier card reading"},
    {UIPreset::streamerMode, "Streamer Mode", "Larger player portraits for webcam overlay"},
    {UIPreset::competitive, "Competitive", "Minimal UI, maximum board and hand"},
    {UIPreset::custom, "Custom", nullptr},
};

// Draws the glyph as text in the icon font. The style sheet sets the colour alone, so the font
// given before it stays in force.
QLabel* settingsIconLabel(char16_t glyph, QRgb color, int size) {
    auto* label = new QLabel(QString(QChar(glyph)));
    label->setFont(MaterialIcons::font(size));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(settingsRgba(color)));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

// ---- preview ----

LayoutPreview::LayoutPreview(QWidget* parent) : QWidget(parent) {
    setObjectName("LayoutPreview");
    // Leaves 148 by 108 pixels for the panels once the 6 pixel inset is taken off each side.
    setMinimumSize(160, 120);
}

std::vector<LayoutPreview::Panel> LayoutPreview::panels() const { return panelsFor(size(), UISettings::instance()); }

// Works from its arguments alone, so a layout can be computed for a box that isn't on screen. The
// actions column takes the full height at the right; what is left is split into a top row (info,
// board, players) and the hand below it. A 412 by 312 box has 400 by 300 of content: with an
// action width of 200 and a game area of 70, actions are 40 wide, the left column 358, the top row
// 208 high and the hand 90.
std::vector<LayoutPreview::Panel> LayoutPreview::panelsFor(const QSizeF& size, const UISettings& s) {
    // Inside the 2 px border and 4 px of padding.
    constexpr double kInset = 2 + 4;
    constexpr double kGap = 2;
    // The floors at zero here and below keep a very small box from giving negative sizes;
    // paintEvent skips panels that end up empty.
    const QRectF content(kInset, kInset, std::max(0.0, size.width() - 2 * kInset),
                         std::max(0.0, size.height() - 2 * kInset));
    const double h = content.height();
    // A fifth of the stored pixels, whatever the preview's size: the slider's range of 120 to 300
    // becomes 24 to 60.
    const double actionsWidth = s.actionPanelWidth() / 200 * 40;
    const double columnWidth = std::max(0.0, content.width() - kGap - actionsWidth);
    // Takes the gap below the row out of the row's own share, so the hand gets the exact
    // remainder: of 300 at 70 %, 210 less 2 is 208, and 300 - 208 - 2 leaves 90.
    const double topHeight = std::max(0.0, h * s.gameAreaPercent() / 100 - 2);
    // While the aspect is unlocked the board panel shows the board percent, the value the
    // "Game Board" slider drives, so both follow a drag.
    const double boardShare = s.boardPercent();
    // The three percentages become whole weights in tenths of a percent, so 12.5 counts as 125.
    // Only their ratio matters for the widths.
    const int infoFlex = static_cast<int>(std::lround(s.infoPanelPercent() * 10));
    const int boardFlex = static_cast<int>(std::lround(boardShare * 10));
    const int playerFlex = static_cast<int>(std::lround(s.playerPanelPercent() * 10));
    const double rowWidth = std::max(0.0, columnWidth - 2 * kGap);
    // Dividing by the sum of the weights makes the three panels fill the row even when their
    // percentages don't add up to 100. With 15, 70 and 15 in a row of 354, a unit is 0.354 and the
    // widths are 53.1, 247.8 and 53.1. The floor of 1 prevents a division by zero when all weights
    // are zero.
    const double unit = rowWidth / std::max(1, infoFlex + boardFlex + playerFlex);

    const double top = content.top();
    const double left = content.left();
    const QRectF info(left, top, unit * infoFlex, topHeight);
    // QRectF::right() is exactly left plus width, unlike QRect's, so adding the gap needs no
    // correction by one.
    const QRectF board(info.right() + kGap, top, unit * boardFlex, topHeight);
    const QRectF players(board.right() + kGap, top, unit * playerFlex, topHeight);
    const QRectF hand(left, top + topHeight + kGap, columnWidth, std::max(0.0, h - topHeight - kGap));
    const QRectF actions(left + columnWidth + kGap, top, actionsWidth, h);

    using UISettingsScreenText = UISettingsScreen;
    // The texts show the stored values, not the drawn shares, so a label can differ from its
    // panel's proportion when the row doesn't total 100. paintEvent compares the label "Board" to
    // choose its font size.
    return {
        {"Info", "Info\n" + UISettingsScreenText::roundedText(s.infoPanelPercent()) + "%",
         MaterialColors::blue.shade(800), info},
        {"Board", "Board\n" + UISettingsScreenText::roundedText(boardShare) + "%", MaterialColors::green.shade(800),
         board},
        {"Players", "Players\n" + UISettingsScreenText::roundedText(s.playerPanelPercent()) + "%",
         MaterialColors::red.shade(800), players},
        {"Hand", "Hand - " + UISettingsScreenText::roundedText(s.handAreaPercent()) + "%",
         MaterialColors::purple.shade(800), hand},
        {"Actions", "Actions\n" + UISettingsScreenText::roundedText(s.actionPanelWidth()) + "px",
         MaterialColors::orange.shade(800), actions},
    };
}

void LayoutPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 2 pixel pen is centred on the outline, so half of it would be cut off at the widget's edge
    // without this inset of 1.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(QColor::fromRgba(grey.shade(600)), 2));
    p.setBrush(Qt::black);
    p.drawRoundedRect(box, 8, 8);
    for (const Panel& panel : panels()) {
        if (panel.rect.width() <= 0 || panel.rect.height() <= 0) {
            continue;
        }
        // Keeps the 1 pixel outline inside the panel, so it doesn't eat into the gap between
        // neighbours.
        const QRectF r = panel.rect.adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor::fromRgba(panel.color), 1));
        // The fill is translucent over the black box painted first, which is what darkens it
        // against its outline.
        p.setBrush(QColor::fromRgba(settingsWithOpacity(panel.color, 0.6)));
        p.drawRoundedRect(r, 4, 4);
        // The painter still carries the font of the previous panel, so both weight and size are
        // set on every pass.
        QFont font = p.font();
        font.setBold(true);
        font.setPointSizeF(panel.label == "Board" ? 12 : 9);
        p.setFont(font);
        p.setPen(QColor::fromRgba(settingsWithOpacity(0xFFFFFFFF, 0.9)));
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, panel.text);
    }
}

// ---- screen ----

QString UISettingsScreen::valueText(double value, const QString& unit) {
    // Pixels are shown whole and other units with one decimal: 199.6 with "px" gives "200px", and
    // 33.333 with "%" gives "33.3%".
    if (unit == "px") {
        return QString::number(static_cast<long long>(std::llround(value))) + unit;
    }
    return QString::number(value, 'f', 1) + unit;
}

// Adding a half and flooring sends halves upwards, also below zero: 12.5 gives 13, 12.4 gives 12
// and -2.5 gives -2.
QString UISettingsScreen::roundedText(double value) {
    return QString::number(static_cast<long long>(std::floor(value + 0.5)));
}

UISettingsScreen::UISettingsScreen(QWidget* parent) : QWidget(parent), m_settings(UISettings::instance()) {
    setObjectName("UISettingsScreen");
    m_fullscreenAware = std::make_unique<FullscreenAwareMixin>(this, [this] { refresh(); });
    // The connection is kept so the destructor can cut it before any member goes.
    m_connection = connect(&m_settings, &UISettings::changed, this, [this] { onSettingsChanged(); });
    managementLog("info", "UI Settings screen opened");

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // App bar: back, title, reset, save.
    auto* reset = appBarButton(MaterialIcons::refresh, "Reset to Default", "resetButton");
    connect(reset, &QToolButton::clicked, this, [this] { resetToDefault(); });
    auto* save = appBarButton(MaterialIcons::save, "Save Settings", "saveButton");
    // A click handler can't await the coroutine, so the task is handed to detach together with a
    // name for it.
    connect(save, &QToolButton::clicked, this, [this] { detach(saveSettings(), "layout settings save"); });
    QToolButton* back = appBarBackButton(this, [this] {
        // Looked up at the moment of the click, since the page is placed in its navigator after
        // construction; outside a navigator the button does nothing.
        if (auto* nav = Navigator::of(this)) {
            nav->pop();
        }
    });
    outer->addWidget(settingsAppBar(back, "UI Layout Settings", 8, {reset, save}));

    // Body: preview on the left, controls on the right, 4 : 5.
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto* left = new QVBoxLayout;
    left->setContentsMargins(16, 16, 16, 16);
    left->setSpacing(0);
    auto* previewTitle = new QLabel("Live Preview");
    previewTitle->setStyleSheet(
        QStringLiteral("color: %1; font-size: 18pt; font-weight: bold;").arg(settingsRgba(grey.shade(300))));
    left->addWidget(previewTitle);
    left->addSpacing(8);
    auto* previewSubtitle = new QLabel("Shows how your game screen will look");
    previewSubtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 12pt;").arg(settingsRgba(grey.shade(500))));
    left->addWidget(previewSubtitle);
    left->addSpacing(16);
    m_preview = new LayoutPreview;
    left->addWidget(m_preview, 1);
    body->addLayout(left, 4);

    auto* divider = new QWidget;
    divider->setFixedWidth(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(settingsRgba(grey.shade(700))));
    body->addWidget(divider);

    QScrollArea* scroll = settingsScrollArea(8);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 32);
    column->setSpacing(24);
    scroll->setWidget(content);
    body->addWidget(scroll, 5);
    outer->addLayout(body, 1);

    // Presets.
    {
        QVBoxLayout* section = buildSection(column, MaterialIcons::dashboard, "Presets");
        auto* chips = new QHBoxLayout;
        chips->setSpacing(8);
        for (const PresetInfo& info : kPresets) {
            auto* chip = new QPushButton(info.label);
            chip->setObjectName(QString("chip:") + info.label);
            chip->setCursor(Qt::PointingHandCursor);
            const UIPreset preset = info.preset;
            // Custom has no layout of its own to apply, so its chip has no handler and merely
            // lights up when the store reports that preset.
            if (preset != UIPreset::custom) {
                connect(chip, &QPushButton::clicked, this, [this, preset] {
                    // A tap on the chosen chip is a deselection, which is ignored.
                    if (m_settings.preset() != preset) {
                        m_settings.applyPreset(preset);
                    }
                });
            }
            // refresh fetches chips with at(), which throws for a missing key, so each row of
            // kPresets must be entered here.
            m_chips[preset] = chip;
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        section->addLayout(chips);
        section->addSpacing(8);
        m_presetDescription = new QLabel;
        m_presetDescription->setObjectName("presetDescription");
        m_presetDescription->setStyleSheet(
            QStringLiteral("color: %1; font-size: 12pt; font-style: italic;").arg(settingsRgba(grey.shade(400))));
        section->addWidget(m_presetDescription);
    }

    // Horizontal layout.
    {
        QVBoxLayout* section = buildSection(column, MaterialIcons::swapHoriz, "Horizontal Layout",
                                            "Adjust panel widths (balanced automatically)");
        // The lambdas below outlive this block although they capture s by reference: s is itself a
        // reference, so they are bound to the UISettings object and not to a local variable.
        UISettings& s = m_settings;
        addSlider(
            section, "Info Panel", MaterialColors::blue.shade(500), 8, 25, "%", [&s] { return s.infoPanelPercent(); },
            [&s](double v) { s.setInfoPanelPercent(v); });
        // The final true marks this as the highlighted row, with a bold name and a thicker track.
        addSlider(
            section, "Game Board", MaterialColors::green.shade(500), 40, 80, "%", [&s] { return s.boardPercent(); },
            [&s](double v) { s.setBoardPercent(v); }, true);
        addSlider(
            section, "Player Panel", MaterialColors::red.shade(500), 8, 25, "%",
            [&s] { return s.playerPanelPercent(); }, [&s](double v) { s.setPlayerPanelPercent(v); });
        addSlider(
            section, "Action Panel", MaterialColors::orange.shade(500), 120, 300, "px",
            [&s] { return s.actionPanelWidth(); }, [&s](double v) { s.setActionPanelWidth(v); });
    }

    // Vertical layout.
    {
        QVBoxLayout* section =
            buildSection(column, MaterialIcons::swapVert, "Vertical Layout", "Adjust game area vs hand area heights");
        UISettings& s = m_settings;
        // The ranges of this slider and the next mirror each other: 60 pairs with 40 and 85 with
        // 15, so a total of 100 can be reached from either end. The preview takes the height of
        // both panels from the game area value.
        addSlider(
            section, "Game Area", MaterialColors::teal.shade(500), 60, 85, "%", [&s] { return s.gameAreaPercent(); },
            [&s](double v) { s.setGameAreaPercent(v); });
        addSlider(
            section, "Hand Area", MaterialColors::purple.shade(500), 15, 40, "%", [&s] { return s.handAreaPercent(); },
            [&s](double v) { s.setHandAreaPercent(v); });
    }

    // Advanced: the aspect lock, and the board's own size while it is off.
    {
        QVBoxLayout* section = buildSection(column, MaterialIcons::tune, "Advanced");
        auto* lockRow = new QWidget;
        lockRow->setObjectName("row:Lock Board Aspect Ratio");
        auto* lock = new QHBoxLayout(lockRow);
        lock->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        auto* lockTitle = new QLabel("Lock Board Aspect Ratio");
        lockTitle->setObjectName("title");
        lockTitle->setStyleSheet("color: white;");
        m_lockSubtitle = new QLabel;
        m_lockSubtitle->setObjectName("subtitle");
        m_lockSubtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 12pt;").arg(settingsRgba(grey.shade(500))));
        texts->addWidget(lockTitle);
        texts->addWidget(m_lockSubtitle);
        lock->addLayout(texts, 1);
        m_lockSwitch = new ToggleSwitch;
        m_lockSwitch->setObjectName("lockSwitch");
        m_lockSwitch->setActiveColor(QColor::fromRgba(MaterialColors::blue.shade(500)));
        // Listens to clicked rather than toggled: refresh calls setChecked, which emits no
        // clicked, so showing the stored state doesn't write it back.
        connect(m_lockSwitch, &QAbstractButton::clicked, this, [this](bool on) { m_settings.setLockAspectRatio(on); });
        lock->addWidget(m_lockSwitch);
        section->addWidget(lockRow);

        // Holds both board size sliders in one widget, so refresh can hide or show them together.
        // They stay in m_sliders and are kept up to date while hidden.
        m_boardSizeRows = new QWidget;
        auto* sizes = new QVBoxLayout(m_boardSizeRows);
        sizes->setContentsMargins(0, 0, 0, 0);
        sizes->setSpacing(16);
        UISettings& s = m_settings;
        addSlider(
            sizes, "Board Width", MaterialColors::green.shade(300), 40, 80, "%", [&s] { return s.boardWidthPercent(); },
            [&s](double v) { s.setBoardWidthPercent(v); });
        addSlider(
            sizes, "Board Height", MaterialColors::green.shade(600), 40, 80, "%",
            [&s] { return s.boardHeightPercent(); }, [&s](double v) { s.setBoardHeightPercent(v); });
        section->addSpacing(16);
        section->addWidget(m_boardSizeRows);
    }
    column->addStretch(1);
    // Gives the widgets their first values. It comes last because refresh uses the chips, switch,
    // labels and preview without checking for null.
    refresh();
}

// Stops listening first: the automatic disconnect happens only in the QObject base, after this
// class's members are gone. The closing save is a task of the store and is given nothing of this
// page, so it doesn't need the page to finish.
UISettingsScreen::~UISettingsScreen() {
    disconnect(m_connection);
    if (m_unsavedChanges) {
        detach(m_settings.save(), "layout settings save on close");
    }
    m_fullscreenAware.reset();
}

// The signal brings no word of who made the change, so one made elsewhere while the page is open
// marks it unsaved too.
void UISettingsScreen::onSettingsChanged() {
    m_unsavedChanges = true;
    refresh();
}

void UISettingsScreen::resetToDefault() {
    m_settings.reset();
    // Set here as well, so a reset counts as unsaved whether or not the store signals a change for
    // it.
    m_unsavedChanges = true;
    showSnack("Reset to default layout", grey.shade(800));
}

// Can be suspended while the page is closed, so the guard is taken before the wait and checked
// before any member is touched again.
QCoro::Task<void> UISettingsScreen::saveSettings() {
    QPointer<UISettingsScreen> self(this);
    UISettings& settings = m_settings;
    const bool saved = co_await settings.save();
    // The mark isn't cleared before this point, so a page closed during the wait with changes
    // pending has already started its own save in the destructor.
    if (!self) {
        co_return;
    }
    if (saved) {
        m_unsavedChanges = false;
        showSnack("Settings saved", grey.shade(800));
    } else {
        // The mark stays, so leaving the page tries again.
        showSnack("Could not save settings", MaterialColors::red.shade(700));
    }
}

// Shows nothing when the page has no navigator above it.
void UISettingsScreen::showSnack(const QString& text, QRgb color) {
    if (auto* nav = Navigator::of(this)) {
        nav->showSnackBar(text, kSettingsSnackMs, QColor::fromRgba(color));
    }
}

// Copies the whole state of the store into the widgets. It may run at any time after construction
// and as often as needed, since nothing in it writes to the store.
void UISettingsScreen::refresh() {
    const UIPreset current = m_settings.preset();
    for (const PresetInfo& info : kPresets) {
        QPushButton* chip = m_chips.at(info.preset);
        const bool selected = info.preset == current;
        // Records the state on the widget; the look doesn't depend on it, as the style sheet is
        // replaced outright below.
        chip->setProperty("selected", selected);
        chip->setStyleSheet(
            selected ? QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; border: none; "
                                      "border-radius: 8px; padding: 6px 12px; }")
                           .arg(settingsRgba(MaterialColors::blue.shade(700)))
                     : QStringLiteral("QPushButton { background: %1; color: %2; font-weight: normal; border: none; "
                                      "border-radius: 8px; padding: 6px 12px; }")
                           .arg(settingsRgba(grey.shade(800)), settingsRgba(grey.shade(300))));
        // Custom has a null description, so its line is emptied and hidden and takes no room in
        // the section.
        if (selected) {
            m_presetDescription->setText(info.description ? info.description : "");
            m_presetDescription->setVisible(info.description != nullptr);
        }
    }
    for (SliderRow& row : m_sliders) {
        const double value = row.read();
        // Without the blocker, setValue would report a change as if the user had dragged the
        // slider, and the rounded position would go back to the store: 33.3333 sits at 3333 and
        // would return as 33.33.
        const QSignalBlocker block(row.slider);
        row.slider->setValue(static_cast<int>(std::lround(value * kSliderScale)));
        // Uses the value from the store, not the slider's rounded position.
        row.value->setText(valueText(value, row.unit));
    }
    const bool locked = m_settings.lockAspectRatio();
    m_lockSwitch->setChecked(locked);
    m_lockSubtitle->setText(locked ? "Board maintains square shape" : "Width and height can differ");
    m_boardSizeRows->setVisible(!locked);
    // Only schedules a repaint; the panels are computed from the store when the paint event
    // arrives.
    m_preview->update();
    update();
}

// Adds a section with its icon and title and returns the layout that callers put their rows into.
// An empty subtitle leaves out both its label and the small gap above it.
QVBoxLayout* UISettingsScreen::buildSection(QVBoxLayout* into, char16_t icon, const QString& title,
                                            const QString& subtitle) {
    QVBoxLayout* column = settingsSection(into, title);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(settingsIconLabel(icon, grey.shade(400), 20));
    auto* label = new QLabel(title);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 16pt; font-weight: bold;").arg(settingsRgba(grey.shade(300))));
    header->addWidget(label, 1);
    column->addLayout(header);
    if (!subtitle.isEmpty()) {
        column->addSpacing(4);
        auto* sub = new QLabel(subtitle);
        sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12pt;").arg(settingsRgba(grey.shade(500))));
        column->addWidget(sub);
    }
    column->addSpacing(12);
    return settingsSectionBox(column, 12, 16);
}

// Builds a row, styles it and registers it for refresh. Data goes out through onChanged when the
// user moves the slider and comes in through read when refresh runs; the row has no stored value
// to show until then.
void UISettingsScreen::addSlider(QVBoxLayout* into, const QString& label, QRgb color, double min, double max,
                                 const QString& unit, std::function<double()> read,
                                 std::function<void(double)> onChanged, bool highlighted) {
    const SettingsSliderRow parts =
        settingsSliderRow(label, color, min, max,
                          {.swatch = 12,
                           .nameGap = 8,
                           .valueGap = 8,
                           .spacing = 4,
                           .nameCss = highlighted ? "color: white; font-weight: bold;" : "color: white;",
                           .valueSize = "12pt"},
                          this, std::move(onChanged));
    QSlider* slider = parts.slider;
    const int track = highlighted ? 6 : 4;
    // The handle is 16 pixels wide, and its negative margin lets it stand out of the track to the
    // same height, making it a circle: a 6 pixel track needs 5 above and below, a 4 pixel one
    // needs 6. The arg calls fill %1 to %5 in order, so they must follow the numbering.
    slider->setStyleSheet(
        QStringLiteral(
            "QSlider::groove:horizontal { height: %1px; background: %2; border-radius: %3px; }"
            "QSlider::sub-page:horizontal { background: %4; border-radius: %3px; }"
            "QSlider::handle:horizontal { background: %4; width: 16px; margin: -%5px 0; border-radius: 8px; }")
            .arg(track)
            .arg(settingsRgba(settingsWithOpacity(color, 0.3)))
            .arg(track / 2)
            .arg(settingsRgba(color))
            .arg((16 - track) / 2));
    into->addWidget(parts.row);
    // A slider left out of this list would still write to the store but wouldn't follow presets,
    // resets or the effects of other sliders.
    m_sliders.push_back({parts.row, slider, parts.value, unit, min, max, std::move(read)});
}

void UISettingsScreen::paintEvent(QPaintEvent*) { paintSettingsBackdrop(this); }

} // namespace zd
