#pragma once

#include "platform/broadcast_stream.h"
#include "vfx/vfx_definition.h"
#include "vfx/vfx_instance.h"
#include "vfx/vfx_painter.h"
#include "widgets/ticker.h"
#include "widgets/view_sight.h"

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {

class VfxClock;
class VfxController;

// The layer over the board that shows the visual effects of one controller: it follows the
// controller's three streams, places each started effect at the centres of its cells, makes its
// particle systems, repaints every frame while it is on screen and draws the flash of screen-wide
// effects. It takes no pointer input. Effects started before it existed are never shown.
class VfxRenderer : public QWidget {
public:
    // The top-left screen point of a board cell.
    using CellToScreen = std::function<QPointF(int row, int col)>;

    // A frame tick adds this much to the flash's age: the flash counts frames, not wall time.
    static constexpr double kFrameSeconds = 0.016;

    // Follows the runner's streams from now on; cellSize is a cell's width and height.
    VfxRenderer(VfxController& controller, CellToScreen cellToScreen, QSizeF cellSize, QWidget* parent = nullptr,
                Ticker& ticker = Ticker::instance());
    ~VfxRenderer() override;

    // A new cell mapping (the board was laid out again): effects started from now on use it.
    void setCellGeometry(CellToScreen cellToScreen, QSizeF cellSize);
    // Effects started from now on whose target cell (or target unit) the view player cannot see
    // are not shown.
    void setSightTest(ViewSightTest sees) { m_sees = std::move(sees); }

    // The effects shown, in start order.
    std::vector<std::string> effectIds() const;
    const EffectState* effect(const std::string& id) const;
    const std::optional<VfxScreenConfig>& screenConfig() const { return m_screenConfig; }
    double flashElapsed() const { return m_flashElapsed; }
    // The opacity of the flash fill drawn now, or nothing when no flash is drawn.
    std::optional<double> flashOpacity() const;

    // Seeds the particles of effects started from now on, for pictures that repeat (tests, bench).
    void setParticleSeed(std::optional<uint32_t> seed) { m_particleSeed = seed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onEffectStarted(const VfxInstance& instance);
    void onEffectEnded(const std::string& id);
    void onScreenEffect(const VfxScreenConfig& config);
    void onFrame();
    // Frames only while an effect or a flash shows.
    bool isAnimating() const;
    void updateFrames();
    std::optional<QPointF> cellCentre(const std::optional<Position>& cell) const;

    // The runner's clock (the runner itself may go before its layer does).
    VfxClock& m_clock;
    CellToScreen m_cellToScreen;
    QSizeF m_cellSize;
    ViewSightTest m_sees;
    Ticker& m_ticker;
    std::vector<std::pair<std::string, std::unique_ptr<EffectState>>> m_effects;
    std::optional<VfxScreenConfig> m_screenConfig;
    double m_flashElapsed = 0;
    std::optional<uint32_t> m_particleSeed;
    Ticker::Subscription m_frames;
    BroadcastSubscription<VfxInstance> m_started;
    BroadcastSubscription<std::string> m_ended;
    BroadcastSubscription<VfxScreenConfig> m_screen;
};

} // namespace zd
