/*
 * Lays out, animates and paints the main menu, and turns clicks on its buttons into page changes,
 * match dialogs and mute toggles. rebuild() is the hub: from the widget's size and the clocks'
 * values it works out a Layout, places and fades the child buttons, keeps the result in m_layout
 * and asks for a repaint, which reads m_layout and the clocks again. The constructor therefore
 * makes the clocks first, then the controls, then calls rebuild(). The ambient pulse takes a
 * shorter path that refreshes just the corner buttons and the glowing areas. Leaving for the
 * splash sets m_isExiting, which brings in the exit fades and turns away new clicks.
 */
#include "screens/main_menu_screen.h"

#include "audio/sound_manager.h"
#include "config/app_mode_config.h"
#include "navigation/navigator.h"
#include "platform/localization.h"
#include "screens/debug/widgets/game_mode_dialog.h"
#include "screens/main_menu_buttons.h"
#include "screens/splash/splash_paint.h"
#include "services/management_log_client.h"
#include "utils/easing.h"
#include "utils/gaussian_blur.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>

namespace zd {

namespace {

using std::chrono::milliseconds;
namespace colors = MaterialColors;

constexpr double kMaxContentWidth = 450.0;
// The DEV section is laid out and its heading painted in this width, then both are zoomed alike,
// so layoutDevSection() and paintDevHeading() must keep using the same value.
constexpr double kDevDesignWidth = 450.0;
// Half of the 800 ms exit clock: the entries have just faded out by then, while the header is
// still fading as the next page comes in.
constexpr int kExitNavigationDelayMs = 400;
constexpr const char* kTitleFamily = "DejaVu Serif";
constexpr const char* kDevHeading = "\U0001F527 DEV";

QFont textFont(double pixelSize, QFont::Weight weight, double letterSpacing = 0.0, const char* family = "DejaVu Sans") {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(weight);
    if (letterSpacing != 0.0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return font;
}

QString text(const std::string& key) { return QString::fromStdString(zd::tr(key)); }

// Takes a rectangle from design coordinates to the widget's. With origin (100, 50) and zoom 0.5, a
// 40 by 40 square at (10, 20) lands at (105, 60), 20 by 20.
QRectF mapped(QPointF origin, double zoom, const QRectF& design) {
    return QRectF(origin + design.topLeft() * zoom, design.size() * zoom);
}

// The glow beneath a pill or a circle: its shape grown by spread, through a blur.
QColor pulseGlowColor(double a, double opacity) {
    // At full opacity the alpha runs from 0.12 at a = 0 to 0.21 at a = 1. The opacity is part of
    // the colour, so a picture drawn with it is right for that opacity alone.
    return colorAt(colors::deepPurple.shade(400), 0.3 * (0.3 * a + 0.4) * opacity);
}

} // namespace

// Draws the rings into an offscreen layer that covers just their box, then copies the layer to the
// painter in bands. The caller owns the layer and passes it in again next time, so it may hold an
// older glow and may be larger than this one needs.
void MainMenuScreen::fillGlowRings(QPainter& painter, QImage& layer, QPointF centre,
                                   std::span<const BlurredRing> rings) {
    // A Gaussian has all but faded three sigmas out, so a ring of radius 21 and sigma 9 needs 48
    // around the centre. A negative sigma counts as no blur, and an empty list leaves the extent
    // at 0.
    double extent = 0.0;
    for (const BlurredRing& ring : rings) {
        extent = std::max(extent, ring.radius + 3.0 * std::max(ring.sigma, 0.0));
    }
    const QTransform transform = painter.combinedTransform();
    QPaintDevice* device = painter.device();
    // Qt orders transform types by complexity, so anything above TxScale rotates, shears or
    // projects. Those cases, an extent of zero and a painter without a device are drawn directly,
    // without the layer.
    if (!(extent > 0.0) || transform.type() > QTransform::TxScale || device == nullptr) {
        fillBlurredRings(painter, centre, rings);
        return;
    }
    // The discs' box on the device, a pixel more for the smoothed rim.
    const QRect box = transform.mapRect(QRectF(centre.x() - extent, centre.y() - extent, 2.0 * extent, 2.0 * extent))
                          .toAlignedRect()
                          .adjusted(-1, -1, 1, 1) &
                      QRect(0, 0, device->width(), device->height());
    // The glow lies wholly outside the device, so there is nothing to draw.
    if (box.isEmpty()) {
        return;
    }
    const qreal ratio = device->devicePixelRatioF();
    // The box is in logical units while an image is sized in physical pixels: at a ratio of 2, a
    // box of 100 by 80 needs 200 by 160.
    const QSize pixels = (QSizeF(box.size()) * ratio).toSize();
    if (layer.width() < pixels.width() || layer.height() < pixels.height() || layer.devicePixelRatio() != ratio) {
        // The layer only grows while the ratio stays the same, so glows of different sizes can
        // take turns on it without a new allocation each time. A layer of 200 by 100 asked for 120
        // by 150 becomes 200 by 150.
        layer = QImage(pixels.expandedTo(layer.size()), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
    }
    {
        // This painter lives in its own block because it must have finished with the layer before
        // the layer is drawn below.
        QPainter onLayer(&layer);
        // Source mode replaces the old pixels with transparent ones. Under SourceOver a
        // transparent fill changes nothing, and the previous glow would show through the new one.
        onLayer.setCompositionMode(QPainter::CompositionMode_Source);
        onLayer.fillRect(QRect(QPoint(0, 0), box.size()), Qt::transparent);
        onLayer.setCompositionMode(QPainter::CompositionMode_SourceOver);
        onLayer.setRenderHints(painter.renderHints());
        onLayer.setOpacity(painter.opacity());
        // The painter's own transform, shifted by whole units so that the box's corner falls on
        // the layer's origin. The rings then meet the pixel grid just as they would on the device.
        onLayer.setTransform(transform * QTransform::fromTranslate(-box.x(), -box.y()));
        fillBlurredRings(onLayer, centre, rings);
    }
    painter.save();
    // The box is already in device coordinates and the layer already carries the painter's
    // opacity. Keeping either here would apply it twice: an opacity of 0.5 would come out as 0.25.
    painter.resetTransform();
    painter.setOpacity(1.0);
    // The source rectangle is counted in the image's pixels and stops at this glow's size, which
    // leaves out whatever an earlier, larger glow left in the rest of the layer.
    paintMenuInBands(painter, box, kMenuBandRows,
                     [&] { painter.drawImage(QRectF(box), layer, QRectF(QPointF(0, 0), QSizeF(pixels))); });
    painter.restore();
}

// The order of the list is the order on the screen. The slot, from 1 to 6, picks the entry
// animation a button rises with, and two entries may share one: with seven entries and six slots,
// one pair always rises together. An entry without a route opens the match dialog instead of a
// page.
std::vector<MainMenuScreen::Entry> MainMenuScreen::entries(bool demo) {
    const Entry lan{"main_menu.lan_play", "main_menu.lan_play_subtitle",
                    "/lan-mode",          colors::blue.primary(),
                    MaterialIcons::lan,   0};
    const Entry online{"main_menu.online_play", "main_menu.online_play_subtitle",
                       "/online-mode",          colors::purple.primary(),
                       MaterialIcons::cloud,    0};
    const Entry storyHome{"main_menu.story_mode",   "main_menu.story_mode_subtitle", "/story-home",
                          colors::orange.primary(), MaterialIcons::autoStories,      0};
    const Entry storyDemo{"main_menu.story_demo", "main_menu.story_demo_subtitle",
                          "/story-mode",          colors::orange.primary(),
                          MaterialIcons::book,    0};
    const Entry decks{"main_menu.deck_builder", "main_menu.deck_builder_subtitle", "/deck-builder",
                      colors::green.primary(),  MaterialIcons::dashboard,          0};
    const Entry avatar{"main_menu.avatar_builder", "main_menu.avatar_builder_subtitle", "/avatar-builder",
                       colors::teal.primary(),     MaterialIcons::personOutline,        0};
    const Entry settings{"main_menu.settings",   "main_menu.settings_subtitle", "/settings",
                         colors::grey.primary(), MaterialIcons::settings,       0};
    // Works on a copy, so one entry can take a different slot in each of the two lists.
    auto at = [](Entry entry, int slot) {
        entry.slot = slot;
        return entry;
    };
    if (demo) {
        const Entry gameplayDemo{"main_menu.gameplay_demo",    "main_menu.gameplay_demo_subtitle", std::nullopt,
                                 colors::deepPurple.primary(), MaterialIcons::sportsEsports,       1};
        return {gameplayDemo, at(lan, 2),    at(online, 3),  at(storyDemo, 4),
                at(decks, 5), at(avatar, 6), at(settings, 6)};
    }
    return {at(lan, 1),   at(online, 2), at(storyHome, 3), at(storyDemo, 3),
            at(decks, 4), at(avatar, 5), at(settings, 6)};
}

// The first two share a row in layoutDevSection() and each later one gets a row of its own, so the
// order here decides who sits side by side. The list must not be empty, as the layout measures the
// first button.
std::vector<MainMenuScreen::DevEntry> MainMenuScreen::devEntries() {
    return {
        {"AI vs AI", "/ai-vs-ai", colors::purple.primary(), MaterialIcons::smartToy},
        {"Scenarios", "/scenario-test", colors::teal.primary(), MaterialIcons::science},
        {"Online Bot Test", "/online-bot-test", colors::cyan.primary(), MaterialIcons::cellTower},
        {"World Map Test", "/world-map-test", colors::green.primary(), MaterialIcons::publicGlobe},
        {"Soul Attack Test", "/soul-attack-test", colors::redAccent.primary(), MaterialIcons::favorite},
    };
}

MainMenuScreen::MainMenuScreen(QWidget* parent, Ticker& ticker) : QWidget(parent), m_ticker(ticker) {
    setObjectName("MainMenuScreen");
    // Qt no longer clears the widget before paintEvent(), so paintBackground() has to cover every
    // pixel being repainted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    initializeAnimations();
    initializeExitAnimations();
    buildControls();
    // The entry plays once the menu has had its first frame.
    m_firstFrame = m_ticker.subscribe([this](int64_t) {
        // The subscription ends itself from inside its own call, so the entry is started just
        // once.
        m_firstFrame.cancel();
        m_entryController->forward();
    });
    rebuild();
}

MainMenuScreen::~MainMenuScreen() = default;

void MainMenuScreen::initializeAnimations() {
    m_entryController = new AnimationClock(milliseconds(1400), this, m_ticker);
    m_ambientController = new AnimationClock(milliseconds(4000), this, m_ticker);
    m_backgroundController = new AnimationClock(milliseconds(8000), this, m_ticker);
    connect(m_entryController, &AnimationClock::changed, this, [this] { rebuild(); });
    // The two endless pulses repaint only what they change, and only when it looks different.
    connect(m_ambientController, &AnimationClock::changed, this, [this] { onAmbientFrame(); });
    connect(m_backgroundController, &AnimationClock::changed, this, [this] {
        if (backgroundTop().rgba() != m_paintedBackgroundTop.rgba()) {
            update();
        }
    });
    // Between the steps they show, the pulses take no frames.
    m_ambientController->setLook([](double a) { return std::lround(a * kAmbientSteps); });
    // The look is the colour itself, from the same function the painting uses, so a frame is
    // wanted exactly when the top colour differs.
    m_backgroundController->setLook([](double v) { return static_cast<int64_t>(backgroundTopAt(v).rgba()); });
    m_ambientController->repeat(true);
    m_backgroundController->repeat(true);

    // For each animation the first two numbers are a stretch of the 1400 ms clock and the next two
    // the values at its ends. The logo's fade from 0.0 to 0.3 thus takes 420 ms.
    const AnimationClock& entry = *m_entryController;
    m_logoFade.emplace(entry, 0.0, 0.3, 0.0, 1.0, &CubicEasing::easeOut);
    // easeOutBack overshoots, so the logo grows a little past full size before it settles at 1.0.
    m_logoScale.emplace(entry, 0.0, 0.35, 0.8, 1.0, &CubicEasing::easeOutBack);
    m_titleFade.emplace(entry, 0.15, 0.4, 0.0, 1.0, &CubicEasing::easeOut);
    m_titleSlide.emplace(entry, 0.15, 0.45, 15.0, 0.0, &CubicEasing::easeOutCubic);
    // Slot n rises over 0.25 of the entry, starting 0.05 after slot n - 1.
    auto createButtonAnimation = [&entry](double start, double end) {
        return IntervalAnimation(entry, start, end, 0.0, 1.0, &CubicEasing::easeOutCubic);
    };
    // Slot 1 runs from 0.25 to 0.5 of the clock and slot 6 from 0.5 to 0.75, that is from 700 to
    // 1050 ms. layoutEntries() looks these up as slot - 1, so there must be one for each slot that
    // entries() hands out.
    for (int slot = 1; slot <= 6; ++slot) {
        const double start = 0.25 + 0.05 * (slot - 1);
        m_buttonEntries.push_back(createButtonAnimation(start, start + 0.25));
    }
    // Despite its name this also fades in the footer, the back button, the toggles and their
    // glows, through devGroupOpacity(), whether or not there is a DEV section.
    m_debugSectionEntry.emplace(entry, 0.55, 0.9, 0.0, 1.0, &CubicEasing::easeOut);
}

void MainMenuScreen::initializeExitAnimations() {
    m_exitController = new AnimationClock(milliseconds(800), this, m_ticker);
    connect(m_exitController, &AnimationClock::changed, this, [this] { rebuild(); });
    m_exitDelay = new AnimationClock(milliseconds(kExitNavigationDelayMs), this, m_ticker);
    connect(m_exitDelay, &AnimationClock::completed, this, [this] {
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->pushReplacementNamed("/splash", {}, RouteTransition::cosmicFade);
        }
    });
    const AnimationClock& exit = *m_exitController;
    // On the 800 ms clock the DEV group fades from 0 to 200 ms, the entries from 80 to 400 ms and
    // the header from 160 to 560 ms.
    m_exitDebugFade.emplace(exit, 0.0, 0.25, 1.0, 0.0, &CubicEasing::easeOut);
    m_exitButtonsFade.emplace(exit, 0.1, 0.5, 1.0, 0.0, &CubicEasing::easeOut);
    m_exitUIFade.emplace(exit, 0.2, 0.7, 1.0, 0.0, &CubicEasing::easeInOut);
}

// Makes all the child buttons once; their places, scales and opacities come later from rebuild().
// m_entryButtons is filled in the order of m_entries, and layoutEntries() relies on the same index
// meaning the same entry in both.
void MainMenuScreen::buildControls() {
    const bool demo = AppModeConfig::isDemo();
    m_entries = entries(demo);
    for (const Entry& entry : m_entries) {
        MenuButtonColors look = MenuButtonColors::forAccent(entry.accent);
        if (!entry.route) {
            // The gameplay demo wears the menu's own purple.
            const QRgb pale = colors::deepPurple.shade(200);
            look = {colorAt(colors::deepPurple.primary(), 0.2),
                    colorAt(colors::deepPurple.shade(300), 0.5),
                    QColor::fromRgba(pale),
                    QColor::fromRgba(pale),
                    colorAt(pale, 0.7),
                    colorAt(pale, 0.5)};
        }
        auto* button = new MenuEntryButton(entry.icon, text(entry.titleKey), text(entry.subtitleKey), look, this);
        button->setObjectName(QString::fromStdString(entry.titleKey));
        if (entry.route) {
            // The handler holds its own copy of the route. The button it points to is the sender
            // of the signal, so it exists whenever the handler runs.
            connect(button, &QAbstractButton::clicked, this,
                    [this, route = *entry.route, button] { navigateTo(route, button->title()); });
        } else {
            connect(button, &QAbstractButton::clicked, this, [this] { detach(launchMatch(true), "gameplay demo"); });
        }
        m_entryButtons.push_back(button);
    }

    // Without the debug section neither m_debugGameplay nor any of m_devButtons is created, which
    // is why rebuild() lays them out only behind showsDevSection().
    if (AppModeConfig::showDebugSection()) {
        m_debugGameplay =
            new MenuEntryButton(MaterialIcons::bugReport, text("debug.gameplay"), text("debug.gameplay_subtitle"),
                                MenuButtonColors::forAccent(colors::orange.primary()), this);
        m_debugGameplay->setObjectName("debug.gameplay");
        connect(m_debugGameplay, &QAbstractButton::clicked, this,
                [this] { detach(launchMatch(false), "debug gameplay"); });
        for (const DevEntry& dev : devEntries()) {
            auto* button = new CompactMenuButton(dev.icon, QString::fromUtf8(dev.label), dev.accent, this);
            button->setObjectName(QString::fromUtf8(dev.route));
            // The list from devEntries() is gone after this loop, so the handler keeps its own
            // copies of the route and the label.
            connect(button, &QAbstractButton::clicked, this,
                    [this, route = std::string(dev.route), label = button->label()] { navigateTo(route, label); });
            m_devButtons.push_back(button);
        }
    }

    m_returnButton = new ReturnToStarsButton(this);
    connect(m_returnButton, &QAbstractButton::clicked, this, [this] { navigateToSplash(); });
    m_sfxToggle = new MuteToggleButton(MuteToggleButton::Kind::soundEffects, this);
    m_musicToggle = new MuteToggleButton(MuteToggleButton::Kind::music, this);
    connect(m_sfxToggle, &QAbstractButton::clicked, this, [this] { toggleMute(false); });
    connect(m_musicToggle, &QAbstractButton::clicked, this, [this] { toggleMute(true); });
}

// Only the height counts: 800 px or more gives 1.0, 600 px gives 0.75, and 400 px or less gives
// 0.5.
double MainMenuScreen::layoutScale() const { return std::clamp(height() / 800.0, 0.5, 1.0); }

bool MainMenuScreen::showsBadge() const { return AppModeConfig::isDemo(); }

QString MainMenuScreen::footerText() const {
    QString version = text("app.version");
    if (AppModeConfig::isDemo()) {
        version += QString::fromStdString(AppModeConfig::versionSuffix());
    }
    return version;
}

// Has no entry part, because paintHeader() multiplies it with the separate fades of the logo and
// the title.
double MainMenuScreen::headerOpacity() const { return m_isExiting ? m_exitUIFade->value() : 1.0; }

double MainMenuScreen::entryListOpacity() const { return m_isExiting ? m_exitButtonsFade->value() : 1.0; }

// Here the exit fade takes the place of the entry fade instead of multiplying it. The value is
// shared by the DEV section, the footer, the corner buttons and their glows, so these come and go
// together.
double MainMenuScreen::devGroupOpacity() const {
    return m_isExiting ? m_exitDebugFade->value() : m_debugSectionEntry->value();
}

// Lays the screen out for its size and the animations' values now. The column, top to bottom:
// the header (flex 2), the entries (flex 5), the DEV section (flex 3) or a spacer (flex 1), and
// the footer at its own height; the back button and the toggles sit in the bottom corners.
void MainMenuScreen::rebuild() {
    Layout l;
    l.s = layoutScale();
    const double s = l.s;
    // A window 400 px wide at a scale of 0.75 leaves 400 - 48 = 352 px, and a wide one stops at
    // 450 px. The lower bound keeps a very narrow window from giving a negative width.
    const double contentWidth = std::max(0.0, std::min(kMaxContentWidth, width() - 64.0 * s));
    l.content = QRectF((width() - contentWidth) / 2.0, 12.0 * s, contentWidth, std::max(0.0, height() - 24.0 * s));
    // The footer's font does not scale with the window. paintFooter() has to use the same font, or
    // the text would not fit the height reserved here.
    const double footerHeight = QFontMetricsF(textFont(12, QFont::Normal)).height();
    l.footer = QRectF(l.content.left(), l.content.bottom() - footerHeight, contentWidth, footerHeight);
    const bool dev = showsDevSection();
    const double flexTotal = dev ? 10.0 : 8.0;
    const double available = std::max(0.0, l.content.height() - footerHeight);
    // One share of the height. In a window 800 px high the content is 776 px; with a footer of 16
    // px and a DEV section the unit is 760 / 10 = 76, so the header gets 152, the entries 380 and
    // the DEV section 228.
    const double unit = available / flexTotal;
    double y = l.content.top();
    const QRectF headerShare(l.content.left(), y, contentWidth, 2.0 * unit);
    y += headerShare.height();
    const QRectF listShare(l.content.left(), y, contentWidth, 5.0 * unit);
    y += listShare.height();
    const QRectF devShare(l.content.left(), y, contentWidth, (dev ? 3.0 : 1.0) * unit);

    layoutHeader(l, headerShare);
    layoutEntries(l, listShare);
    if (dev) {
        layoutDevSection(l, devShare);
    }
    layoutCorners(l);
    m_layout = l;
    update();
}

// Measures the emblem, the title and the badge as one block whose x = 0 is the centre line and
// whose y = 0 is its top, then fits that block into the share. Fonts and sizes are kept unzoomed,
// while the rectangles are stored in the widget's coordinates.
void MainMenuScreen::layoutHeader(Layout& l, const QRectF& share) const {
    const double s = l.s;
    l.emblemSize = std::clamp(64.0 * s, 28.0, 64.0);
    l.titleFont = std::clamp(32.0 * s, 16.0, 32.0);
    const QString title = text("app.title").toUpper();
    const QFontMetricsF titleMetrics(textFont(l.titleFont, QFont::Bold, 4.0 * s, kTitleFamily));
    const double natural = titleMetrics.horizontalAdvance(title);
    // A title of 600 px at a font size of 32 in a column of 450 px gets a size of 24. Rounding
    // down matters, since textFont() would otherwise round some results up and make the title too
    // wide again.
    if (natural > share.width() && natural > 0) {
        // Scaled down to fit the column.
        l.titleFont = std::max(1.0, std::floor(l.titleFont * share.width() / natural));
    }
    const QFontMetricsF fitted(textFont(l.titleFont, QFont::Bold, 4.0 * s, kTitleFamily));
    // The letter spacing does not shrink with the font, so even the fitted title can measure wider
    // than the column; the stored width is capped all the same.
    const double titleWidth = std::min(fitted.horizontalAdvance(title), share.width());
    const double titleHeight = fitted.height();
    double height = l.emblemSize + 12.0 * s + titleHeight;
    double badgeWidth = 0.0;
    double badgeHeight = 0.0;
    l.badgeFont = std::clamp(14.0 * s, 10.0, 14.0);
    if (showsBadge()) {
        const QFontMetricsF badge(textFont(l.badgeFont, QFont::Bold, 3.0 * s));
        // The padding is 16 s on the left and right of the text and 4 s above and below it.
        badgeWidth = badge.horizontalAdvance(text("demo.badge")) + 32.0 * s;
        badgeHeight = badge.height() + 8.0 * s;
        height += 6.0 * s + badgeHeight;
    }
    // Scaled down as a whole when it does not fit its share, and centred in it.
    l.headerZoom = height > 0 ? std::min(1.0, share.height() / height) : 1.0;
    // The x is the block's centre, not its left edge. A block 100 high in a share of 152 is not
    // zoomed and starts 26 below the share's top; one of 160 in a share of 120 is zoomed to 0.75
    // and starts right at the top.
    l.headerOrigin = QPointF(share.center().x(), share.top() + (share.height() - height * l.headerZoom) / 2.0);
    const double g = l.emblemSize;
    l.emblem = mapped(l.headerOrigin, l.headerZoom, QRectF(-g / 2.0, 0, g, g));
    const double titleTop = g + 12.0 * s;
    l.title = mapped(l.headerOrigin, l.headerZoom, QRectF(-titleWidth / 2.0, titleTop, titleWidth, titleHeight));
    l.badge = showsBadge()
                  ? mapped(l.headerOrigin, l.headerZoom,
                           QRectF(-badgeWidth / 2.0, titleTop + titleHeight + 6.0 * s, badgeWidth, badgeHeight))
                  : QRectF();
}

void MainMenuScreen::layoutEntries(const Layout& l, const QRectF& share) {
    const double s = l.s;
    // True for windows higher than 480 px, as 480 / 800 = 0.6. layoutDevSection() uses the same
    // limit for the debug button.
    const bool subtitles = s > 0.6;
    const auto count = static_cast<double>(m_entryButtons.size());
    if (count == 0) {
        return;
    }
    // All entries get the height of the tallest one, so they look alike even if their natural
    // heights differ.
    double height = 0.0;
    for (MenuEntryButton* button : m_entryButtons) {
        button->setScale(s, subtitles);
        height = std::max(height, button->naturalHeight());
    }
    // The entries share the list's height evenly, with equal space before, between and after them.
    height = std::min(height, share.height() / count);
    // Seven entries of 44 px in a share of 380 px leave 380 - 308 = 72 px for eight gaps, 9 px
    // each. When the height was cut to fit just above, the gap is 0.
    const double gap = (share.height() - count * height) / (count + 1.0);
    const double listOpacity = entryListOpacity();
    for (size_t i = 0; i < m_entryButtons.size(); ++i) {
        const double v = m_buttonEntries[static_cast<size_t>(m_entries[i].slot - 1)].value();
        const double top = share.top() + gap * static_cast<double>(i + 1) + height * static_cast<double>(i);
        // At v = 0 the button sits 20 s below its place and is fully transparent; both differences
        // vanish as v reaches 1. The design size equals the widget's size here, so entries are
        // never zoomed.
        const QRectF place(share.left(), top + (1.0 - v) * 20.0 * s, share.width(), height);
        m_entryButtons[i]->setDesignGeometry(place, place.size());
        m_entryButtons[i]->setOpacity(v * listOpacity);
    }
}

void MainMenuScreen::layoutDevSection(Layout& l, const QRectF& share) {
    const double s = l.s;
    const double w = kDevDesignWidth;
    l.devHeadingHeight = QFontMetricsF(textFont(std::clamp(12.0 * s, 9.0, 12.0), QFont::Normal, 2.0)).height();
    m_debugGameplay->setScale(s, s > 0.6);
    for (CompactMenuButton* button : m_devButtons) {
        button->setScale(s);
    }
    const double gameplayHeight = m_debugGameplay->naturalHeight();
    // The first compact button is measured for all of them, since they share one scale and must
    // line up in rows.
    const double compactHeight = m_devButtons.front()->naturalHeight();
    // The design: heading, the debug gameplay button, then the compact buttons (two in the first row).
    std::vector<QRectF> design;
    double y = l.devHeadingHeight + 6.0 * s;
    const QRectF gameplay(0, y, w, gameplayHeight);
    y += gameplayHeight + 4.0 * s;
    // At a scale of 1 the half buttons are (450 - 6) / 2 = 222 wide, with a gap of 6 between them.
    const double half = (w - 6.0 * s) / 2.0;
    design.emplace_back(0, y, half, compactHeight);
    design.emplace_back(w - half, y, half, compactHeight);
    // y moves on before each row is added, so after the loop it is the top of the last row, and
    // adding one height gives the total.
    for (size_t i = 2; i < m_devButtons.size(); ++i) {
        y += compactHeight + 4.0 * s;
        design.emplace_back(0, y, w, compactHeight);
    }
    const double total = y + compactHeight;
    // Laid out 450 px wide and scaled down as a whole when its share is too small.
    l.devZoom = std::min({1.0, share.height() / total, share.width() / w});
    const double v = m_debugSectionEntry->value();
    const double rise = (1.0 - v) * 15.0 * s;
    // Unlike the header's origin this is the top left corner of the zoomed design. The rise is
    // added here, outside the zoom, so the heading and the buttons move up together.
    l.devOrigin = QPointF(share.center().x() - w * l.devZoom / 2.0,
                          share.top() + (share.height() - total * l.devZoom) / 2.0 + rise);
    const double opacity = devGroupOpacity();
    // The button gets its zoomed place but its unzoomed design size, and scales its drawing by the
    // difference: at a zoom of 0.8 the widget is 360 px wide and still drawn as 450.
    m_debugGameplay->setDesignGeometry(mapped(l.devOrigin, l.devZoom, gameplay), gameplay.size());
    m_debugGameplay->setOpacity(opacity);
    for (size_t i = 0; i < m_devButtons.size(); ++i) {
        m_devButtons[i]->setDesignGeometry(mapped(l.devOrigin, l.devZoom, design[i]), design[i].size());
        m_devButtons[i]->setOpacity(opacity);
    }
}

// Called both from rebuild() and from each step of the ambient pulse, so it has to stay cheap and
// must not call rebuild(). The margins and sizes here are plain pixels and ignore the layout
// scale.
void MainMenuScreen::layoutCorners(const Layout&) {
    const double opacity = devGroupOpacity();
    const double a = shownAmbient();
    const QSize pill = m_returnButton->sizeHint();
    m_returnButton->setDesignGeometry(QRectF(QPointF(16, height() - 16 - pill.height()), QSizeF(pill)), QSizeF(pill));
    m_returnButton->setOpacity(opacity);
    m_returnButton->setAmbient(a);
    const int d = MuteToggleButton::kDiameter;
    const double top = height() - 16.0 - d;
    // In a window 1000 px wide the music toggle starts at 944, and the effects toggle, 8 px to its
    // left, at 896.
    const double musicLeft = width() - 16.0 - d;
    m_musicToggle->setDesignGeometry(QRectF(musicLeft, top, d, d), QSizeF(d, d));
    m_sfxToggle->setDesignGeometry(QRectF(musicLeft - 8.0 - d, top, d, d), QSizeF(d, d));
    const SoundManager& sound = SoundManager::instance();
    // The mute states are read afresh from the sound manager each time; the menu keeps no copy, so
    // a rebuild is all that is needed after a change.
    m_sfxToggle->setState(sound.isSfxMuted(), a);
    m_musicToggle->setState(sound.isMusicMuted(), a);
    for (MuteToggleButton* toggle : {m_sfxToggle, m_musicToggle}) {
        toggle->setOpacity(opacity);
    }
}

void MainMenuScreen::navigateTo(const std::string& route, const QString& label) {
    // Once the menu is on its way out, it opens nothing else.
    if (m_isExiting) {
        return;
    }
    managementLog("info", "Navigating to: " + label.toStdString());
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->pushNamed(route);
    }
}

// Both kinds of match end up on the same route; the flag picks the dialog and the log texts. The
// coroutine may outlive the menu, which can be destroyed while the dialog is open, so self is made
// before the wait and checked before any member is used after it.
QCoro::Task<void> MainMenuScreen::launchMatch(bool demo) {
    QPointer<MainMenuScreen> self(this);
    if (m_isExiting) {
        co_return;
    }
    managementLog("info", demo ? "Opening gameplay demo dialog" : "Opening debug game mode dialog");
    const std::optional<GameModeSelection> selection = co_await GameModeDialog::show(this, demo);
    // An empty selection means no mode was chosen, and the menu stays as it is.
    if (!self || !selection) {
        co_return;
    }
    managementLog("info", std::string(demo ? "Starting gameplay demo with: " : "Starting debug game with: ") +
                              selection->toString());
    if (Navigator* navigator = Navigator::of(this)) {
        // The selection travels as a std::any, so the receiving page has to ask for exactly a
        // GameModeSelection.
        navigator->pushNamed("/debug-gameplay", std::any(*selection));
    }
}

void MainMenuScreen::navigateToSplash() {
    if (m_isExiting) {
        return;
    }
    // Set before rebuild(), which picks the exit fades by this flag, and before the clocks start,
    // so a second click cannot start the exit again.
    m_isExiting = true;
    m_returnButton->setEnabled(false);
    rebuild();
    managementLog("info", "Returning to splash screen");
    m_exitController->forward();
    // Both clocks start together. The delay opens the splash after 400 ms, while the exit clock
    // goes on fading what is left of the menu.
    m_exitDelay->forward();
}

void MainMenuScreen::toggleMute(bool music) {
    QPointer<MainMenuScreen> self(this);
    // The lambda captures nothing and takes its values as parameters. A coroutine copies its
    // parameters into its own frame, whereas captures stay in the lambda object, which is gone
    // once this statement ends and would be read after the first wait.
    detach(
        [](QPointer<MainMenuScreen> menu, bool music) -> QCoro::Task<void> {
            if (music) {
                co_await SoundManager::instance().toggleMusicMute();
            } else {
                co_await SoundManager::instance().toggleSfxMute();
            }
            // The menu may have been destroyed while the toggle was under way; the mute state has
            // changed even so.
            if (menu) {
                menu->rebuild();
            }
        }(self, music),
        "mute toggle");
}

void MainMenuScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuild();
}

void MainMenuScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The endless pulses go on from where they stood when the menu was covered.
    for (AnimationClock* pulse : {m_ambientController, m_backgroundController}) {
        // The constructor has already started both pulses, so on the first show there may be
        // nothing to restart.
        if (!pulse->isAnimating()) {
            pulse->repeat(true);
        }
    }
    // Picks up what may have changed while the menu was covered, such as the mute states.
    rebuild();
}

// The entry and exit clocks are left running, so an exit that has begun still reaches its page
// change when the menu gets covered.
void MainMenuScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Under another page nothing of the menu shows: its pulses take no frames there.
    m_ambientController->stop();
    m_backgroundController->stop();
}

void MainMenuScreen::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The second argument is true when the region to repaint covers the whole widget, as
    // subtracting it from the widget's rectangle then leaves nothing.
    paintBackground(painter, (QRegion(rect()) - event->region()).isEmpty());
    paintHeader(painter);
    if (showsDevSection()) {
        paintDevHeading(painter);
    }
    paintFooter(painter);
    // Child widgets are painted after their parent, so these glows end up beneath the buttons they
    // surround.
    paintCornerGlows(painter);
}

// The colour moves at most 30 % of the way from shade 900 to shade 800. Being static, it can be
// called by the clock's look function, which captures no menu.
QColor MainMenuScreen::backgroundTopAt(double pulse) {
    return mixColors(colors::deepPurple.shade(900), colors::deepPurple.shade(800), 0.3 * pulse);
}

