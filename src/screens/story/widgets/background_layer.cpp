/*
 * Paints a scene's backdrop from cached images, with the switcher telling which backgrounds are on
 * show and how far each has come. Setters store an input and ask for a repaint where the look
 * changes; the paint event then turns the switcher's progress into opacity and offset. Images are
 * made on first use in device pixels and dropped on resize, so painting during a change mostly
 * copies. The vignette is kept apart because it does not depend on the place.
 */
#include "screens/story/widgets/background_layer.h"

#include "utils/easing.h"
#include "widgets/art_loader.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

struct PlaceGradient {
    const char* id;
    BackgroundGradient colors;
};

constexpr PlaceGradient kPlaceGradients[] = {
    {"academy_entrance", {0xFF1A237E, 0xFF000000}},
    {"training_grounds", {0xFF3E2723, 0xFF212121}},
    {"headmistress_chamber", {0xFF4A148C, 0xFF000000}},
    {"battle_arena", {0xFFB71C1C, 0xFF000000}},
    {"library", {0xFF4E342E, 0xFF212121}},
    {"courtyard", {0xFF1B5E20, 0xFF212121}},
    {"starfield", {0xFF000000, 0xFF1A237E}},
    {"void", {0xFF000000, 0xFF000000}},
    {"throne_room", {0xFFFF6F00, 0xFF000000}},
    {"crystal_chamber", {0xFF006064, 0xFF4A148C}},
};

constexpr BackgroundGradient kOtherPlaceGradient{0xFF212121, 0xFF000000};

// A kept background is dropped when the layer has more than this many (a scene rarely cycles
// through more places than this).
constexpr std::size_t kKeptBackgrounds = 4;

} // namespace

// The switcher is seeded from the member, since the parameter has been moved from by then. This
// relies on m_backgroundId being declared before m_switcher.
BackgroundLayer::BackgroundLayer(std::optional<std::string> backgroundId, BackgroundTransition transition,
                                 std::chrono::milliseconds duration, bool showVignette, QWidget* parent, Ticker& ticker)
    : QWidget(parent), m_backgroundId(std::move(backgroundId)), m_transition(transition), m_showVignette(showVignette),
      m_switcher(
          m_backgroundId, 0, duration, [this] { update(); }, ticker) {
    // Qt no longer clears the widget before painting, so paintEvent must cover the whole area
    // itself; its first black fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The comparison is by value, and none is a value too: going from a place to none starts a change
// like any other.
void BackgroundLayer::setBackgroundId(const std::optional<std::string>& backgroundId) {
    if (backgroundId == m_backgroundId) {
        return;
    }
    m_backgroundId = backgroundId;
    m_switcher.show(m_backgroundId, 0);
    update();
}

// The transition is read at paint time, not stored with a change, so setting it midway alters the
// look of the change already running.
void BackgroundLayer::setTransition(BackgroundTransition transition) {
    if (transition != m_transition) {
        m_transition = transition;
        update();
    }
}

void BackgroundLayer::setDuration(std::chrono::milliseconds duration) { m_switcher.setDuration(duration); }

void BackgroundLayer::setShowVignette(bool showVignette) {
    if (showVignette != m_showVignette) {
        m_showVignette = showVignette;
        update();
    }
}

BackgroundGradient BackgroundLayer::gradientColors(const std::string& backgroundId) {
    for (const PlaceGradient& row : kPlaceGradients) {
        if (backgroundId == row.id) {
            return row.colors;
        }
    }
    return kOtherPlaceGradient;
}

std::string BackgroundLayer::picturePath(const std::string& backgroundId) {
    return "assets/story/backgrounds/" + backgroundId + ".svg";
}

std::vector<BackgroundLayer::Shown> BackgroundLayer::shownBackgrounds() const {
    std::vector<Shown> shown;
    const double width = this->width();
    for (const auto& picture : m_switcher.shown()) {
        // The switcher eases the incoming background in and the outgoing one out.
        const double t = picture.value;
        const double curved = picture.outgoing ? CubicEasing::easeOut.transform(t) : CubicEasing::easeIn.transform(t);
        // With no transition each picture stays opaque and unmoved, so the last one in the list
        // covers those before it.
        Shown entry{picture.key, 1.0, 0.0, picture.outgoing};
        switch (m_transition) {
        case BackgroundTransition::none:
            break;
        case BackgroundTransition::fade:
            entry.opacity = curved;
            break;
        case BackgroundTransition::slideFromRight:
            // Incoming and outgoing pictures share this formula. At a width of 800 and a curved
            // value of 0.25 the picture stands 600 to the right; the case below gives 600 to the
            // left.
            entry.offsetX = (1.0 - curved) * width;
            break;
        case BackgroundTransition::slideFromLeft:
            entry.offsetX = -(1.0 - curved) * width;
            break;
        case BackgroundTransition::easedFade:
            entry.opacity = CubicEasing::easeInOut.transform(curved);
            break;
        }
        shown.push_back(std::move(entry));
    }
    return shown;
}

// A logical width of 401 at a ratio of 1.5 gives 601.5, rounded to 602. The minimum of 1 keeps an
// image valid to paint on while the widget has no size.
QSize BackgroundLayer::devicePixels() const {
    const qreal ratio = devicePixelRatioF();
    return {std::max(1, static_cast<int>(std::lround(width() * ratio))),
            std::max(1, static_cast<int>(std::lround(height() * ratio)))};
}

// The returned reference points into the map and stays good until that entry is erased, so use it
// before asking for another background or resizing.
const QImage& BackgroundLayer::backgroundImage(const std::string& backgroundId) {
    const QSize pixels = devicePixels();
    if (const auto kept = m_backgrounds.find(backgroundId); kept != m_backgrounds.end()) {
        // Resizing empties the cache, but a changed pixel ratio can alter the device size without
        // a resize, so the size is compared here as well.
        if (kept->second.size() == pixels) {
            return kept->second;
        }
        m_backgrounds.erase(kept);
    }
    if (m_backgrounds.size() >= kKeptBackgrounds) {
        // Keep the ones on show; drop one that is not.
        const auto shown = m_switcher.shown();
        // Drops the first entry in id order that is not on show. If all of them are, nothing is
        // dropped and the map grows past the limit.
        for (auto it = m_backgrounds.begin(); it != m_backgrounds.end(); ++it) {
            const bool onShow =
                std::any_of(shown.begin(), shown.end(), [&](const auto& picture) { return picture.key == it->first; });
            if (!onShow) {
                m_backgrounds.erase(it);
                break;
            }
        }
    }
    // The image is painted in raw device pixels. Its ratio is set after painting, since setting it
    // earlier would make the painter scale these coordinates.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        const BackgroundGradient colors = gradientColors(backgroundId);
        QLinearGradient gradient(0, 0, 0, pixels.height());
        gradient.setColorAt(0.0, QColor::fromRgba(colors.top));
        gradient.setColorAt(1.0, QColor::fromRgba(colors.bottom));
        painter.fillRect(image.rect(), gradient);
        // A place without a picture shows its gradient alone.
        const QImage picture = scaledSvgArt(picturePath(backgroundId), pixels, ArtFit::cover);
        if (!picture.isNull()) {
            painter.drawImage(QPoint(0, 0), picture);
        }
    }
    image.setDevicePixelRatio(devicePixelRatioF());
    return m_backgrounds.emplace(backgroundId, std::move(image)).first->second;
}

