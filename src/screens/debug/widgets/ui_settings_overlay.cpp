/*
 * Builds the layout settings button and the overlay panel it is meant to open, with preset chips,
 * sliders and a lock switch that edit the shared UISettings object directly. Controls call setters
 * and do not touch each other: when the settings object signals a change, _onSettingsChanged marks
 * unsaved work and _refresh reads the values back into the chips, sliders and switch. The
 * constructor therefore builds the sections first, then subscribes, then refreshes once. Edits
 * take effect in memory at once; writing them out happens through the Save button or, if the mark
 * is still set, in the destructor.
 */
#include "screens/debug/widgets/ui_settings_overlay.h"

#include "config/ui_settings.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "screens/settings/settings_look.h"
#include "screens/settings/ui_settings_screen.h"
#include "widgets/flow_layout.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"
#include "widgets/slider_press.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zd {

namespace {

using MaterialColors::grey;
using MaterialColors::teal;

// Opaque as written; PanelFrame applies an opacity of 0.95 when painting, so a little of what lies
// behind the panel shows through.
constexpr QRgb kPanelFill = 0xFF1A1A1A;

// Pairs a preset with the text on its chip. The text also forms the chip's object name, so
// changing a label changes the name that a lookup such as "chip:Balanced" would need.
struct PresetLabel {
    UIPreset preset;
    const char* label;
};

// The order here is the order of the chips on screen. Both the chip builder and _refresh walk this
// table, so a row added here gets a chip and its selected look without further code. A current
// preset with no row would leave all chips unselected.
constexpr PresetLabel kPresetLabels[] = {
    {UIPreset::balanced, "Balanced"},       {UIPreset::boardFocus, "Board Focus"},
    {UIPreset::cardFocus, "Card Focus"},    {UIPreset::streamerMode, "Streamer Mode"},
    {UIPreset::competitive, "Competitive"}, {UIPreset::custom, "Custom"},
};

// Makes an icon from a single character of the icon font, in a fixed square as large as the font's
// pixel size. The label has no parent here; it gets one when the caller's layout is installed on a
// widget.
QLabel* iconLabel(char16_t glyph, QRgb color, int size) {
    auto* label = new QLabel(QString(QChar(glyph)));
    label->setFont(MaterialIcons::font(size));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(settingsRgba(color)));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The panel's rounded, bordered body.
class PanelFrame : public QWidget {
public:
    // The object name is for lookup; the look comes from paintEvent and not from a stylesheet.
    explicit PanelFrame(QWidget* parent) : QWidget(parent) { setObjectName("layoutPanel"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen 2 wide straddles the outline, 1 pixel to either side. Moving the box in by 1 puts
        // the outer edge of the border exactly on the widget's edge instead of having it clipped.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(QColor::fromRgba(grey.shade(800)), 2));
        painter.setBrush(QColor::fromRgba(settingsWithOpacity(kPanelFill, 0.95)));
        painter.drawRoundedRect(box, 16, 16);
    }
};

// The footer band: rounded only at the bottom, to sit inside the panel's lower corners.
class FooterBand : public QWidget {
public:
    explicit FooterBand(QWidget* parent = nullptr) : QWidget(parent) { setObjectName("footer"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        // The panel's corner radius of 16 less the 2 pixel margin that the panel's column leaves
        // for the border. Change the three together, or the band's corners will stick out over the
        // border or leave a gap.
        constexpr double r = 14;
        QPainterPath path;
        path.moveTo(box.topLeft());
        path.lineTo(box.topRight());
        path.lineTo(box.right(), box.bottom() - r);
        // Each lower corner is a quadratic curve with the corner point itself as control point,
        // running from 14 pixels above the corner to 14 pixels beside it. The upper corners stay
        // square because the band meets the scroll area there.
        path.quadTo(box.bottomRight(), QPointF(box.right() - r, box.bottom()));
        path.lineTo(box.left() + r, box.bottom());
        path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - r));
        path.closeSubpath();
        painter.fillPath(path, QColor::fromRgba(settingsWithOpacity(grey.shade(800), 0.5)));
    }
};

// A footer button: an icon and a label, filled or outlined.
class FooterButton : public QAbstractButton {
public:
    // The font is set here, bold for the filled kind, because sizeHint measures the text with it.
    // Setting the weight only while painting would make the bold label wider than the space
    // reserved for it.
    FooterButton(char16_t icon, const QString& text, bool filled, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_icon(icon), m_filled(filled) {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setPixelSize(13);
        f.setBold(filled);
        setFont(f);
    }
    // Must agree with the positions in paintEvent. A filled button with a text 40 wide asks for 16
    // * 2 + 18 + 8 + 40 = 98; when painting, the icon ends at 34, the text starts at 42 and has 98
    // - 34 - 8 - 16 = 40 left. The height is at least 34, and more if the font is taller than the
    // 18 pixel icon.
    QSize sizeHint() const override {
        const int textWidth = fontMetrics().horizontalAdvance(text());
        const int inset = m_filled ? 16 : 12;
        return {inset * 2 + 18 + 8 + textWidth, 8 * 2 + std::max(18, fontMetrics().height())};
    }

protected:
    void enterEvent(QEnterEvent*) override {
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        m_hovered = false;
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in, so that the 1 pixel outline falls on whole pixels and stays inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor ink;
        if (m_filled) {
            QColor fill = QColor::fromRgba(teal.shade(m_hovered || isDown() ? 500 : 600));
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            ink = Qt::white;
        } else {
            painter.setPen(QPen(QColor::fromRgba(grey.shade(m_hovered ? 300 : 500)), 1));
            // The outlined kind shows hover and press as the same faint white wash; its border
            // reacts to hover alone.
            painter.setBrush(m_hovered || isDown() ? QColor(255, 255, 255, 18) : QColor(Qt::transparent));
            ink = QColor::fromRgba(grey.shade(300));
        }
        painter.drawRoundedRect(box, 8, 8);
        const int inset = m_filled ? 16 : 12;
        const QRectF iconBox(inset, (height() - 18) / 2.0, 18, 18);
        MaterialIcons::paint(painter, m_icon, iconBox, 18, ink);
        painter.setPen(ink);
        painter.drawText(QRectF(iconBox.right() + 8, 0, width() - iconBox.right() - 8 - inset, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    char16_t m_icon;
    bool m_filled;
    bool m_hovered = false;
};

} // namespace

// ---- the button ----

UISettingsButton::UISettingsButton(std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), m_onTap(std::move(onTap)) {
    setObjectName("uiSettingsButton");
    setToolTip("UI Layout Settings");
    setCursor(Qt::PointingHandCursor);
    // The callback may be empty, in which case a click does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) {
            m_onTap();
        }
    });
}

// The 20 pixel icon plus 8 on each side. paintEvent places the icon at a fixed 8, 8, so it is
// centred only while the button keeps this size.
QSize UISettingsButton::sizeHint() const { return {36, 36}; }

void UISettingsButton::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void UISettingsButton::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

void UISettingsButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor::fromRgba(grey.shade(700)), 1));
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawRoundedRect(box, 8, 8);
    if (m_hovered || isDown()) {
        // The touch ripple's resting form: a light wash while pointed at or pressed.
        painter.setPen(Qt::NoPen);
        // Pressed wins over hovered: while the button is down the wash is 46 out of 255, otherwise
        // 24.
        painter.setBrush(QColor(255, 255, 255, isDown() ? 46 : 24));
        painter.drawRoundedRect(box, 8, 8);
    }
    MaterialIcons::paint(painter, MaterialIcons::tune, QRectF(8, 8, 20, 20), 20, QColor::fromRgba(grey.shade(300)));
}