QColor MainMenuScreen::backgroundTop() const { return backgroundTopAt(m_backgroundController->value()); }

// With 20 steps, for example, 0.33 would become 7 / 20 = 0.35. Equal steps give exactly equal
// numbers, which is what lets onAmbientFrame() compare them with ==.
double MainMenuScreen::shownAmbient() const {
    // The glow changes in steps too small to see between them.
    return std::round(m_ambientController->value() * kAmbientSteps) / kAmbientSteps;
}

// Must cover all that changes with the ambient value, since a glow reaching outside it would leave
// pixels of an older step behind. With the scale and the zoom at 1, the emblem's part reaches 130
// px beyond the emblem on each side. Change it together with the glow sizes in paintHeader() and
// paintCornerGlows().
QRegion MainMenuScreen::ambientRegion() const {
    const Layout& l = m_layout;
    // The emblem's two glows reach (20 + 20) s beyond it, blurred over up to 60 s more.
    const double reach = (40.0 + 3.0 * 30.0) * l.s * l.headerZoom;
    QRegion region(l.emblem.adjusted(-reach, -reach, reach, reach).toAlignedRect());
    // The corner glows: three sigmas of a blur of at most 18 px beyond the buttons themselves.
    const int margin = 3 * 9 + 4;
    // The casts give the three pointers one common type, which a braced list in a range loop
    // needs.
    for (const QWidget* corner : {static_cast<const QWidget*>(m_returnButton), static_cast<const QWidget*>(m_sfxToggle),
                                  static_cast<const QWidget*>(m_musicToggle)}) {
        region += corner->geometry().adjusted(-margin, -margin, margin, margin);
    }
    return region;
}