const QImage& BackgroundLayer::vignetteImage() {
    const QSize pixels = devicePixels();
    if (m_vignette.size() == pixels) {
        return m_vignette;
    }
    m_vignette = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_vignette.fill(Qt::transparent);
    {
        QPainter painter(&m_vignette);
        const QPointF centre(pixels.width() / 2.0, pixels.height() / 2.0);
        // For 1000 by 600 pixels the radius is 720: clear out to 216, 0.3 black at 504, and about
        // 0.41 in the corners, 583 from the centre.
        const double radius = 1.2 * std::min(pixels.width(), pixels.height());
        QRadialGradient gradient(centre, radius);
        gradient.setColorAt(0.0, QColor(0, 0, 0, 0));
        gradient.setColorAt(0.3, QColor(0, 0, 0, 0));
        gradient.setColorAt(0.7, QColor::fromRgbF(0, 0, 0, 0.3));
        gradient.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0.6));
        painter.fillRect(m_vignette.rect(), gradient);
    }
    m_vignette.setDevicePixelRatio(devicePixelRatioF());
    return m_vignette;
}

// Images are not rebuilt here but at the next paint that needs them.
void BackgroundLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_backgrounds.clear();
    m_vignette = QImage();
}

void BackgroundLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    for (const Shown& background : shownBackgrounds()) {
        // Skipping an invisible background also avoids building its image.
        if (background.opacity <= 0.0) {
            continue;
        }
        painter.setOpacity(std::clamp(background.opacity, 0.0, 1.0));
        // No place is drawn as black with the entry's own opacity and offset, so it fades or
        // slides like a picture.
        if (!background.backgroundId) {
            painter.fillRect(rect().translated(static_cast<int>(std::lround(background.offsetX)), 0), Qt::black);
            continue;
        }
        painter.drawImage(QPointF(background.offsetX, 0), backgroundImage(*background.backgroundId));
    }
    // Without this the vignette would take on the opacity of the last background drawn.
    painter.setOpacity(1.0);
    if (m_showVignette) {
        painter.drawImage(QPoint(0, 0), vignetteImage());
    }
}

} // namespace zd
