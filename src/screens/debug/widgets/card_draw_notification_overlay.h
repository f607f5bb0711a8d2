#pragma once

// The small timed banner over the board that tells who drew cards (or gained something) through
// a card effect: the source card's name over "<player> drew <count>", with a "+<count>" badge.
// Its timing and place come from the popup settings the effect carries; it takes no pointer
// input and reports its end exactly once.

#include "game/core/models/position.h"
#include "game/core/systems/draw_vfx_info.h"
#include "game/core/systems/notification_popup_config.h"

#include "utils/once_callback.h"
#include <QImage>
#include <QPointF>
#include <QRgb>
#include <QSizeF>

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QPainter;

namespace zd {

class AnimationClock;
class GameBoardWidget;
class Ticker;
class UnifiedGameController;

// The banner's colours and icon, chosen by the effect's id.
struct DrawNotificationTheme {
    std::string_view name;
    QRgb main;
    QRgb middle;
    QRgb dark;
    std::string_view icon;
};
// "gold" anywhere in the id (tested first), else "dark", else the blue cards theme.
DrawNotificationTheme drawNotificationTheme(std::string_view effectId);

// The banner's timeline: the clamped times and the fade's whole-percentage weights.
struct DrawNotificationTiming {
    int64_t fadeInMs = 0;
    int64_t holdMs = 0;
    int64_t fadeOutMs = 0;
    int64_t totalMs = 0;
    int fadeInWeight = 0;
    // Zero: the fade has no hold segment.
    int holdWeight = 0;
    int fadeOutWeight = 0;
};
DrawNotificationTiming drawNotificationTiming(const std::optional<NotificationPopupConfig>& settings);

// "1 card", else the number and " cards".
std::string drawCountText(int64_t cards);
// The effect's description, else the player's name, " drew " and the count.
std::string drawMessage(const DrawVfxInfo& info, const std::string& playerName);

// The banner's horizontal centre and top edge in an area of that size: on the unit's cell when the
// settings anchor it there and the notification has a cell, else on the area; kept inside it.
QPointF drawBannerAnchor(const NotificationPopupConfig& settings, const std::optional<Position>& cell,
                         const std::function<QPointF(const Position&)>& cellOrigin, double tileSize, QSizeF area);

class CardDrawNotificationOverlay : public QWidget {
    Q_OBJECT
public:
    // A board cell's top-left corner in the overlay's coordinates.
    using CellOrigin = std::function<QPointF(const Position&)>;

    static constexpr double kMinCentreX = 238;
    static constexpr double kMinTop = 8;
    static constexpr double kBottomRoom = 88;

    // The banner's opacity at progress t of that timeline, and its scale (the same for all).
    static double fadeAt(const DrawNotificationTiming& timing, double t);
    static double scaleAt(double t);

    // Starts at once.
    CardDrawNotificationOverlay(DrawVfxInfo drawInfo, std::string playerName, std::function<void()> onComplete,
                                CellOrigin cellOrigin, double tileSize, QWidget* parent = nullptr);
    CardDrawNotificationOverlay(DrawVfxInfo drawInfo, std::string playerName, std::function<void()> onComplete,
                                CellOrigin cellOrigin, double tileSize, Ticker& ticker, QWidget* parent = nullptr);
    // Removed before its end, it reports the end first.
    ~CardDrawNotificationOverlay() override;

    const DrawNotificationTheme& theme() const { return m_theme; }
    const DrawNotificationTiming& timing() const { return m_timing; }
    const std::string& message() const { return m_message; }
    std::string badgeText() const;
    double progress() const;
    double opacity() const;
    double scale() const { return scaleAt(progress()); }
    bool isCompleted() const { return m_completion.fired(); }
    // The banner's box (unscaled) in the overlay's coordinates, for the current size.
    QRectF bannerRect() const;
    // The cell geometry can change with the board (a resize, the camera).
    void setCellGeometry(CellOrigin cellOrigin, double tileSize);
    // Reads the tile width afresh at every placement (the board's, which follows its size).
    void setTileSizeSource(std::function<double()> tileSize);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _completeNotification();
    QSizeF bannerSize() const;
    void _buildBanner(QPainter& painter) const;

    DrawVfxInfo m_info;
    std::string m_playerName;
    OnceCallback m_completion;
    CellOrigin m_cellOrigin;
    double m_tileSize = 0;
    std::function<double()> m_tileSizeSource;
    NotificationPopupConfig m_cfg;
    DrawNotificationTheme m_theme;
    DrawNotificationTiming m_timing;
    std::string m_message;
    std::unique_ptr<AnimationClock> m_controller;
    QImage m_image;
};

// Makes the board's card-draw notification layer this banner: the board hands it the pending
// notification, the player's name, the completion and its cell geometry. With the match's
// controller, a banner ends exactly the notification it was made for: one removed after the
// controller's own time-out leaves the next notification alone.
void installCardDrawNotifications(GameBoardWidget& board, UnifiedGameController* controller = nullptr);

} // namespace zd
