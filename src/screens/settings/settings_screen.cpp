/*
 * Builds the settings page as a scrolling list of sections and keeps its widgets in step with the
 * stores behind them. The constructor makes each section with buildSection(), fills it through
 * makeTile() and makeAudioSlider(), and keeps pointers to the parts that change. Controls write to
 * SoundManager or UISettings, and refresh() copies the current state back into the widgets;
 * fullscreen and cursor state pass through members that updateSettingsState() reloads when
 * UISettings reports a change. The LAN fields stand apart: they check, store and report on their
 * own, and refresh() does not touch them.
 */
#include "screens/settings/settings_screen.h"

#include "audio/sound_manager.h"
#include "config/app_mode_config.h"
#include "game/network/lan_discovery.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/localization.h"
#include "platform/preferences.h"
#include "screens/settings/settings_look.h"
#include "screens/settings/ui_settings_screen.h"
#include "services/management_log_client.h"
#include "widgets/app_bar_button.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/slider_press.h"
#include "widgets/toggle_switch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>

#include <cmath>

namespace zd {

namespace {

using MaterialColors::deepPurple;
using MaterialColors::grey;

QString text(const char* key) { return QString::fromStdString(tr(key)); }

QLabel* iconLabel(char16_t glyph, QRgb color, int size = 24) {
    auto* label = new QLabel(QString(QChar(glyph)));
    label->setFont(MaterialIcons::font(size));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(settingsRgba(color)));
    // The label is wider than its glyph to leave air around it: size 24 gives 40 px.
    // buildSection() narrows its header icon again.
    label->setFixedWidth(size + 16);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName("icon");
    return label;
}

void setIcon(QLabel* label, char16_t glyph) { label->setText(QString(QChar(glyph))); }

// A row that runs its action when clicked anywhere outside its own controls.
class TapRow : public QWidget {
public:
    // May be empty; the row then ignores clicks, and makeTile() leaves its cursor alone.
    std::function<void()> onTap;

protected:
    // Labels pass their mouse events up to the row, while buttons, sliders and fields accept their
    // own, so a click on a control does not also run the row's action. Acting on release, with the
    // position tested, lets the user cancel by dragging off the row before letting go.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
            onTap();
        }
    }
};

constexpr int kSliderSteps = 20; // 0 to 1 in steps of 0.05

} // namespace

// Pointers to the parts of one row, for callers that extend or update it. They own nothing: the
// widgets belong to the row and live as long as it does. Trailing controls go into layout, and
// anything that belongs under the title goes into texts.
struct SettingsScreen::Tile {
    QWidget* row;
    QLabel* icon;
    QLabel* title;
    QLabel* subtitle;
    QHBoxLayout* layout;
    QVBoxLayout* texts;
};

QString SettingsScreen::cursorStyleLabel(CursorStyle style) {
    switch (style) {
    case CursorStyle::arrow:
        return "Arrow";
    case CursorStyle::crosshair:
        return "Crosshair";
    case CursorStyle::dot:
        return "Dot";
    case CursorStyle::diamond:
        return "Diamond";
    }
    // Reached only by a value outside the four styles, such as a number cast to the enum.
    return "Arrow";
}

QString SettingsScreen::percentText(double volume) {
    // Rounded to the nearest whole percent, so a product that lands a hair under a whole number
    // does not lose one: 0.35 gives "35%".
    return QString::number(static_cast<long long>(std::llround(volume * 100))) + "%";
}