// ---- the overlay ----

UISettingsOverlay::UISettingsOverlay(std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_onClose(std::move(onClose)), m_settings(UISettings::instance()) {
    setObjectName("uiSettingsOverlay");
    // The overlay paints a translucent backdrop itself, so Qt must not fill the widget first; the
    // screen beneath has to show through.
    setAttribute(Qt::WA_NoSystemBackground);

    m_panel = new PanelFrame(this);
    auto* column = new QVBoxLayout(m_panel);
    // Keeps the children off the 2 pixel border that PanelFrame paints.
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(settingsRgba(grey.shade(800))));
    column->addWidget(line);

    QScrollArea* scroll = settingsScrollArea(6);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(16, 16, 16, 16);
    sections->setSpacing(0);
    _buildPresetsSection(sections);
    sections->addSpacing(20);
    _buildHorizontalLayoutSection(sections);
    sections->addSpacing(20);
    _buildVerticalLayoutSection(sections);
    sections->addSpacing(20);
    _buildAdvancedSection(sections);
    sections->addSpacing(16);
    sections->addStretch(1);
    // The content goes in after its layout is complete, as QScrollArea requires of the widget it
    // is given. The scroll area then takes the spare height, so the header and footer stay put
    // while the sections scroll.
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    column->addWidget(_buildFooter());

    // Connected last, so a notification cannot reach _refresh before the chips, sliders and switch
    // it uses exist. The first fill calls _refresh directly and not _onSettingsChanged, since
    // merely opening the panel must not count as a change.
    m_connection = connect(&m_settings, &UISettings::changed, this, [this] { _onSettingsChanged(); });
    _refresh();
}

