/*
 * Shows running effects and a screen-wide flash above the board. The controller's streams call the
 * three handlers, which change m_effects or m_screenConfig, request a repaint and let
 * updateFrames() start or stop the ticker. Each tick ages the flash and repaints, while the
 * effects take their time from the controller's clock during painting. An effect stays until its
 * end is announced, whereas a screen effect expires here by its own durations.
 */
#include "widgets/vfx_renderer.h"

#include "vfx/vfx_controller.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace zd {

VfxRenderer::VfxRenderer(VfxController& controller, CellToScreen cellToScreen, QSizeF cellSize, QWidget* parent,
                         Ticker& ticker)
    : QWidget(parent), m_clock(controller.clock()), m_cellToScreen(std::move(cellToScreen)), m_cellSize(cellSize),
      m_ticker(ticker) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The handlers capture this, so the subscriptions are kept as members and cancelled in the
    // destructor.
    m_started = controller.onEffectStarted().listen([this](const VfxInstance& instance) { onEffectStarted(instance); });
    m_ended = controller.onEffectEnded().listen([this](const std::string& id) { onEffectEnded(id); });
    m_screen = controller.onScreenEffect().listen([this](const VfxScreenConfig& config) { onScreenEffect(config); });
}

VfxRenderer::~VfxRenderer() {
    m_frames.cancel();
    m_started.cancel();
    m_ended.cancel();
    m_screen.cancel();
}

void VfxRenderer::setCellGeometry(CellToScreen cellToScreen, QSizeF cellSize) {
    m_cellToScreen = std::move(cellToScreen);
    m_cellSize = cellSize;
}

std::vector<std::string> VfxRenderer::effectIds() const {
    std::vector<std::string> ids;
    for (const auto& [id, state] : m_effects) {
        ids.push_back(id);
    }
    return ids;
}

const EffectState* VfxRenderer::effect(const std::string& id) const {
    // A linear search, because the effects sit in a vector that keeps their order.
    const auto found = std::find_if(m_effects.begin(), m_effects.end(), [&id](const auto& e) { return e.first == id; });
    return found == m_effects.end() ? nullptr : found->second.get();
}

std::optional<QPointF> VfxRenderer::cellCentre(const std::optional<Position>& cell) const {
    if (!cell || !m_cellToScreen) {
        return std::nullopt;
    }
    // Adds half a cell to the top-left point: a 64 by 64 cell at (128, 64) has its centre at (160,
    // 96).
    return m_cellToScreen(cell->row, cell->col) + QPointF(m_cellSize.width() / 2, m_cellSize.height() / 2);
}

void VfxRenderer::onEffectStarted(const VfxInstance& instance) {
    if (!instance.definition) {
        return;
    }
    const std::string* unitId = instance.targetUnitId ? &*instance.targetUnitId : nullptr;
    if (!viewSees(m_sees, instance.target, unitId)) {
        return;
    }
    // Screen points are fixed here, once, so a later setCellGeometry() does not move an effect
    // that is already running.
    auto state = std::make_unique<EffectState>(EffectState::forInstance(
        instance.withScreenPositions(cellCentre(instance.source), cellCentre(instance.target)), m_particleSeed));
    const auto found =
        std::find_if(m_effects.begin(), m_effects.end(), [&instance](const auto& e) { return e.first == instance.id; });
    if (found != m_effects.end()) {
        // A repeated id replaces the state in its old slot, so the id is never listed twice and
        // keeps its place in the order.
        found->second = std::move(state);
    } else {
        m_effects.emplace_back(instance.id, std::move(state));
    }
    update();
    updateFrames();
}

void VfxRenderer::onEffectEnded(const std::string& id) {
    std::erase_if(m_effects, [&id](const auto& e) { return e.first == id; });
    update();
    updateFrames();
}

void VfxRenderer::onScreenEffect(const VfxScreenConfig& config) {
    // Only one screen effect is held. A new one takes over from the old and starts again at age 0.
    m_screenConfig = config;
    m_flashElapsed = 0;
    update();
    updateFrames();
}

bool VfxRenderer::isAnimating() const { return !m_effects.empty() || m_screenConfig.has_value(); }

void VfxRenderer::updateFrames() {
    // With no effect and no flash the layer is empty: it waits for the next effect without frames.
    if (isAnimating() && isVisible()) {
        if (!m_frames.active()) {
            m_frames = m_ticker.subscribe([this](int64_t) { onFrame(); });
        }
    } else {
        m_frames.cancel();
    }
}

void VfxRenderer::onFrame() {
    if (m_screenConfig) {
        m_flashElapsed += kFrameSeconds;
        // The config outlives its flash by the shake duration. With a flash of 0.3 and a shake of
        // 0.2, 31 ticks give 0.496 and the 32nd gives 0.512, which ends it.
        if (m_flashElapsed > m_screenConfig->flash_duration + m_screenConfig->shake_duration) {
            m_screenConfig.reset();
            m_flashElapsed = 0;
        }
    }
    update();
    // May cancel the subscription from inside its own tick, once neither effects nor a flash
    // remain. The update() before it still clears the last picture.
    updateFrames();
}

std::optional<double> VfxRenderer::flashOpacity() const {
    // A flash of no length shows nothing (rather than a fade of 0 / 0).
    if (!m_screenConfig || !m_screenConfig->flash || !(m_screenConfig->flash_duration > 0)) {
        return std::nullopt;
    }
    // Fades linearly: intensity 0.8 at age 0.25 of a 0.5 flash gives 0.8 * (1 - 0.5) = 0.4. The
    // clamp holds the result at 0 after the flash ends while the shake time still runs.
    const double progress = std::clamp(m_flashElapsed / m_screenConfig->flash_duration, 0.0, 1.0);
    return m_screenConfig->flash_intensity * (1 - progress);
}

void VfxRenderer::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    if (!m_effects.empty()) {
        // Borrowed pointers; m_effects keeps ownership and is not changed during the paint.
        std::vector<EffectState*> states;
        states.reserve(m_effects.size());
        for (const auto& [id, state] : m_effects) {
            states.push_back(state.get());
        }
        VfxPainter(std::move(states), m_clock.nowUs()).paint(painter, size());
    }
    // Filled last, so the flash tints the effects too. White is used when the config names no
    // colour.
    if (const auto opacity = flashOpacity()) {
        const VfxArgb color = m_screenConfig->flash_color.value_or(0xFFFFFFFF);
        painter.fillRect(rect(), QColor::fromRgba(withOpacity(color, *opacity)));
    }
}

void VfxRenderer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateFrames();
}

void VfxRenderer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The effects and the flash's age are kept, so the flash stands still while hidden and goes on
    // after showEvent().
    m_frames.cancel();
}

} // namespace zd