void MainMenuScreen::onAmbientFrame() {
    const double shown = shownAmbient();
    if (shown == m_paintedAmbient) {
        return;
    }
    m_paintedAmbient = shown;
    // Hands the new value to the buttons, which draw their own pulse, while the update below
    // repaints the glows the screen draws around them.
    layoutCorners(m_layout);
    update(ambientRegion());
}

void MainMenuScreen::paintBackground(QPainter& painter, bool whole) {
    // A repaint of some parts (a pulse step) draws the background as the rest of the window shows
    // it; its own slow pulse repaints the whole window once it looks different.
    if (whole || !m_paintedBackgroundTop.isValid()) {
        m_paintedBackgroundTop = backgroundTop();
    }
    // The gradient spans the full height even when a small part is repainted, so that the part
    // matches the rows around it.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.0, m_paintedBackgroundTop);
    gradient.setColorAt(1.0, QColor::fromRgba(colors::black));
    paintMenuInBands(painter, rect(), kMenuBandRows, [&] { painter.fillRect(rect(), gradient); });
}

void MainMenuScreen::paintHeader(QPainter& painter) {
    const Layout& l = m_layout;
    const double s = l.s;
    const double opacity = headerOpacity();
    if (opacity <= 0.0) {
        return;
    }
    painter.save();
    painter.translate(l.headerOrigin);
    painter.scale(l.headerZoom, l.headerZoom);
    const double g = l.emblemSize;

    // The emblem: sparkles in two pulsing glows.
    const double a = shownAmbient();
    // Runs from 0.3 to 0.7, so the outer glow's alpha goes from 0.09 to 0.21 and the inner one's
    // from 0.15 to 0.35.
    const double k = 0.4 * a + 0.3;
    painter.save();
    // setOpacity() replaces the painter's opacity and does not multiply it, so the header's own
    // opacity has to be included each time.
    painter.setOpacity(opacity * m_logoFade->value());
    // With the origin at the emblem's centre, the logo's scale grows it in place instead of away
    // from its top edge.
    painter.translate(0, g / 2.0);
    painter.scale(m_logoScale->value(), m_logoScale->value());
    // With an emblem of 64 at a scale of 1, the outer radius goes from 42 to 52 and the inner one
    // from 34 to 37 as the pulse rises.
    const BlurredRing glows[] = {
        {g / 2.0 + (10.0 * a + 10.0) * s, sigmaForBlurRadius((20.0 * a + 40.0) * s),
         colorAt(colors::deepPurple.shade(300), 0.3 * k)},
        {g / 2.0 + (3.0 * a + 2.0) * s, sigmaForBlurRadius((10.0 * a + 20.0) * s),
         colorAt(colors::deepPurple.shade(200), 0.5 * k)},
    };
    fillGlowRings(painter, m_glowLayer, QPointF(0, 0), glows);
    MaterialIcons::paint(painter, MaterialIcons::autoAwesome, QRectF(-g / 2.0, -g / 2.0, g, g), g,
                         mixColors(colors::deepPurple.shade(300), colors::deepPurple.shade(100), a / 2.0));
    painter.restore();

    // The title block, which fades in while it settles from below.
    painter.save();
    painter.setOpacity(opacity * m_titleFade->value());
    painter.translate(0, m_titleSlide->value());
    // Undoes mapped(), since the painter already carries the header's origin and zoom and would
    // otherwise apply them twice.
    const QRectF title((l.title.topLeft() - l.headerOrigin) / l.headerZoom, l.title.size() / l.headerZoom);
    painter.setFont(textFont(l.titleFont, QFont::Bold, 4.0 * s, kTitleFamily));
    painter.setPen(QColor::fromRgba(colors::deepPurple.shade(200)));
    // drawText() clips to its rectangle. Widening it equally on both sides keeps the centre and
    // leaves room for a title wider than its capped width.
    painter.drawText(title.adjusted(-title.width(), 0, title.width(), 0), Qt::AlignCenter, text("app.title").toUpper());
    if (showsBadge()) {
        const QRectF badge((l.badge.topLeft() - l.headerOrigin) / l.headerZoom, l.badge.size() / l.headerZoom);
        painter.setPen(QPen(colorAt(colors::deepPurple.shade(300), 0.5), 1.0));
        painter.setBrush(colorAt(colors::deepPurple.shade(700), 0.6));
        // A pen is centred on the outline it follows, so an inset of half its width keeps the
        // border inside the badge.
        const QRectF rim = badge.adjusted(0.5, 0.5, -0.5, -0.5);
        // A radius above half the height would not fit: a badge 20 high has a rim of 19 and gets
        // 9.5, which makes its ends round.
        const double r = std::min(12.0, rim.height() / 2.0);
        paintMenuInBands(painter, badge, kMenuShapeBandRows, [&] { painter.drawRoundedRect(rim, r, r); });
        painter.setFont(textFont(l.badgeFont, QFont::Bold, 3.0 * s));
        painter.setPen(QColor::fromRgba(colors::deepPurple.shade(200)));
        // Letter spacing follows the last letter too: shift by half of it to centre the ink.
        painter.drawText(badge.translated(1.5 * s, 0), Qt::AlignCenter, text("demo.badge"));
    }
    painter.restore();
    painter.restore();
}