UISettingsOverlay::~UISettingsOverlay() {
    // QObject would drop the connection too, but only in its base destructor, after this class's
    // members are gone. Disconnecting first keeps a notification sent during the save below from
    // running _refresh on an overlay being torn down.
    disconnect(m_connection);
    if (m_hasChanges) {
        // Saves through the settings object and not through this class's save(), which works on
        // the overlay after its wait. The task is detached because a destructor cannot wait for
        // it.
        detach(m_settings.save(), "layout settings save on close");
    }
}

QWidget* UISettingsOverlay::_buildHeader() {
    auto* header = new QWidget;
    header->setObjectName("header");
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(0);
    row->addWidget(iconLabel(MaterialIcons::tune, teal.shade(200), 24));
    row->addSpacing(10);
    auto* title = new QLabel("UI Layout");
    title->setObjectName("title");
    title->setStyleSheet("color: white; font-size: 18px; font-weight: bold; background: transparent;");
    row->addWidget(title, 1);
    auto* close = new QToolButton;
    close->setObjectName("closeButton");
    close->setToolTip("Close");
    close->setText(QString(QChar(MaterialIcons::close)));
    close->setFont(MaterialIcons::font(22));
    close->setMinimumSize(32, 32);
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet("QToolButton { color: rgba(255, 255, 255, 179); border: none; border-radius: 16px; }"
                         "QToolButton:hover { background: rgba(255, 255, 255, 24); }");
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_onClose) {
            m_onClose();
        }
    });
    row->addWidget(close);
    return header;
}

QWidget* UISettingsOverlay::_buildFooter() {
    auto* footer = new FooterBand;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 12, 12, 12);
    auto* reset = new FooterButton(MaterialIcons::refresh, "Reset", false);
    reset->setObjectName("resetButton");
    connect(reset, &QAbstractButton::clicked, this, [this] { this->reset(); });
    row->addWidget(reset);
    row->addStretch(1);
    auto* save = new FooterButton(MaterialIcons::save, "Save", true);
    save->setObjectName("saveButton");
    // The click handler returns at once and the save runs on detached; save() itself copes with
    // the panel being closed in the meantime.
    connect(save, &QAbstractButton::clicked, this, [this] { detach(this->save(), "layout settings save"); });
    row->addWidget(save);
    return footer;
}

// Puts the icon and title above the section's box and returns the layout from settingsSectionBox.
// Callers add their rows to that returned layout, not to the one they passed in.
QVBoxLayout* UISettingsOverlay::_buildSection(QVBoxLayout* into, char16_t icon, const QString& title) {
    QVBoxLayout* column = settingsSection(into, title);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(iconLabel(icon, grey.shade(400), 16));
    auto* label = new QLabel(title);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: bold; background: transparent;")
                             .arg(settingsRgba(grey.shade(400))));
    header->addWidget(label, 1);
    column->addLayout(header);
    column->addSpacing(10);
    return settingsSectionBox(column, 10, 12);
}

