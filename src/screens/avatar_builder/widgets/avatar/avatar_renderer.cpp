/*
 * A widget that loads the pictures of its current inputs in the background and paints a cached
 * composition of them. Each load carries a generation number and applies its scene only while it
 * is the latest and the widget still lives. Painting shows just the background and the spinner
 * during a load; afterwards it recomposes when something visible has changed and copies the kept
 * image otherwise. Two factory functions build portrait renderers from the avatar service's data.
 */
#include "screens/avatar_builder/widgets/avatar/avatar_renderer.h"

#include "platform/async.h"
#include "platform/log.h"
#include "screens/avatar_builder/services/avatar_service.h"
#include "widgets/progress_spinner.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace zd {

namespace {

constexpr int kAvatarSpinnerDiameter = 24;
constexpr double kAvatarSpinnerStroke = 2.0;

} // namespace

AvatarRenderer::AvatarRenderer(Inputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs)) {
    setObjectName("AvatarRenderer");
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Must exist before _startLoad(), which positions and shows it.
    m_spinner = new ProgressSpinner(kAvatarSpinnerDiameter, kAvatarSpinnerStroke, QColor(0xFF7E57C2), this);
    m_spinner->setObjectName("AvatarRendererSpinner");
    _startLoad();
}

void AvatarRenderer::_syncSpinner() {
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    m_spinner->setVisible(m_loading);
}

void AvatarRenderer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _syncSpinner();
}

void AvatarRenderer::setInputs(Inputs inputs) {
    // Compared by pointer, before m_inputs is overwritten: an equal loadout in a new object still
    // reloads.
    const bool reload = inputs.loadout != m_inputs.loadout || inputs.config != m_inputs.config;
    m_inputs = std::move(inputs);
    if (reload) {
        _startLoad();
    }
    update();
}

AvatarPaintInput AvatarRenderer::paintInput() const {
    AvatarPaintInput input;
    input.scene = m_scene;
    input.mode = m_inputs.displayMode;
    // Without a config the defaults of AvatarPaintInput stay: 512 by 1024 and a portrait fraction
    // of 0.4.
    if (m_inputs.config) {
        input.canvasWidth = m_inputs.config->canvasWidth;
        input.canvasHeight = m_inputs.config->canvasHeight;
        input.portraitCropFraction = m_inputs.config->portraitCropFraction;
    }
    if (m_inputs.loadout) {
        input.customCrop = m_inputs.loadout->customCrop();
    }
    return input;
}

void AvatarRenderer::_startLoad() {
    // State is set before the load is started, because with every picture cached the load can run
    // to its end inside the call below and clear m_loading again.
    m_loading = true;
    ++m_generation;
    _syncSpinner();
    update();
    detach(_loadImages(m_generation), "AvatarRenderer");
}

QCoro::Task<void> AvatarRenderer::_loadImages(uint64_t generation) {
    const LifeGuard guard = m_life.guard();
    const AvatarLoadout empty;
    const AvatarLoadout& loadout = m_inputs.loadout ? *m_inputs.loadout : empty;
    const AvatarConfigPtr config = m_inputs.config ? m_inputs.config : defaultAvatarConfig();
    const AvatarItemRegistry none;
    const AvatarItemRegistry& registry = m_inputs.registry ? *m_inputs.registry : none;
    // Planned before the first wait: loadout and registry refer into m_inputs, which setInputs()
    // may replace meanwhile. The plan holds its own item pointers.
    AvatarLayerPlan plan = planAvatarLayers(loadout, registry, *config);
    AvatarScene scene = co_await loadAvatarScene(std::move(plan));
    // The guard is tested first, since m_generation cannot be read once the widget is gone. If
    // generation 3 starts while 1 and 2 still run, both older results are dropped and m_loading
    // stays true until 3 lands.
    if (!guard || generation != m_generation) {
        co_return;
    }
    m_scene = std::move(scene);
    m_loading = false;
    _syncSpinner();
    update();
    emit loaded();
}

void AvatarRenderer::_composeIfNeeded(QSize pixelSize, qreal pixelRatio) {
    const AvatarPaintInput input = paintInput();
    // shouldRepaint() leaves out crop, canvas size and portrait fraction, so they are compared
    // here; otherwise a stale picture would stay.
    const bool same =
        m_composedValid && m_composed.size() == pixelSize && m_composed.devicePixelRatio() == pixelRatio &&
        !AvatarPainter::shouldRepaint(m_composedInput, input) && m_composedInput.customCrop == input.customCrop &&
        m_composedInput.canvasWidth == input.canvasWidth && m_composedInput.canvasHeight == input.canvasHeight &&
        m_composedInput.portraitCropFraction == input.portraitCropFraction &&
        m_composedBackground == m_inputs.background;
    if (same) {
        return;
    }
    m_composed = QImage(pixelSize, QImage::Format_ARGB32_Premultiplied);
    m_composed.setDevicePixelRatio(pixelRatio);
    // A new QImage holds uninitialised memory, so it is filled even for a transparent background.
    m_composed.fill(m_inputs.background);
    {
        QPainter painter(&m_composed);
        // With the pixel ratio set on the image, the painter works in logical units: 300 by 300
        // pixels at ratio 1.5 is a 200 by 200 area.
        AvatarPainter::paint(painter, QSizeF(pixelSize) / pixelRatio, input);
    }
    m_composedInput = input;
    m_composedBackground = m_inputs.background;
    m_composedValid = true;
}

void AvatarRenderer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_loading) {
        if (m_inputs.background.alpha() > 0) {
            painter.fillRect(rect(), m_inputs.background);
        }
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Rounded to whole pixels: a width of 101 at ratio 1.25 is 126.25, so 126.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty()) {
        return;
    }
    _composeIfNeeded(pixels, ratio);
    painter.drawImage(QPointF(0, 0), m_composed);
}

AvatarRenderer* makeLocalAvatarRenderer(QWidget* parent) {
    const AvatarService& avatars = AvatarService::instance();
    if (!avatars.hasActiveAvatar()) {
        return nullptr;
    }
    // The widget shares the loadout object of this moment; a later save puts another object in the
    // service and does not reach this widget by itself.
    auto* avatar = new AvatarRenderer(
        {avatars.loadout(), avatars.itemRegistry(), avatars.config(), AvatarDisplayMode::portrait, Qt::transparent},
        parent);
    avatar->setObjectName("LocalAvatar");
    return avatar;
}

AvatarRenderer* makePeerAvatarRenderer(const Json& loadout, QWidget* parent) {
    const AvatarService& avatars = AvatarService::instance();
    if (!avatars.itemRegistry() || !avatars.config()) {
        return nullptr;
    }
    AvatarLoadoutPtr read;
    try {
        // A loadout that throws while being read costs only the picture: the reason is logged and
        // the caller gets null.
        read = std::make_shared<const AvatarLoadout>(AvatarLoadout::fromJson(loadout, "peer avatar"));
    } catch (const std::exception& error) {
        logLine(std::string("[Avatar] The other player's avatar is not shown: ") + error.what());
        return nullptr;
    }
    auto* avatar = new AvatarRenderer(
        {std::move(read), avatars.itemRegistry(), avatars.config(), AvatarDisplayMode::portrait, Qt::transparent},
        parent);
    avatar->setObjectName("PeerAvatar");
    return avatar;
}

} // namespace zd