void MainMenuScreen::paintDevHeading(QPainter& painter) {
    const Layout& l = m_layout;
    const double opacity = devGroupOpacity();
    if (opacity <= 0.0) {
        return;
    }
    const double s = l.s;
    painter.save();
    painter.setOpacity(opacity);
    painter.translate(l.devOrigin);
    painter.scale(l.devZoom, l.devZoom);
    QFont font = textFont(std::clamp(12.0 * s, 9.0, 12.0), QFont::Normal, 2.0);
    // The heading holds an emoji, so the emoji font is named as the second family for glyphs the
    // first one lacks.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Color Emoji")});
    const QString heading = QString::fromUtf8(kDevHeading);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(heading);
    const double mid = l.devHeadingHeight / 2.0;
    // Where the two lines stop, 16 s short of the text. A text 60 wide at a scale of 1 gives 179
    // and 271, so the lines run from 0 to 179 and from 271 to 450.
    const double left = kDevDesignWidth / 2.0 - textWidth / 2.0 - 16.0 * s;
    const double right = kDevDesignWidth / 2.0 + textWidth / 2.0 + 16.0 * s;
    painter.setPen(QPen(QColor::fromRgba(colors::orange.shade(800)), 1.0));
    painter.drawLine(QPointF(0, mid), QPointF(std::max(0.0, left), mid));
    painter.drawLine(QPointF(std::min(kDevDesignWidth, right), mid), QPointF(kDevDesignWidth, mid));
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(colors::orange.shade(400)));
    // Two units more than the measured width keep the text from being clipped by rounding.
    painter.drawText(QRectF(left + 16.0 * s, 0, textWidth + 2.0, l.devHeadingHeight), Qt::AlignCenter, heading);
    painter.restore();
}

