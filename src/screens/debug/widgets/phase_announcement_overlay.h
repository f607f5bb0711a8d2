#pragma once

// The banner that names a new phase of the turn in the middle of the match screen: it zooms and
// fades in and out over the phase-announcement length of the animation speed setting, then
// reports its end, so the turn goes on without waiting for the controller's own time-out. It
// takes no pointer input.

#include "game/core/models/game_enums.h"

#include "utils/once_callback.h"
#include <QImage>
#include <QRgb>

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QPainter;

namespace zd {

class AnimationClock;
class Ticker;

// What one announcement shows.
struct PhaseDisplayInfo {
    std::string title;
    std::string_view icon;
    QRgb main;
    QRgb deep;
    QRgb accent;
    std::optional<std::string> subtitle;
    // A named main phase only: the sun or moon of the turn and "P1" or "P2".
    std::optional<std::string_view> sideIcon;
    std::optional<bool> isSunPhase;
    std::optional<std::string> sideTag;
};

// The row of the phase table; with a name (main phase only) the subtitle is the name + "'s Turn"
// and the side row is filled in.
PhaseDisplayInfo getPhaseInfo(GamePhase phase, const std::optional<std::string>& playerName = std::nullopt,
                              std::optional<Player> player = std::nullopt,
                              std::optional<bool> isSunPhase = std::nullopt);

class PhaseAnnouncementOverlay : public QWidget {
    Q_OBJECT
public:
    // The banner's opacity and scale at progress t (0 .. 1) of the announcement.
    static double fadeAt(double t);
    static double scaleAt(double t);

    // Reads the length from the animation speed setting and starts at once.
    PhaseAnnouncementOverlay(GamePhase phase, std::optional<std::string> playerName, std::optional<Player> player,
                             std::optional<bool> isSunPhase, std::function<void()> onComplete,
                             QWidget* parent = nullptr);
    PhaseAnnouncementOverlay(GamePhase phase, std::optional<std::string> playerName, std::optional<Player> player,
                             std::optional<bool> isSunPhase, std::function<void()> onComplete, Ticker& ticker,
                             QWidget* parent = nullptr);
    // Removed before its end, it reports the end first.
    ~PhaseAnnouncementOverlay() override;

    const PhaseDisplayInfo& info() const { return m_info; }
    int64_t durationMs() const { return m_durationMs; }
    double progress() const;
    double opacity() const { return fadeAt(progress()); }
    double scale() const { return scaleAt(progress()); }
    bool isCompleted() const { return m_completion.fired(); }
    // The banner's box at the current scale, in the overlay's coordinates.
    QRectF bannerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _completeAnnouncement();
    // The pixels the banner covers at the clock's present value (none once faded out); a step
    // of the clock repaints those and the ones the last paint covered, not the whole overlay.
    QRect _bannerArea() const;
    QSizeF bannerSize() const;
    void _buildBanner(QPainter& painter) const;

    PhaseDisplayInfo m_info;
    bool m_named = false;
    OnceCallback m_completion;
    int64_t m_durationMs = 0;
    std::unique_ptr<AnimationClock> m_controller;
    QImage m_image;
    QRect m_paintedArea;
};

} // namespace zd