SettingsScreen::SettingsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName("SettingsScreen");
    auto& ui = UISettings::instance();
    // The full-screen awareness listens first, then the page's own listener refreshes its copies.
    m_fullscreenAware = std::make_unique<FullscreenAwareMixin>(this, [this] { refresh(); });
    // These copies are what refresh() shows, so they are loaded before its first call at the end
    // of the constructor.
    m_fullscreen = ui.fullscreen();
    m_streamCursor = ui.streamCursorEnabled();
    m_cursorStyle = ui.cursorStyle();
    // The handle is kept so that the destructor can cut the connection before the page's members
    // go.
    m_settingsConnection = connect(&ui, &UISettings::changed, this, [this] { updateSettingsState(); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // App bar: the way back, then the title.
    outer->addWidget(settingsAppBar(appBarBackButton(this, [this] { NavExt::backOrFallback(this, "/main-menu"); }),
                                    text("settings.title"), 16));

    QScrollArea* scroll = settingsScrollArea(8);
    auto* content = new QWidget;
    content->setObjectName("SettingsList");
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(24);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // UI Layout
    QWidget* layoutSection =
        buildSection(list, MaterialIcons::viewCompact, "UI Layout", MaterialColors::teal.shade(500));
    {
        Tile tile = makeTile(layoutSection, MaterialIcons::aspectRatio, "Panel Sizes",
                             "Adjust board, panels, and hand sizes", [this] {
                                 // With no navigator found, the tap does nothing.
                                 if (auto* nav = Navigator::of(this)) {
                                     nav->push(new UISettingsScreen(), "");
                                 }
                             });
        tile.layout->addWidget(iconLabel(MaterialIcons::chevronRight, grey.shade(500)));
    }

    // Audio
    QWidget* audio = buildSection(list, MaterialIcons::volumeUp, text("settings.audio.title"));
    // makeAudioSlider() returns the slider and stores the percent label through the pointer, so
    // both members are set before refresh() uses them.
    m_master = makeAudioSlider(audio, MaterialIcons::volumeUp, "Master Volume", &m_masterValue,
                               [](double v) { detach(SoundManager::instance().setMasterVolume(v), "master volume"); });
    m_music = makeAudioSlider(audio, MaterialIcons::musicNote, text("settings.audio.music_volume"), &m_musicValue,
                              [](double v) { detach(SoundManager::instance().setMusicVolume(v), "music volume"); });
    m_sfx = makeAudioSlider(audio, MaterialIcons::equalizer, text("settings.audio.sfx_volume"), &m_sfxValue,
                            [](double v) { detach(SoundManager::instance().setSfxVolume(v), "sfx volume"); });
    {
        // Shared by the row and its switch. It flips whatever SoundManager holds and does not take
        // a wanted state, and the refresh() after it sets the switch from isMuted().
        const auto toggleMute = [this] {
            detach(SoundManager::instance().toggleMute(), "mute");
            refresh();
        };
        Tile tile = makeTile(audio, MaterialIcons::volumeUp, "Mute All Audio", "", toggleMute);
        m_muteIcon = tile.icon;
        m_muteSubtitle = tile.subtitle;
        m_muteSwitch = new ToggleSwitch;
        m_muteSwitch->setObjectName("switch");
        // Listens to clicked and not toggled: setChecked() in refresh() emits toggled but not
        // clicked, so showing the state cannot flip the mute again.
        connect(m_muteSwitch, &QAbstractButton::clicked, this, [toggleMute](bool) { toggleMute(); });
        tile.layout->addWidget(m_muteSwitch);
    }

    // Graphics
    QWidget* graphics = buildSection(list, MaterialIcons::brush, text("settings.graphics.title"));
    {
        // The row asks for the opposite of the page's copy, while the switch below passes the
        // state it has just taken. Both go through toggleFullscreen(), which puts the switch back
        // if the store ends up with another value.
        Tile tile = makeTile(graphics, MaterialIcons::fullscreen, "Fullscreen Mode", "",
                             [this] { detach(toggleFullscreen(!m_fullscreen), "fullscreen"); });
        m_fullscreenIcon = tile.icon;
        m_fullscreenSubtitle = tile.subtitle;
        m_fullscreenSwitch = new ToggleSwitch;
        m_fullscreenSwitch->setObjectName("switch");
        connect(m_fullscreenSwitch, &QAbstractButton::clicked, this,
                [this](bool value) { detach(toggleFullscreen(value), "fullscreen"); });
        tile.layout->addWidget(m_fullscreenSwitch);
    }
    const auto valueText = [](const QString& value) {
        auto* label = new QLabel(value);
        label->setObjectName("trailing");
        label->setStyleSheet(QStringLiteral("color: %1;").arg(settingsRgba(grey.shade(400))));
        return label;
    };
    // No action is passed for the tiles marked as coming soon, so they show text only and get no
    // pointing hand.
    makeTile(graphics, MaterialIcons::highQuality, text("settings.graphics.quality"), text("settings.coming_soon"))
        .layout->addWidget(valueText(text("settings.graphics.quality_high")));
    makeTile(graphics, MaterialIcons::screenRotation, text("settings.graphics.resolution"),
             text("settings.coming_soon"))
        .layout->addWidget(valueText(text("settings.graphics.resolution_auto")));
    // In demo mode these two tiles are not built, so code that uses their pointers must test
    // m_streamTile first, as refresh() does.
    if (!AppModeConfig::isDemo()) {
        // Sets the value and then starts the save, without refreshing the page: the page's copy
        // follows through UISettings::changed and updateSettingsState().
        const auto setStream = [](bool on) {
            auto& store = UISettings::instance();
            store.setStreamCursorEnabled(on);
            detach(store.save(), "stream cursor");
        };
        Tile stream = makeTile(graphics, MaterialIcons::mouse, "Stream Cursor", "",
                               [this, setStream] { setStream(!m_streamCursor); });
        m_streamTile = stream.row;
        m_streamSubtitle = stream.subtitle;
        m_streamSwitch = new ToggleSwitch;
        m_streamSwitch->setObjectName("switch");
        connect(m_streamSwitch, &QAbstractButton::clicked, this, [setStream](bool value) { setStream(value); });
        stream.layout->addWidget(m_streamSwitch);

        Tile style = makeTile(graphics, MaterialIcons::category, "Cursor Style", "");
        m_styleTile = style.row;
        m_styleSubtitle = style.subtitle;
        m_styleBox = new QComboBox;
        m_styleBox->setObjectName("styleBox");
        // The order must match the enum's numbers, because refresh() picks the entry by using the
        // style's number as the index. The handler below reads the item's data instead and does
        // not depend on the order.
        for (CursorStyle s : {CursorStyle::arrow, CursorStyle::crosshair, CursorStyle::dot, CursorStyle::diamond}) {
            m_styleBox->addItem(cursorStyleLabel(s), static_cast<int>(s));
        }
        m_styleBox->setStyleSheet(QStringLiteral("QComboBox { color: white; background: %1; border: none; "
                                                 "padding: 4px 8px; } QComboBox QAbstractItemView { color: white; "
                                                 "background: %1; }")
                                      .arg(settingsRgba(grey.shade(800))));
        // activated comes only from a choice made by the user, so setCurrentIndex() in refresh()
        // does not cause a save.
        connect(m_styleBox, &QComboBox::activated, this, [this](int index) {
            auto& store = UISettings::instance();
            store.setCursorStyle(static_cast<CursorStyle>(m_styleBox->itemData(index).toInt()));
            detach(store.save(), "cursor style");
        });
        style.layout->addWidget(m_styleBox);
    }

    // LAN: where a hosted game is announced. Each field is kept once it is left with a value that
    // passes its check; a value that does not is shown in red beside it and not kept.
    QWidget* lan = buildSection(list, MaterialIcons::lan, QStringLiteral("LAN"));
    const LanEndpoints kept = LanEndpoints::withKeptSettings(LanEndpoints::current());
    // Adds one LAN field. keep receives the trimmed text and either stores it and returns nothing,
    // or leaves the settings alone and returns the reason for refusing it. The hint doubles as the
    // tile's subtitle, which is where the reason appears.
    const auto lanField = [this, lan](char16_t icon, const QString& title, const QString& hint, const QString& value,
                                      const QString& objectName,
                                      std::function<std::optional<std::string>(const QString&)> keep) {
        Tile tile = makeTile(lan, icon, title, hint);
        auto* field = new QLineEdit(value);
        field->setObjectName(objectName);
        field->setAccessibleName(title);
        field->setFixedWidth(180);
        field->setStyleSheet(QStringLiteral("QLineEdit { background: #1E1B26; color: white; border: 1px solid #4A4458;"
                                            " border-radius: 6px; padding: 4px 8px; }"));
        tile.layout->addWidget(field);
        QLabel* subtitle = tile.subtitle;
        // editingFinished comes on Enter and on loss of focus, so keep can run more than once for
        // the same text and must bear that. hint and keep are captured by value because they are
        // gone once the constructor returns.
        connect(field, &QLineEdit::editingFinished, this, [field, subtitle, hint, keep] {
            const std::optional<std::string> refusal = keep(field->text().trimmed());
            // A refusal replaces the hint in red; the next accepted value brings the hint back in
            // grey. The field keeps the refused text so that it can be corrected.
            subtitle->setText(refusal ? QString::fromStdString(*refusal) : hint);
            subtitle->setStyleSheet(QStringLiteral("color: %1;")
                                        .arg(settingsRgba(refusal ? MaterialColors::red.shade(300) : grey.shade(500))));
        });
    };
    lanField(MaterialIcons::wifi, QStringLiteral("Announce address"),
             QStringLiteral("255.255.255.255 reaches the local network; 127.0.0.1 keeps games on this machine"),
             QString::fromStdString(kept.announceAddress), QStringLiteral("lanAnnounceAddress"),
             [](const QString& typed) -> std::optional<std::string> {
                 const std::string address = typed.toStdString();
                 // The check comes before both writes, so a refused address reaches neither the
                 // preferences nor the endpoints in use.
                 if (std::optional<std::string> refusal = LanEndpoints::checkAnnounceAddress(address)) {
                     return refusal;
                 }
                 Preferences::instance().setString(std::string(LanEndpoints::kAnnounceAddressKey), address);
                 // The endpoints are read afresh because setCurrent() replaces the whole set.
                 // Starting from the values loaded when the page was built would undo a port
                 // changed in the meantime.
                 LanEndpoints endpoints = LanEndpoints::current();
                 endpoints.announceAddress = address;
                 LanEndpoints::setCurrent(std::move(endpoints));
                 return std::nullopt;
             });
    lanField(MaterialIcons::lan, QStringLiteral("Discovery port"),
             QStringLiteral("The UDP port games are announced and heard on"), QString::number(kept.discoveryPort),
             QStringLiteral("lanDiscoveryPort"), [](const QString& typed) -> std::optional<std::string> {
                 bool number = false;
                 const int port = typed.toInt(&number);
                 // Text that is not a whole number, such as "abc", goes to the check as 0, so it
                 // is kept out only as long as the check refuses 0.
                 if (std::optional<std::string> refusal = LanEndpoints::checkDiscoveryPort(number ? port : 0)) {
                     return refusal;
                 }
                 Preferences::instance().setInt(std::string(LanEndpoints::kDiscoveryPortKey), port);
                 LanEndpoints endpoints = LanEndpoints::current();
                 endpoints.discoveryPort = port;
                 LanEndpoints::setCurrent(std::move(endpoints));
                 return std::nullopt;
             });

    // Controls
    QWidget* controls = buildSection(list, MaterialIcons::gamepad, text("settings.controls.title"));
    makeTile(controls, MaterialIcons::keyboard, text("settings.controls.keybindings"), text("settings.coming_soon"));

    // Account
    QWidget* account = buildSection(list, MaterialIcons::person, text("settings.account.title"));
    makeTile(account, MaterialIcons::accountCircle, text("settings.account.profile"), text("settings.coming_soon"));
    makeTile(account, MaterialIcons::logout, text("settings.account.sign_out"), text("settings.coming_soon"));

    // About
    QWidget* about = buildSection(list, MaterialIcons::info, text("settings.about.title"));
    makeTile(about, MaterialIcons::code, text("settings.about.version"), text("settings.about.version_number"));
    makeTile(about, MaterialIcons::copyright, text("settings.about.credits"), text("settings.coming_soon"));

    // Takes up the spare height in a tall window, so the sections stay together at the top.
    list->addStretch(1);
    // Must stay after the sections: it uses the slider, label and switch pointers set while they
    // were built.
    refresh();
}

// Both listeners end up in refresh(), which uses members and child widgets. They are cut off here,
// while all of those still exist, since the child widgets are deleted only later, by the QWidget
// destructor.
SettingsScreen::~SettingsScreen() {
    disconnect(m_settingsConnection);
    m_fullscreenAware.reset();
}

void SettingsScreen::updateSettingsState() {
    auto& ui = UISettings::instance();
    m_fullscreen = ui.fullscreen();
    m_streamCursor = ui.streamCursorEnabled();
    m_cursorStyle = ui.cursorStyle();
    refresh();
}

QCoro::Task<void> SettingsScreen::toggleFullscreen(bool value) {
    // The page can be closed while the switch is awaited. This guard lives in the coroutine and
    // turns null when the page goes, so members are touched only after it has been tested.
    QPointer<SettingsScreen> self(this);
    co_await UISettings::instance().setFullscreen(value);
    // The store keeps its old value when the switch failed, so the page shows and reports what
    // the store holds rather than what was asked for.
    const bool state = UISettings::instance().fullscreen();
    if (self) {
        m_fullscreen = state;
        refresh();
    }
    // Uses only the local state, so the outcome is logged even if the page has gone.
    managementLog("info", std::string("Fullscreen mode: ") + (state ? "enabled" : "disabled"));
}

void SettingsScreen::refresh() {
    // A call that arrives while one is running is dropped, so a widget signal raised by the
    // updates below cannot start a second round.
    if (m_refreshing) {
        return;
    }
    m_refreshing = true;
    auto& sound = SoundManager::instance();
    const auto setSlider = [](QSlider* slider, QLabel* label, double value) {
        // Without the block, setValue() would send the rounded step back as a new volume. A stored
        // 0.33 is 6.6 steps and shows at step 7, which would overwrite it with 0.35; as it is, the
        // store keeps 0.33 and the label says 33%.
        const QSignalBlocker block(slider);
        slider->setValue(static_cast<int>(std::lround(value * kSliderSteps)));
        label->setText(percentText(value));
    };
    setSlider(m_master, m_masterValue, sound.masterVolume());
    setSlider(m_music, m_musicValue, sound.musicVolume());
    setSlider(m_sfx, m_sfxValue, sound.sfxVolume());

    const bool muted = sound.isMuted();
    setIcon(m_muteIcon, muted ? MaterialIcons::volumeOff : MaterialIcons::volumeUp);
    m_muteSubtitle->setText(muted ? "Audio is muted" : "Tap to mute");
    m_muteSwitch->setChecked(muted);

    setIcon(m_fullscreenIcon, m_fullscreen ? MaterialIcons::fullscreenExit : MaterialIcons::fullscreen);
    m_fullscreenSubtitle->setText(m_fullscreen ? "Press F11 or toggle to exit" : "Enable for immersive gameplay");
    m_fullscreenSwitch->setChecked(m_fullscreen);

    if (m_streamTile) {
        m_streamSubtitle->setText(m_streamCursor ? "Custom cursor visible in OBS/Discord" : "Using system cursor");
        m_streamSwitch->setChecked(m_streamCursor);
        // The style matters only with the custom cursor on, so its tile is hidden otherwise.
        m_styleTile->setVisible(m_streamCursor);
        m_styleSubtitle->setText(cursorStyleLabel(m_cursorStyle));
        const QSignalBlocker block(m_styleBox);
        m_styleBox->setCurrentIndex(static_cast<int>(m_cursorStyle));
    }
    update();
    // Logged at the end of each full refresh, so moving a volume slider adds an entry per step as
    // well.
    managementLog("info", "Settings screen displayed");
    m_refreshing = false;
}

// Returns the card and not the whole section, since the card is what makeTile() adds rows to. A
// colour of 0 means none was chosen: the icon then takes grey 400 and the title the lighter grey
// 300.
QWidget* SettingsScreen::buildSection(QVBoxLayout* into, char16_t icon, const QString& title, QRgb color) {
    auto* section = new QWidget;
    section->setObjectName("section:" + title);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* glyph = iconLabel(icon, color != 0 ? color : grey.shade(400));
    glyph->setFixedWidth(24);
    header->addWidget(glyph);
    auto* label = new QLabel(title);
    label->setObjectName("header");
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 18pt; font-weight: bold;")
                             .arg(settingsRgba(color != 0 ? color : grey.shade(300))));
    header->addWidget(label, 1);
    column->addLayout(header);
    auto* card = new QWidget;
    card->setObjectName("card");
    card->setAttribute(Qt::WA_StyledBackground);
    // Limited to the card by its object name, so the rows and controls inside do not get the tint
    // and round corners too.
    card->setStyleSheet(QStringLiteral("QWidget#card { background: %1; border-radius: 12px; }")
                            .arg(settingsRgba(settingsWithOpacity(grey.shade(800), 0.3))));
    auto* tiles = new QVBoxLayout(card);
    tiles->setContentsMargins(0, 4, 0, 4);
    tiles->setSpacing(0);
    column->addWidget(card);
    into->addWidget(section);
    return card;
}