QPushButton* UISettingsOverlay::_buildPresetChip(UIPreset preset, const QString& label) {
    auto* chip = new QPushButton(label);
    chip->setObjectName("chip:" + label);
    chip->setCursor(Qt::PointingHandCursor);
    // The custom preset comes only from a setter: its chip cannot be chosen.
    if (preset != UIPreset::custom) {
        connect(chip, &QPushButton::clicked, this, [this, preset] {
            // A click on the chip of the current preset does nothing, so it does not mark the
            // settings as changed.
            if (m_settings.preset() != preset) {
                m_settings.applyPreset(preset);
            }
        });
    } else {
        chip->setCursor(Qt::ArrowCursor);
    }
    // The custom chip is recorded as well, though it cannot be clicked: _refresh looks up a chip
    // for each row of the label table, and highlights this one when the preset is custom.
    m_chips[preset] = chip;
    return chip;
}

void UISettingsOverlay::_buildPresetsSection(QVBoxLayout* into) {
    QVBoxLayout* section = _buildSection(into, MaterialIcons::dashboard, "Presets");
    auto* chips = new QWidget;
    chips->setObjectName("chips");
    auto* flow = new FlowLayout(chips, 6, 6);
    for (const PresetLabel& preset : kPresetLabels) {
        flow->addWidget(_buildPresetChip(preset.preset, preset.label));
    }
    section->addWidget(chips);
}

// Mind the order: max comes before min, so a call ending in 25, 8 means a range from 8 to 25.
// onChanged writes a moved value to the settings, while read fetches the current one and is stored
// for _refresh. A highlighted row gets a bold name and a thicker track.
QWidget* UISettingsOverlay::_buildCompactSlider(QRgb color, const QString& label, std::function<void(double)> onChanged,
                                                double max, double min, std::function<double()> read,
                                                bool isHighlighted, const QString& suffix) {
    const SettingsSliderRow parts = settingsSliderRow(
        label, color, min, max,
        {.swatch = 10,
         .nameGap = 6,
         .valueGap = 0,
         .spacing = 2,
         .nameCss = QStringLiteral("color: white; font-size: 12px; background: transparent; font-weight: %1;")
                        .arg(isHighlighted ? "bold" : "normal"),
         .valueSize = "11px"},
        this, std::move(onChanged));
    QSlider* slider = parts.slider;
    slider->setCursor(Qt::PointingHandCursor);
    // The handle is 14 high and the margins below are worked out from the track: for 5 it
    // overhangs by (14 - 5) / 2 = 4.5 on each side, for 3 by 5.5. While pressed, a 4 pixel halo is
    // added all round, giving 14 + 8 = 22, which is why the minimum height is 22 and the pressed
    // radius 11.
    const int track = isHighlighted ? 5 : 3;
    slider->setMinimumHeight(22);
    slider->setStyleSheet(
        QStringLiteral("QSlider { background: transparent; }"
                       "QSlider::groove:horizontal { height: %1px; background: %2; border-radius: 2px; }"
                       "QSlider::sub-page:horizontal { background: %3; border-radius: 2px; }"
                       "QSlider::handle:horizontal { background: %3; width: 14px; margin: -%4px 0; "
                       "border-radius: 7px; }"
                       "QSlider::handle:horizontal:pressed { border: 4px solid %5; width: 14px; margin: -%6px -4px; "
                       "border-radius: 11px; }")
            .arg(track)
            .arg(settingsRgba(settingsWithOpacity(color, 0.3)))
            .arg(settingsRgba(color))
            .arg((14 - track) / 2.0)
            .arg(settingsRgba(settingsWithOpacity(color, 0.2)))
            .arg((14 - track) / 2.0 + 4));
    // Registers the row for _refresh. A slider left out of this list would still write its setting
    // but would not follow presets, resets or changes made by other sliders.
    m_sliders.push_back({parts.row, slider, parts.value, suffix, std::move(read)});
    return parts.row;
}

