/*
 * Shows a timed banner telling who drew how many cards, and hooks it into the board. The
 * constructor settles the theme, timing and message from the draw info and starts the clock; each
 * change repaints, with opacity and scale taken from the progress. The banner is rendered into an
 * image at the first visible paint and from then on only placed, scaled and faded. The callback is
 * fired at the clock's end or on destruction, and installCardDrawNotifications ties it to the
 * controller's completer.
 */
#include "screens/debug/widgets/card_draw_notification_overlay.h"

#include "game/unified/unified_game_controller.h"
#include "platform/async.h"
#include "screens/debug/widgets/banner_painting.h"
#include "screens/debug/widgets/game_board_widget.h"
#include "utils/tween_sequence.h"
#include "widgets/animation_clock.h"
#include "widgets/shadow_paint.h"
#include "widgets/ticker.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zd {

namespace {

// bannerSize adds these up and _buildBanner takes the width apart with them again, so both must
// use the same ones.
constexpr double kDrawRadius = 12;
constexpr double kDrawNoticePadX = 24;
constexpr double kDrawNoticePadY = 14;
constexpr double kDrawNoticeIcon = 28;
constexpr double kDrawNoticeGap = 12;
constexpr double kDrawNoticeColumnMax = 380;
constexpr double kDrawNameSize = 15;
constexpr double kDrawNoticeMessageSize = 13;
constexpr double kDrawNoticeBadgeSize = 14;
constexpr double kDrawNoticeBadgePadX = 10;
constexpr double kDrawNoticeBadgePadY = 4;

QColor withAlpha(QRgb rgb, double alpha) {
    // The given alpha replaces the one held in the colour's top byte.
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// A whole percentage, halves rounded up.
int percentOf(int64_t part, int64_t total) {
    // The total must not be zero; drawNotificationTiming sees to that with fades of at least 1 ms
    // each. 250 of 2000 is 12.5 and gives 13.
    return static_cast<int>(std::floor(static_cast<double>(part) / static_cast<double>(total) * 100.0 + 0.5));
}

// A quick pop to 1.05, a settling to 1.0, a rest and a slight shrink. The shares are fixed and do
// not follow the configured fade times: of 2000 ms they take 300, 200, 1200 and 300 ms.
const TweenSequence& drawScaleSequence() {
    static const TweenSequence sequence({{15, 0.85, 1.05}, {10, 1.05, 1.0}, {60, 1.0, 1.0}, {15, 1.0, 0.95}});
    return sequence;
}

QFont drawNameFont() {
    QFont font = bannerFont(kDrawNameSize, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

} // namespace

// Looks for a word anywhere in the id, minding case. Gold is tested first, so an id holding both
// words gets the gold theme; an id with neither, an empty one included, gets the blue one.
DrawNotificationTheme drawNotificationTheme(std::string_view effectId) {
    if (effectId.find("gold") != std::string_view::npos) {
        return {"gold", 0xFFFFD700, 0xFFFFA000, 0xFF8B6914, "monetization_on_outlined"};
    }
    if (effectId.find("dark") != std::string_view::npos) {
        return {"dark", 0xFF9C27B0, 0xFF6A1B9A, 0xFF4A148C, "auto_awesome"};
    }
    return {"blue", 0xFF4FC3F7, 0xFF0288D1, 0xFF01579B, "style_outlined"};
}

// Without settings the defaults of NotificationPopupConfig apply, and both go through the same
// limits. The hold may be zero but each fade lasts at least 1 ms, so the total is at least 2 and
// can be divided by.
DrawNotificationTiming drawNotificationTiming(const std::optional<NotificationPopupConfig>& settings) {
    const NotificationPopupConfig cfg = settings.value_or(NotificationPopupConfig{});
    DrawNotificationTiming timing;
    timing.fadeInMs = std::clamp<int64_t>(cfg.fadeInMs, 1, 60000);
    timing.holdMs = std::clamp<int64_t>(cfg.holdMs, 0, 600000);
    timing.fadeOutMs = std::clamp<int64_t>(cfg.fadeOutMs, 1, 60000);
    timing.totalMs = timing.fadeInMs + timing.holdMs + timing.fadeOutMs;
    timing.fadeInWeight = percentOf(timing.fadeInMs, timing.totalMs);
    timing.holdWeight = percentOf(timing.holdMs, timing.totalMs);
    // The fade out takes what rounding left, so the weights normally add up to 100: 300, 2000 and
    // 500 ms give 11, 71 and 18. It is kept at 1 or more because a long hold can use up
    // everything: 1000, 60000 and 100 ms give 2 and 98, which leaves 0.
    timing.fadeOutWeight = std::clamp(100 - timing.fadeInWeight - timing.holdWeight, 1, 100);
    return timing;
}

// Only exactly one card is singular, so zero reads "0 cards".
std::string drawCountText(int64_t cards) { return cards == 1 ? "1 card" : std::to_string(cards) + " cards"; }

std::string drawMessage(const DrawVfxInfo& info, const std::string& playerName) {
    // A description that is set replaces the whole sentence, even when its text is empty.
    if (info.description) {
        return *info.description;
    }
    return playerName + " drew " + drawCountText(info.cardsDrawn);
}

// Returns the middle of the banner's top edge. Anchoring on the unit needs the setting, a cell and
// a way to place it; lacking one, the anchor is a share of the area. With a cell origin at x 200,
// tiles of 64, anchorX 0.5 and no offset, x is 232; without the cell, an area 1000 wide gives 500.
QPointF drawBannerAnchor(const NotificationPopupConfig& settings, const std::optional<Position>& cell,
                         const std::function<QPointF(const Position&)>& cellOrigin, double tileSize, QSizeF area) {
    double x = 0;
    double y = 0;
    if (settings.anchorOnUnit && cell && cellOrigin) {
        const QPointF origin = cellOrigin(*cell);
        x = origin.x() + settings.anchorX * tileSize + settings.offsetX;
        y = origin.y() + settings.anchorY * tileSize + settings.offsetY;
    } else {
        x = settings.anchorX * area.width() + settings.offsetX;
        y = settings.anchorY * area.height() + settings.offsetY;
    }
    using O = CardDrawNotificationOverlay;
    // In a small area the upper limit would fall below the lower one, which std::clamp does not
    // allow. The inner max raises it to the lower limit, and the banner then sits at the minimum.
    x = std::clamp(x, O::kMinCentreX, std::max(O::kMinCentreX, area.width() - O::kMinCentreX));
    y = std::clamp(y, O::kMinTop, std::max(O::kMinTop, area.height() - O::kBottomRoom));
    return {x, y};
}

// The weights become linear segments up, level and down. With 11, 71 and 18 the opacity is 0.5 at
// t = 0.055 and again at t = 0.91.
double CardDrawNotificationOverlay::fadeAt(const DrawNotificationTiming& timing, double t) {
    std::vector<TweenSequence::Segment> segments{{double(timing.fadeInWeight), 0.0, 1.0}};
    // A hold of no weight is left out, so the fade in runs straight into the fade out.
    if (timing.holdWeight > 0) {
        segments.push_back({double(timing.holdWeight), 1.0, 1.0});
    }
    segments.push_back({double(timing.fadeOutWeight), 1.0, 0.0});
    return std::clamp(TweenSequence(std::move(segments)).valueAt(t), 0.0, 1.0);
}

double CardDrawNotificationOverlay::scaleAt(double t) { return drawScaleSequence().valueAt(t); }

CardDrawNotificationOverlay::CardDrawNotificationOverlay(DrawVfxInfo drawInfo, std::string playerName,
                                                         std::function<void()> onComplete, CellOrigin cellOrigin,
                                                         double tileSize, QWidget* parent)
    : CardDrawNotificationOverlay(std::move(drawInfo), std::move(playerName), std::move(onComplete),
                                  std::move(cellOrigin), tileSize, Ticker::instance(), parent) {}

// The body reads m_info and m_playerName, as the parameters have been moved from by then. The
// clock gets no Qt parent because the unique_ptr owns it, and it starts only after both signals
// are connected.
CardDrawNotificationOverlay::CardDrawNotificationOverlay(DrawVfxInfo drawInfo, std::string playerName,
                                                         std::function<void()> onComplete, CellOrigin cellOrigin,
                                                         double tileSize, Ticker& ticker, QWidget* parent)
    : QWidget(parent), m_info(std::move(drawInfo)), m_playerName(std::move(playerName)),
      m_completion(std::move(onComplete)), m_cellOrigin(std::move(cellOrigin)), m_tileSize(tileSize) {
    setObjectName("cardDrawNotification");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_cfg = m_info.popupConfig.value_or(NotificationPopupConfig{});
    m_theme = drawNotificationTheme(m_info.vfxId);
    m_timing = drawNotificationTiming(m_info.popupConfig);
    m_message = drawMessage(m_info, m_playerName);
    m_controller = std::make_unique<AnimationClock>(std::chrono::milliseconds(m_timing.totalMs), nullptr, ticker);
    connect(m_controller.get(), &AnimationClock::changed, this, [this] { update(); });
    connect(m_controller.get(), &AnimationClock::completed, this, [this] { _completeNotification(); });
    m_controller->forward();
}

// Reports the end if the clock has not done so, then drops the clock so that it cannot signal an
// overlay whose members are going away.
CardDrawNotificationOverlay::~CardDrawNotificationOverlay() {
    _completeNotification();
    m_controller.reset();
}

std::string CardDrawNotificationOverlay::badgeText() const { return "+" + drawCountText(m_info.cardsDrawn); }

double CardDrawNotificationOverlay::progress() const { return m_controller->value(); }

double CardDrawNotificationOverlay::opacity() const { return fadeAt(m_timing, progress()); }

// Only the banner's place depends on the cell geometry, so the rendered image is kept and a
// repaint is enough.
void CardDrawNotificationOverlay::setCellGeometry(CellOrigin cellOrigin, double tileSize) {
    m_cellOrigin = std::move(cellOrigin);
    m_tileSize = tileSize;
    update();
}

// Once set, the source wins over the size held in m_tileSize; bannerRect asks it anew each time,
// so the banner follows a board whose tiles change size.
void CardDrawNotificationOverlay::setTileSizeSource(std::function<double()> tileSize) {
    m_tileSizeSource = std::move(tileSize);
    update();
}

void CardDrawNotificationOverlay::_completeNotification() {
    // The controller's own time-out ends its wait: a failing listener changes nothing here.
    m_completion.fire();
}

// The width is 100 pixels of padding, icon and gaps plus the text column and the badge: a column
// of 200 and a badge of 70 give 370. The column stops at 380, beyond which _buildBanner elides the
// text. The height follows the tallest of the icon (28), the two text lines and the badge (14 ×
// 1.3 + 8 = 26.2), plus 28 of padding.
QSizeF CardDrawNotificationOverlay::bannerSize() const {
    const QFontMetricsF nameMetrics(drawNameFont());
    const QFontMetricsF messageMetrics(bannerFont(kDrawNoticeMessageSize, false));
    const double column =
        std::min(kDrawNoticeColumnMax, std::max(nameMetrics.horizontalAdvance(QString::fromStdString(m_info.cardName)),
                                                messageMetrics.horizontalAdvance(QString::fromStdString(m_message))));
    const double badge = textWidth(badgeText(), kDrawNoticeBadgeSize, true) + 2 * kDrawNoticeBadgePadX;
    const double columnHeight = nameMetrics.height() + 2 + messageMetrics.height();
    const double height =
        std::max({kDrawNoticeIcon, columnHeight, kDrawNoticeBadgeSize * 1.3 + 2 * kDrawNoticeBadgePadY});
    return {2 * kDrawNoticePadX + kDrawNoticeIcon + kDrawNoticeGap + std::ceil(column) + kDrawNoticeGap +
                std::ceil(badge),
            2 * kDrawNoticePadY + std::ceil(height)};
}

QRectF CardDrawNotificationOverlay::bannerRect() const {
    const double tile = m_tileSizeSource ? m_tileSizeSource() : m_tileSize;
    const QPointF anchor = drawBannerAnchor(m_cfg, m_info.position, m_cellOrigin, tile, QSizeF(size()));
    const QSizeF banner = bannerSize();
    // The anchor is the top centre, so only x moves back by half the width.
    return QRectF(QPointF(anchor.x() - banner.width() / 2, anchor.y()), banner);
}

void CardDrawNotificationOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void CardDrawNotificationOverlay::paintEvent(QPaintEvent*) {
    const double alpha = opacity();
    if (alpha <= 0) {
        return;
    }
    if (m_image.isNull()) {
        // The margin is given the same 18 as the blur of the coloured shadow in _buildBanner, so
        // the two belong together. Painting one finished picture lets the overlapping shadows,
        // fill and text fade as a whole.
        m_image = renderBannerImage(bannerSize(), glowMargin(18), devicePixelRatioF(),
                                    [this](QPainter& painter) { _buildBanner(painter); });
    }
    QPainter painter(this);
    drawBannerImage(painter, m_image, bannerRect().center(), scale(), alpha);
}

// Draws with the banner's top left corner at the origin and runs x from left to right: icon, text
// column, badge. Position, scale and opacity are left to paintEvent.
void CardDrawNotificationOverlay::_buildBanner(QPainter& painter) const {
    const QSizeF size = bannerSize();
    const QRectF box(QPointF(0, 0), size);
    painter.save();
    paintBoxShadow(painter, box, kDrawRadius, BoxShadow{withAlpha(m_theme.main, 0.45), {}, 18, 1});
    paintBoxShadow(painter, box, kDrawRadius, BoxShadow{QColor(0, 0, 0, 120), {0, 4}, 12, 0});
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, withAlpha(m_theme.dark, 0.92));
    fill.setColorAt(1, withAlpha(m_theme.middle, 0.92));
    painter.setBrush(fill);
    painter.setPen(QPen(withAlpha(m_theme.main, 0.8), 2));
    // Drawn in by half the 2 pixel pen, so the stroke stays inside the box.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), kDrawRadius, kDrawRadius);
    painter.restore();

    const QColor main = QColor::fromRgba(m_theme.main);
    double x = kDrawNoticePadX;
    const double middle = size.height() / 2;
    paintIcon(painter, m_theme.icon, QRectF(x, middle - kDrawNoticeIcon / 2, kDrawNoticeIcon, kDrawNoticeIcon),
              kDrawNoticeIcon, main);
    x += kDrawNoticeIcon + kDrawNoticeGap;

    const QFont name = drawNameFont();
    const QFontMetricsF nameMetrics(name);
    const QFont messageFont = bannerFont(kDrawNoticeMessageSize, false);
    const QFontMetricsF messageMetrics(messageFont);
    // Undoes the sum in bannerSize to get the column back: 370 - 48 - 28 - 24 - 70 = 200.
    const double column = size.width() - 2 * kDrawNoticePadX - kDrawNoticeIcon - 2 * kDrawNoticeGap -
                          std::ceil(textWidth(badgeText(), kDrawNoticeBadgeSize, true) + 2 * kDrawNoticeBadgePadX);
    const double columnHeight = nameMetrics.height() + 2 + messageMetrics.height();
    double y = middle - columnHeight / 2;
    const QString cardName = nameMetrics.elidedText(QString::fromStdString(m_info.cardName), Qt::ElideRight, column);
    painter.save();
    painter.setFont(name);
    painter.setPen(QColor(0, 0, 0, 150));
    // A dark copy one pixel down and right goes first; the coloured name is then drawn over it.
    painter.drawText(QRectF(x + 1, y + 1, column, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, cardName);
    painter.setPen(main);
    painter.drawText(QRectF(x, y, column, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, cardName);
    y += nameMetrics.height() + 2;
    painter.setFont(messageFont);
    painter.setPen(QColor(255, 255, 255, 230));
    painter.drawText(QRectF(x, y, column, messageMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     messageMetrics.elidedText(QString::fromStdString(m_message), Qt::ElideRight, column));
    painter.restore();
    x += column + kDrawNoticeGap;

    const QString badge = QString::fromStdString(badgeText());
    // The same rounded width bannerSize counted, so the badge ends exactly at the right padding.
    const double badgeWidth = std::ceil(textWidth(badgeText(), kDrawNoticeBadgeSize, true) + 2 * kDrawNoticeBadgePadX);
    const double badgeHeight = kDrawNoticeBadgeSize * 1.3 + 2 * kDrawNoticeBadgePadY;
    const QRectF badgeBox(x, middle - badgeHeight / 2, badgeWidth, badgeHeight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(withAlpha(m_theme.main, 0.25));
    painter.setPen(QPen(withAlpha(m_theme.main, 0.5), 1));
    painter.drawRoundedRect(badgeBox, 8, 8);
    painter.restore();
    paintText(painter, badgeBox, badge, kDrawNoticeBadgeSize, true, main, Qt::AlignCenter);
}

// The board keeps the factory, so the board and the controller are held by QPointer, which turns
// null when they are destroyed. bound remembers whether a controller was given at all, since a
// null match alone cannot tell "none" from "gone".
void installCardDrawNotifications(GameBoardWidget& board, UnifiedGameController* controller) {
    QPointer<GameBoardWidget> owner(&board);
    QPointer<UnifiedGameController> match(controller);
    const bool bound = controller != nullptr;
    board.setDrawNotificationFactory([owner, match, bound](const DrawNotificationRequest& request,
                                                           QWidget* parent) -> QWidget* {
        std::function<void()> onComplete = request.onComplete;
        if (bound) {
            // With a controller the completer replaces the request's own callback. It is taken as
            // the overlay is made, so an overlay ending late asks after this one and not whichever
            // the controller holds by then. If the controller is gone, mine stays empty and the
            // end does nothing.
            std::optional<Completer<void>> mine;
            if (match) {
                mine = match->drawNotificationCompleter;
            }
            onComplete = [mine]() mutable {
                // The wait may already have ended by its time-out, so an already completed one is
                // left alone.
                if (mine && !mine->isCompleted()) {
                    mine->complete();
                }
            };
        }
        auto* overlay = new CardDrawNotificationOverlay(request.notification, request.playerName, std::move(onComplete),
                                                        request.cellToScreen, request.tileWidth, parent);
        // Reads the tile width from the live board, or the width given in the request once the
        // board is gone.
        overlay->setTileSizeSource(
            [owner, fallback = request.tileWidth] { return owner ? owner->tileWidth() : fallback; });
        return overlay;
    });
}

} // namespace zd