// The section must already have a layout, as the card from buildSection() does, because the row is
// added to it and gets its parent that way.
SettingsScreen::Tile SettingsScreen::makeTile(QWidget* section, char16_t icon, const QString& title,
                                              const QString& subtitle, std::function<void()> onTap) {
    auto* row = new TapRow;
    row->onTap = std::move(onTap);
    row->setObjectName("tile:" + title);
    // Tests the row's copy, because the parameter was moved from above.
    if (row->onTap) {
        row->setCursor(Qt::PointingHandCursor);
    }
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 16, 8);
    layout->setSpacing(8);
    QLabel* glyph = iconLabel(icon, grey.shade(400));
    layout->addWidget(glyph);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName("title");
    titleLabel->setStyleSheet("color: white; font-size: 11pt;");
    auto* subtitleLabel = new QLabel(subtitle);
    subtitleLabel->setObjectName("subtitle");
    subtitleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(settingsRgba(grey.shade(500))));
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    // The texts take the spare width, so a control added to the layout later sits at the right
    // end.
    layout->addLayout(texts, 1);
    section->layout()->addWidget(row);
    return {row, glyph, titleLabel, subtitleLabel, layout, texts};
}

QSlider* SettingsScreen::makeAudioSlider(QWidget* section, char16_t icon, const QString& title, QLabel** valueLabel,
                                         std::function<void(double)> onChanged) {
    Tile tile = makeTile(section, icon, title, "");
    // The slider takes the place of the subtitle under the title; hidden, the empty label takes no
    // height.
    tile.subtitle->hide();
    auto* slider = new QSlider(Qt::Horizontal);
    setPressSetsValue(slider);
    slider->setObjectName("slider");
    // Set before the signal is connected, so building the slider cannot change a volume.
    slider->setRange(0, kSliderSteps);
    slider->setStyleSheet(
        QStringLiteral(
            "QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
            "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
            "QSlider::handle:horizontal { background: %3; width: 16px; margin: -6px 0; border-radius: 8px; }")
            .arg(settingsRgba(grey.shade(700)), settingsRgba(deepPurple.shade(500)),
                 settingsRgba(deepPurple.shade(200))));
    tile.texts->addWidget(slider);
    auto* value = new QLabel;
    value->setObjectName("trailing");
    // Room for the longest text keeps the slider from changing width as the label goes from "5%"
    // to "100%", as long as that fits in 48 px.
    value->setMinimumWidth(48);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setStyleSheet(QStringLiteral("color: %1;").arg(settingsRgba(settingsWithOpacity(0xFFFFFFFF, 0.7))));
    tile.layout->addWidget(value);
    *valueLabel = value;
    // Step 7 of 20 is passed on as 0.35. refresh() then reads all volumes back, so the percent
    // label is written there and shows what SoundManager holds.
    connect(slider, &QSlider::valueChanged, this, [this, onChanged = std::move(onChanged)](int step) {
        onChanged(static_cast<double>(step) / kSliderSteps);
        refresh();
    });
    return slider;
}

void SettingsScreen::paintEvent(QPaintEvent*) { paintSettingsBackdrop(this); }

} // namespace zd