void UISettingsOverlay::_buildHorizontalLayoutSection(QVBoxLayout* into) {
    QVBoxLayout* section = _buildSection(into, MaterialIcons::swapHoriz, "Horizontal Layout");
    // The lambdas outlive this function, but capturing the reference s by reference binds them to
    // the settings object itself and not to the local name.
    UISettings& s = m_settings;
    section->addWidget(_buildCompactSlider(
        MaterialColors::blue.shade(500), "Info Panel", [&s](double v) { s.setInfoPanelPercent(v); }, 25, 8,
        [&s] { return s.infoPanelPercent(); }));
    // The board slider shows the board percent in either state of the aspect lock: the value it
    // drives (with the lock on, the board width and height equal it).
    section->addWidget(_buildCompactSlider(
        MaterialColors::green.shade(500), "Game Board", [&s](double v) { s.setBoardPercent(v); }, 80, 40,
        [&s] { return s.boardPercent(); }, true));
    section->addWidget(_buildCompactSlider(
        MaterialColors::red.shade(500), "Player Panel", [&s](double v) { s.setPlayerPanelPercent(v); }, 25, 8,
        [&s] { return s.playerPanelPercent(); }));
    section->addWidget(_buildCompactSlider(
        MaterialColors::orange.shade(500), "Action Panel", [&s](double v) { s.setActionPanelWidth(v); }, 300, 120,
        [&s] { return s.actionPanelWidth(); }, false, "px"));
}

void UISettingsOverlay::_buildVerticalLayoutSection(QVBoxLayout* into) {
    QVBoxLayout* section = _buildSection(into, MaterialIcons::swapVert, "Vertical Layout");
    UISettings& s = m_settings;
    section->addWidget(_buildCompactSlider(
        MaterialColors::teal.shade(500), "Game Area", [&s](double v) { s.setGameAreaPercent(v); }, 85, 60,
        [&s] { return s.gameAreaPercent(); }));
    section->addWidget(_buildCompactSlider(
        MaterialColors::purple.shade(500), "Hand Area", [&s](double v) { s.setHandAreaPercent(v); }, 40, 15,
        [&s] { return s.handAreaPercent(); }));
}

void UISettingsOverlay::_buildAdvancedSection(QVBoxLayout* into) {
    QVBoxLayout* section = _buildSection(into, MaterialIcons::settings, "Advanced");
    auto* lockRow = new QWidget;
    lockRow->setObjectName("row:Lock Board Aspect Ratio");
    auto* lock = new QHBoxLayout(lockRow);
    lock->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel("Lock Board Aspect Ratio");
    title->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px; background: transparent;").arg(settingsRgba(grey.shade(300))));
    lock->addWidget(title, 1);
    m_lockSwitch = new ToggleSwitch;
    m_lockSwitch->setObjectName("lockSwitch");
    m_lockSwitch->setActiveColor(QColor::fromRgba(teal.shade(500)));
    // Uses clicked and not toggled: clicked comes from the user, whereas the setChecked call in
    // _refresh would also fire toggled and write the value straight back to the settings.
    connect(m_lockSwitch, &QAbstractButton::clicked, this, [this](bool on) { m_settings.setLockAspectRatio(on); });
    lock->addWidget(m_lockSwitch);
    section->addWidget(lockRow);

    // Both size sliders share one container so that _refresh can hide them together while the
    // aspect lock is on. They stay registered and updated while hidden, and so are current when
    // they reappear.
    m_boardSizeRows = new QWidget;
    auto* sizes = new QVBoxLayout(m_boardSizeRows);
    sizes->setContentsMargins(0, 0, 0, 0);
    sizes->setSpacing(12);
    UISettings& s = m_settings;
    sizes->addWidget(_buildCompactSlider(
        MaterialColors::green.shade(300), "Board Width", [&s](double v) { s.setBoardWidthPercent(v); }, 80, 40,
        [&s] { return s.boardWidthPercent(); }));
    sizes->addWidget(_buildCompactSlider(
        MaterialColors::green.shade(500), "Board Height", [&s](double v) { s.setBoardHeightPercent(v); }, 80, 40,
        [&s] { return s.boardHeightPercent(); }));
    section->addWidget(m_boardSizeRows);
}

void UISettingsOverlay::_onSettingsChanged() {
    // Any notification counts, also one caused elsewhere while the panel is open.
    m_hasChanges = true;
    _refresh();
}