void MainMenuScreen::paintFooter(QPainter& painter) {
    const double opacity = devGroupOpacity();
    if (opacity <= 0.0) {
        return;
    }
    painter.save();
    painter.setOpacity(opacity);
    painter.setFont(textFont(12, QFont::Normal));
    painter.setPen(QColor::fromRgba(colors::grey.shade(600)));
    // The rectangle is stretched from the column to the window's full width, so a long version
    // text is not cut at the column's edges.
    painter.drawText(m_layout.footer.adjusted(-m_layout.footer.left(), 0, width() - m_layout.footer.right(), 0),
                     Qt::AlignCenter, footerText());
    painter.restore();
}

void MainMenuScreen::paintCornerGlows(QPainter& painter) {
    const double opacity = devGroupOpacity();
    if (opacity <= 0.0) {
        return;
    }
    const double a = shownAmbient();
    const double sigma = sigmaForBlurRadius(6.0 * a + 12.0);
    // The group's opacity goes in through the colour, and the painter's own opacity stays
    // untouched in this method.
    const QColor glow = pulseGlowColor(a, opacity);
    // The pill's glow: its shape grown by the spread of one pixel, blurred.
    const QRectF pill = QRectF(m_returnButton->geometry()).adjusted(-1, -1, 1, 1);
    const double margin = 3.0 * sigma + 2.0;
    // Each step of the pulse blurs the pill once: its pictures are kept while the pill, the
    // group's opacity and the painter's transform stay, one a step of the pulse at most.
    const QTransform transform = painter.combinedTransform();
    // While the group fades, the opacity differs from frame to frame and the pictures are dropped
    // each time. Once it settles, each step is blurred when first needed and then reused.
    if (pill != m_pillGlowsPill || opacity != m_pillGlowsOpacity || transform != m_pillGlowsTransform) {
        m_pillGlows.clear();
        m_pillGlowsPill = pill;
        m_pillGlowsOpacity = opacity;
        m_pillGlowsTransform = transform;
    }
    // The value is already a multiple of a step, so this gives back the step's whole number, a
    // firmer key than the fraction.
    const auto step = static_cast<int>(std::lround(a * kAmbientSteps));
    auto kept = m_pillGlows.find(step);
    if (kept == m_pillGlows.end()) {
        kept = m_pillGlows
                   .emplace(step, blurredPicture(painter, sigma, pill.adjusted(-margin, -margin, margin, margin),
                                                 [&](QPainter& p) {
                                                     p.setRenderHint(QPainter::Antialiasing);
                                                     p.setPen(Qt::NoPen);
                                                     p.setBrush(glow);
                                                     // The corner radius grows by the same pixel as the
                                                     // shape, to 21, so the glow keeps an even distance
                                                     // around the corners, and is held to half the
                                                     // height.
                                                     const double r = std::min(ReturnToStarsButton::kRadius + 1.0,
                                                                               pill.height() / 2.0);
                                                     p.drawRoundedRect(pill, r, r);
                                                 }))
                   .first;
    }
    const BlurredPicture& picture = kept->second;
    // The layer's size times the factor is the area the picture takes up on the screen, which is
    // what has to be split into bands.
    paintMenuInBands(painter, QRect(picture.topLeft, picture.layer.size() * picture.factor), kMenuBandRows,
                     [&] { drawBlurredPicture(painter, picture); });
    for (MuteToggleButton* toggle : {m_sfxToggle, m_musicToggle}) {
        // A muted toggle has no glow. An unmuted one of 40 px gets a ring of radius 20 + 1 = 21.
        if (!toggle->isMutedShown()) {
            const QRectF circle(toggle->geometry());
            const BlurredRing ring{circle.width() / 2.0 + 1.0, sigma, glow};
            // The emblem's layer can be shared here, because each call has copied its glow to the
            // painter before it returns.
            fillGlowRings(painter, m_glowLayer, circle.center(), std::span(&ring, 1));
        }
    }
}

} // namespace zd
