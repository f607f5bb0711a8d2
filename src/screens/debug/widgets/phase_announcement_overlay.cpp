/*
 * Turns a game phase into the words and colours of a banner, renders it once to an image and draws
 * that image at the scale and opacity of a running clock. The constructor settles the texts and
 * starts the clock, each change of the clock asks for a repaint, and the first visible paint
 * builds the image. The clock's end and the destructor both go through _completeAnnouncement.
 * bannerSize and _buildBanner add up the same row heights separately, so a change to one layout
 * needs the same change in the other.
 */
#include "screens/debug/widgets/phase_announcement_overlay.h"

#include "animation/animation_config.h"
#include "screens/debug/widgets/banner_painting.h"
#include "utils/tween_sequence.h"
#include "widgets/animation_clock.h"
#include "widgets/material_colors.h"
#include "widgets/ticker.h"

#include <QPainter>

#include <algorithm>

#include <chrono>

namespace zd {

namespace {

// The weights add up to 100: the banner is fully visible from 0.2 to 0.8 of the time.
const TweenSequence& fadeSequence() {
    static const TweenSequence sequence({{20, 0.0, 1.0}, {60, 1.0, 1.0}, {20, 1.0, 0.0}});
    return sequence;
}

// Grows past full size to 1.1, settles at 1.0 by 0.25 and shrinks again from 0.9. Each step begins
// at the value where the one before ended, so the banner does not jump.
const TweenSequence& scaleSequence() {
    static const TweenSequence sequence({{15, 0.8, 1.1}, {10, 1.1, 1.0}, {65, 1.0, 1.0}, {10, 1.0, 0.9}});
    return sequence;
}

constexpr double kIconSize = 64;
constexpr double kLargeLine = 36;
constexpr double kSmallLine = 18;
constexpr double kSideRow = 22;
constexpr double kPaddingX = 48;
constexpr double kPaddingY = 28;
constexpr double kRadius = 20;

} // namespace

// Each phase gets its own case, because the three colours have no initial value and are set
// through row alone. The name is used for the main phase and ignored for the others.
PhaseDisplayInfo getPhaseInfo(GamePhase phase, const std::optional<std::string>& playerName,
                              std::optional<Player> player, std::optional<bool> isSunPhase) {
    PhaseDisplayInfo info;
    const auto row = [&](const char* title, const char* subtitle, std::string_view icon, QRgb main, QRgb deep,
                         QRgb accent) {
        info.title = title;
        // A null subtitle leaves the optional empty; building a std::string from null would be
        // undefined.
        if (subtitle) {
            info.subtitle = std::string(subtitle);
        }
        // The info keeps a view and not a copy, so the icon name must outlive it, as the literals
        // below do.
        info.icon = icon;
        info.main = main;
        info.deep = deep;
        info.accent = accent;
    };
    switch (phase) {
    case GamePhase::mulligan:
        row("MULLIGAN PHASE", "Review hand before placement (1⚡ to redraw)", "refresh", 0xFF7B1FA2, 0xFF311B92,
            0xFFBA68C8);
        break;
    case GamePhase::setup:
        row("SETUP", "Place your King and Castle", "build", 0xFF0097A7, 0xFF006064, 0xFF4DD0E1);
        break;
    case GamePhase::standbyPhase:
        row("STANDBY PHASE", "Prepare for battle", "hourglass_empty", 0xFF7B1FA2, 0xFF4A148C, 0xFFBA68C8);
        break;
    case GamePhase::drawPhase:
        row("DRAW PHASE", "Draw a card", "style", 0xFF1976D2, 0xFF0D47A1, 0xFF64B5F6);
        break;
    case GamePhase::mainPhase:
        row("MAIN PHASE", "Play cards from hand", "sports_martial_arts", 0xFF388E3C, 0xFF1B5E20, 0xFF81C784);
        break;
    case GamePhase::preCombatPhase:
        row("PRE-COMBAT", "Quick spells & traps", "shield", 0xFFF57C00, 0xFFE65100, 0xFFFFB74D);
        break;
    case GamePhase::battlePhase:
        row("BATTLE PHASE", "Units act in speed order", "gps_fixed", 0xFFD32F2F, 0xFFB71C1C, 0xFFE57373);
        break;
    case GamePhase::postCombatPhase:
        row("POST-COMBAT", "Triggered effects resolve", "healing", 0xFF00796B, 0xFF004D40, 0xFF4DB6AC);
        break;
    case GamePhase::endPhase:
        row("END PHASE", "Turn concludes", "nightlight_round", 0xFFF57C00, 0xFFE65100, 0xFFFFB74D);
        break;
    case GamePhase::gameOver:
        row("GAME OVER", nullptr, "emoji_events", 0xFFFFA000, 0xFFFF6F00, 0xFFFFD54F);
        break;
    }
    // The name "Red" with player1 gives "Red's Turn" and "P1". A missing player compares unequal
    // to player1 and so gives "P2"; a missing sun flag counts as sun for the icon.
    if (phase == GamePhase::mainPhase && playerName) {
        info.subtitle = *playerName + "'s Turn";
        info.sideTag = player == Player::player1 ? "P1" : "P2";
        info.sideIcon = isSunPhase.value_or(true) ? std::string_view("wb_sunny") : std::string_view("nightlight_round");
        info.isSunPhase = isSunPhase;
    }
    return info;
}

double PhaseAnnouncementOverlay::fadeAt(double t) { return fadeSequence().valueAt(t); }

double PhaseAnnouncementOverlay::scaleAt(double t) { return scaleSequence().valueAt(t); }

PhaseAnnouncementOverlay::PhaseAnnouncementOverlay(GamePhase phase, std::optional<std::string> playerName,
                                                   std::optional<Player> player, std::optional<bool> isSunPhase,
                                                   std::function<void()> onComplete, QWidget* parent)
    : PhaseAnnouncementOverlay(phase, std::move(playerName), player, isSunPhase, std::move(onComplete),
                               Ticker::instance(), parent) {}

PhaseAnnouncementOverlay::PhaseAnnouncementOverlay(GamePhase phase, std::optional<std::string> playerName,
                                                   std::optional<Player> player, std::optional<bool> isSunPhase,
                                                   std::function<void()> onComplete, Ticker& ticker, QWidget* parent)
    : QWidget(parent), m_completion(std::move(onComplete)) {
    setObjectName("phaseAnnouncement");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // A name goes only with the main phase.
    const std::optional<std::string> name = phase == GamePhase::mainPhase ? playerName : std::nullopt;
    // bannerSize and _buildBanner read the subtitle without a test when this is true. That holds
    // because getPhaseInfo sets a subtitle whenever it gets a name.
    m_named = name.has_value();
    m_info = getPhaseInfo(phase, name, player, isSunPhase);
    // At least 1 ms, so a setting of zero still gives the clock a positive length.
    m_durationMs = std::max<int64_t>(1, AnimationConfig::instance().phaseAnnouncementDuration());
    m_controller = std::make_unique<AnimationClock>(std::chrono::milliseconds(m_durationMs), nullptr, ticker);
    // Both areas are needed: when the banner shrinks, the new one alone would leave the old edge
    // on screen.
    connect(m_controller.get(), &AnimationClock::changed, this,
            [this] { update(m_paintedArea.united(_bannerArea())); });
    connect(m_controller.get(), &AnimationClock::completed, this, [this] { _completeAnnouncement(); });
    // Started last, once both signals are connected and the texts are in place.
    m_controller->forward();
}

// The callback runs while the overlay's members still exist. The clock then goes explicitly,
// before m_paintedArea, which its change handler reads and which would otherwise be destroyed
// first.
PhaseAnnouncementOverlay::~PhaseAnnouncementOverlay() {
    _completeAnnouncement();
    m_controller.reset();
}

double PhaseAnnouncementOverlay::progress() const { return m_controller->value(); }

void PhaseAnnouncementOverlay::_completeAnnouncement() {
    // The controller's own time-out ends its wait: a failing listener changes nothing here.
    m_completion.fire();
}

// The size at scale 1. Without a subtitle the height is 64 + 8 + 45 + 2 * 28 = 173; a small line
// adds 6 + 23.4 and the side row adds 30. The width stays at 320 until the widest line passes 224.
QSizeF PhaseAnnouncementOverlay::bannerSize() const {
    // With a name the two lines swap places: the subtitle is measured in the large font and the
    // title in the small one.
    const std::string& large = m_named ? *m_info.subtitle : m_info.title;
    const std::optional<std::string> small = m_named ? std::optional<std::string>(m_info.title) : m_info.subtitle;
    double width = textWidth(large, kLargeLine, true);
    double height = kIconSize + 8 + kLargeLine * 1.25;
    if (small) {
        width = std::max(width, textWidth(*small, kSmallLine, false));
        height += 6 + kSmallLine * 1.3;
    }
    if (m_info.sideTag) {
        height += kSideRow + 8;
    }
    return {std::max(320.0, width + 2 * kPaddingX), height + 2 * kPaddingY};
}

// Scales about the overlay's centre: a banner 320 wide at 1.1 is 352 wide, and in an overlay of
// 800 it starts at 400 - 176 = 224.
QRectF PhaseAnnouncementOverlay::bannerRect() const {
    const QSizeF size = bannerSize() * scale();
    return QRectF(QPointF(width() / 2.0 - size.width() / 2, height() / 2.0 - size.height() / 2), size);
}

QRect PhaseAnnouncementOverlay::_bannerArea() const {
    // United with the last painted area, the empty rectangle leaves just that area, so the final
    // step still wipes the banner away.
    if (opacity() <= 0) {
        return {};
    }
    return bannerImageBounds(bannerImageSize(bannerSize(), glowMargin(), devicePixelRatioF()),
                             QPointF(width() / 2.0, height() / 2.0), scale());
}

void PhaseAnnouncementOverlay::paintEvent(QPaintEvent*) {
    // Stored before the early return, so an invisible frame records that nothing is left to wipe.
    m_paintedArea = _bannerArea();
    const double alpha = std::clamp(opacity(), 0.0, 1.0);
    if (alpha <= 0) {
        return;
    }
    // One image serves the whole announcement, since the texts are fixed at construction and scale
    // and opacity are applied when it is drawn. It is rendered at the device pixel ratio of this
    // first visible paint.
    if (m_image.isNull()) {
        m_image = renderBannerImage(bannerSize(), glowMargin(), devicePixelRatioF(),
                                    [this](QPainter& painter) { _buildBanner(painter); });
    }
    QPainter painter(this);
    drawBannerImage(painter, m_image, QPointF(width() / 2.0, height() / 2.0), scale(), alpha);
}

void PhaseAnnouncementOverlay::_buildBanner(QPainter& painter) const {
    const QSizeF size = bannerSize();
    const QRectF box(QPointF(0, 0), size);
    paintGlowingBox(painter, box, kRadius, QColor::fromRgba(m_info.main), QColor::fromRgba(m_info.deep),
                    QColor::fromRgba(m_info.accent), QColor::fromRgba(m_info.main));

    const double middle = size.width() / 2;
    double y = kPaddingY;
    // Icon, a gap of 6 and tag are centred as one row: a tag 20 wide makes a row of 48. The step
    // down of 30 matches what bannerSize adds for the row.
    if (m_info.sideTag && m_info.sideIcon) {
        const QColor side = QColor::fromRgba(m_info.isSunPhase.value_or(true) ? MaterialColors::amber.shade(300)
                                                                              : MaterialColors::blue.shade(300));
        const double tagSize = kSideRow * 0.8;
        const double tagWidth = textWidth(*m_info.sideTag, tagSize, true);
        const double rowWidth = kSideRow + 6 + tagWidth;
        const double x = middle - rowWidth / 2;
        paintIcon(painter, *m_info.sideIcon, QRectF(x, y, kSideRow, kSideRow), kSideRow, side);
        paintText(painter, QRectF(x + kSideRow + 6, y, tagWidth + 4, kSideRow), QString::fromStdString(*m_info.sideTag),
                  tagSize, true, side, Qt::AlignLeft | Qt::AlignVCenter);
        y += kSideRow + 8;
    }
    paintIcon(painter, m_info.icon, QRectF(middle - kIconSize / 2, y, kIconSize, kIconSize), kIconSize, Qt::white);
    y += kIconSize + 8;
    // Without a side row y is 28 + 64 + 8 = 100 here: the large line ends at 145, the small one
    // runs from 151 to 174.4, and the lower padding of 28 completes the 202.4 of bannerSize.
    const QRectF large(0, y, size.width(), kLargeLine * 1.25);
    const QRectF small(0, y + kLargeLine * 1.25 + 6, size.width(), kSmallLine * 1.3);
    const QColor soft(255, 255, 255, 225);
    if (m_named) {
        // The player's turn is the news; the phase's name stands small below it.
        paintText(painter, large, QString::fromStdString(*m_info.subtitle), kLargeLine, true, Qt::white,
                  Qt::AlignCenter, QColor::fromRgba(m_info.accent));
        paintText(painter, small, QString::fromStdString(m_info.title), kSmallLine, false, soft, Qt::AlignCenter);
    } else {
        paintText(painter, large, QString::fromStdString(m_info.title), kLargeLine, true, Qt::white, Qt::AlignCenter,
                  QColor(0, 0, 0, 140));
        if (m_info.subtitle) {
            paintText(painter, small, QString::fromStdString(*m_info.subtitle), kSmallLine, false, soft,
                      Qt::AlignCenter);
        }
    }
}

} // namespace zd