// Copies the settings into the widgets and writes nothing back, so it can run after any change. It
// needs all sections built: a chip is looked up with at() for each row of the label table, and the
// switch and size rows are used without a check.
void UISettingsOverlay::_refresh() {
    const UIPreset current = m_settings.preset();
    for (const PresetLabel& preset : kPresetLabels) {
        QPushButton* chip = m_chips.at(preset.preset);
        const bool selected = preset.preset == current;
        chip->setProperty("selected", selected);
        // The whole stylesheet is replaced to change a chip's look; neither sheet selects on the
        // property set above.
        chip->setStyleSheet(
            selected ? QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; border: none; "
                                      "border-radius: 9px; padding: 4px 10px; font-size: 12px; }")
                           .arg(settingsRgba(teal.shade(600)))
                     : QStringLiteral("QPushButton { background: %1; color: %2; font-weight: normal; border: none; "
                                      "border-radius: 9px; padding: 4px 10px; font-size: 12px; }"
                                      "QPushButton:hover { background: %3; }")
                           .arg(settingsRgba(grey.shade(800)), settingsRgba(grey.shade(300)),
                                settingsRgba(grey.shade(700))));
    }
    for (SliderRow& row : m_sliders) {
        const double value = row.read();
        // Without the block, setValue would run the slider's change handler, which calls a setter
        // and could bring on another notification and refresh, and would write the rounded slider
        // position over the exact value.
        const QSignalBlocker block(row.slider);
        // The slider holds whole numbers, so the value is scaled up and rounded to the nearest: a
        // product of 175.99 becomes 176, where a plain cast would give 175. The text beside it
        // uses the unrounded value.
        row.slider->setValue(static_cast<int>(std::lround(value * kSettingsSliderScale)));
        row.value->setText(UISettingsScreen::valueText(value, row.suffix));
    }
    const bool locked = m_settings.lockAspectRatio();
    m_lockSwitch->setChecked(locked);
    m_boardSizeRows->setVisible(!locked);
}

// Saves and reports the outcome in a message. The overlay may be deleted while the save is
// pending, so the guarded pointer is checked before any member is touched again; if it is gone,
// the coroutine ends without a message.
QCoro::Task<void> UISettingsOverlay::save() {
    QPointer<UISettingsOverlay> self(this);
    const bool saved = co_await m_settings.save();
    if (!self) {
        co_return;
    }
    if (saved) {
        m_hasChanges = false;
        _showSnackBar("Settings saved", grey.shade(800));
    } else {
        // The mark stays, so closing the panel tries again.
        _showSnackBar("Could not save settings", MaterialColors::red.shade(700));
    }
}

// Does not refresh the widgets itself; they follow when the settings object signals the change,
// which also sets the unsaved mark.
void UISettingsOverlay::reset() {
    m_settings.reset();
    _showSnackBar("Reset to defaults", grey.shade(800));
}

// Without a navigator above this widget the message is dropped silently.
void UISettingsOverlay::_showSnackBar(const QString& text, QRgb background) {
    if (auto* navigator = Navigator::of(this)) {
        navigator->showSnackBar(text, kSnackBarMs, QColor::fromRgba(background));
    }
}

// The panel is in no layout, so it is placed by hand: fixed width, against the right edge, with
// the same inset above, below and to the right. With an inset of 10 and a panel width of 300, an
// overlay of 1000 by 600 would put it at 690, 10 with a height of 580. An overlay shorter than two
// insets gives height 0, not a negative one.
void UISettingsOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int height = std::max(0, this->height() - 2 * kPanelInset);
    m_panel->setGeometry(width() - kPanelInset - kPanelWidth, kPanelInset, kPanelWidth, height);
}

void UISettingsOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 77));
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow is painted here because the panel cannot draw outside its own rectangle. The
    // panel, as a child, is painted afterwards and covers the middle; the radius of 16 matches its
    // corners.
    paintBoxShadow(painter, QRectF(m_panel->geometry()), 16, BoxShadow{QColor(0, 0, 0, 128), {}, 20, 5});
}

void UISettingsOverlay::mousePressEvent(QMouseEvent* event) {
    // A press on the backdrop (the panel takes its own) closes the panel.
    if (!m_panel->geometry().contains(event->position().toPoint()) && m_onClose) {
        event->accept();
        // The callback may lead to this overlay being deleted, so the event is accepted beforehand
        // and nothing of the object is used afterwards.
        m_onClose();
        return;
    }
    // Reached by presses inside the panel that no child accepted, since Qt passes those up to the
    // parent, and by backdrop presses when there is no close callback.
    QWidget::mousePressEvent(event);
}

} // namespace zd
