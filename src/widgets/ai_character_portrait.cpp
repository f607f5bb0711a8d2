/*
 * Assembles a square portrait from a painted background and at most one content view. The
 * constructor chooses that view once (developer's file, bundled asset or colour wash), wraps
 * temporary art in a ribbon and, with a frame, puts the result inside a masked clip widget.
 * Lengths are fractions of the size fixed at construction, and squareRect is the box that both
 * layout and painting start from. Resizing only places the existing widgets again through
 * placeContent, while paintEvent draws what lies beneath them: the placeholder, or the glow and
 * border.
 */
#include "widgets/ai_character_portrait.h"

#include "platform/asset_bundle.h"
#include "utils/color_text.h"
#include "widgets/art_loader.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"
#include "widgets/temp_art_overlay.h"

#include <QFileInfo>
#include <QFont>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace zd {

namespace {

// Replaces the colour's alpha instead of multiplying it, so an alpha given in the character's
// colour text has no effect on the wash or glow.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// Rounds to the nearest pixel, so 40.5 gives 41, and keeps at least 1 so that a zero size still
// makes a valid widget.
QSize squareSize(double size) {
    const int edge = std::max(1, static_cast<int>(std::lround(size)));
    return {edge, edge};
}

// A view that paints itself with a function over its whole box.
class PaintedView : public QWidget {
public:
    explicit PaintedView(std::function<void(QPainter&, const QRectF&)> paint, QWidget* parent = nullptr)
        : QWidget(parent), m_paint(std::move(paint)) {
        // Clicks and hovering pass through to whatever lies beneath, so the picture never takes
        // input from its surroundings.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        m_paint(painter, QRectF(rect()));
    }

private:
    std::function<void(QPainter&, const QRectF&)> m_paint;
};

// The vector image scaled to cover the box, centred and cut at its edges.
void paintSvgCover(QPainter& painter, QSvgRenderer& renderer, const QRectF& box) {
    QSizeF natural = renderer.viewBoxF().size();
    if (natural.isEmpty()) {
        natural = renderer.defaultSize();
    }
    // Without this check the scale below would divide by zero for an image that has neither a view
    // box nor a default size.
    if (natural.isEmpty() || box.isEmpty()) {
        return;
    }
    // The larger ratio covers the box. A 100 x 50 image in a 40 x 40 box has ratios 0.4 and 0.8,
    // so it is drawn 80 x 40 and loses 20 pixels at the left and at the right.
    const double scale = std::max(box.width() / natural.width(), box.height() / natural.height());
    const QSizeF drawn = natural * scale;
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    renderer.render(&painter, QRectF(box.center() - QPointF(drawn.width(), drawn.height()) / 2, drawn));
    painter.restore();
}

QWidget* svgView(std::shared_ptr<QSvgRenderer> renderer, double size) {
    // The function holds a share of the renderer, which keeps it alive as long as the view. An
    // invalid renderer leaves the view empty.
    auto* view = new PaintedView([renderer](QPainter& painter, const QRectF& box) {
        if (renderer->isValid()) {
            paintSvgCover(painter, *renderer, box);
        }
    });
    view->resize(squareSize(size));
    return view;
}

// Used both for the widget's margin and for painting, so the room left always matches the glow
// drawn. At size 100 the two lengths are 15 and 2.
BoxShadow frameGlow(const QColor& primary, double size) {
    return BoxShadow{withOpacity(primary, 0.4), {}, 0.15 * size, 0.02 * size};
}

} // namespace

bool checkFileExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

QWidget* buildImageFromFile(const QString& path, const std::function<QWidget*()>& fallback, double size) {
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        // With no fallback function the result is null, so the caller must be ready for that.
        return fallback ? fallback() : nullptr;
    }
    // Converted once here because premultiplied pixels are the quick format for QPainter, which
    // draws the image again at every repaint.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto* view = new PaintedView([image](QPainter& painter, const QRectF& box) {
        // Kept in proportion; scaled down to fit when larger, never enlarged.
        const double scale = std::min({1.0, box.width() / image.width(), box.height() / image.height()});
        // A 200 x 100 image in a 50 x 50 box gets scale 0.25 and is drawn 50 x 25 in the middle; a
        // 20 x 20 image stays 20 x 20.
        const QSizeF drawn = QSizeF(image.size()) * scale;
        painter.drawImage(QRectF(box.center() - QPointF(drawn.width(), drawn.height()) / 2, drawn), image);
    });
    view->resize(squareSize(size));
    return view;
}

// The result is never null: a file that cannot be parsed gives a view that draws nothing.
QWidget* buildSvgFromFile(const QString& path, double size) {
    return svgView(std::make_shared<QSvgRenderer>(path), size);
}

AICharacterPortrait::AICharacterPortrait(AIPersonalityPtr personality, double size, bool showFrame, QWidget* parent)
    : QWidget(parent), m_personality(std::move(personality)), m_size(std::max(size, 0.0)), m_showFrame(showFrame) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Black will do here because the character's colour is not parsed yet and only the reach is
    // wanted. The placeholder has no glow, so it gets no margin even when a frame was asked for.
    const int margin =
        m_showFrame && m_personality ? static_cast<int>(std::ceil(shadowReach(frameGlow(Qt::black, m_size)))) : 0;
    resize(squareSize(m_size) + QSize(2 * margin, 2 * margin));
    if (!m_personality) {
        m_shown = Shown::placeholder;
        return;
    }
    const CharacterAppearance& look = m_personality->character.appearance;
    m_primary = parseColor(look.primaryColor);
    const QColor accent = parseColor(look.accentColor);

    QWidget* host = this;
    if (m_showFrame) {
        m_clip = new QWidget(this);
        m_clip->setAttribute(Qt::WA_TransparentForMouseEvents);
        host = m_clip;
    }
    // Also sets m_shown. The view comes back without a parent and gets one below.
    m_content = buildImageOrFallback(look.portraitPath, m_personality->character.name, m_primary, accent);
    QWidget* outer = m_content;
    if (look.isTemp && m_content) {
        // m_content goes on pointing at the art itself, while outer becomes the widget that is
        // laid out.
        outer = new TempArtOverlay(m_content, true,
                                   TempRibbonStyle{0.08, QColor(Qt::white), QColor::fromRgba(0xFFE53935), 0.15});
        m_tempWrapped = true;
    }
    if (outer) {
        outer->setParent(host);
    }
    m_outer = outer;
    // Qt holds back the resize event of a widget that is not shown yet, so the children are placed
    // here to have their geometry from the start.
    placeContent();
}

QColor AICharacterPortrait::parseColor(std::string_view text) {
    return QColor::fromRgba(parseColorText(text).value_or(kPlaceholderIcon));
}

std::string AICharacterPortrait::assetPathOf(const std::string& portraitPath) {
    // Searching backwards from position 0 can match only at the very start, so "art/assets/x.png"
    // still gets the prefix.
    if (portraitPath.rfind("assets/", 0) == 0) {
        return portraitPath;
    }
    return "assets/" + portraitPath;
}

QRectF AICharacterPortrait::squareRect() const {
    const QRectF all(rect());
    const double edge = std::min(all.width(), all.height());
    // Half the surplus is taken from each side: a 130 pixel widget with size 100 gives an inset of
    // 15. A widget smaller than the size gives 0, so its whole area is used.
    const double inset = std::max(0.0, (edge - m_size) / 2);
    return all.adjusted(inset, inset, -inset, -inset);
}

QWidget* AICharacterPortrait::buildImageOrFallback(const std::string& path, const std::string& name,
                                                   const QColor& primary, const QColor& accent) {
    // Every route that ends in the colour wash must also set m_shown to colorFallback, since
    // buildColorFallback is const and leaves it alone.
    const auto fallback = [this, name, primary, accent] { return buildColorFallback(name, primary, accent); };
    if (path.empty()) {
        m_shown = Shown::colorFallback;
        return fallback();
    }
    const std::string assetPath = assetPathOf(path);
    // The developer's copy, inside the checkout's assets folder only, and only in debug builds.
    const auto developerFile = developerArtPath(assetPath);
    const QString developer = developerFile ? QString::fromStdString(*developerFile) : QString();
    // An empty path counts as no file, which covers the case where there is no developer path.
    const bool hasDeveloperFile = checkFileExists(developer);
    // The ending is compared with case, so "face.SVG" takes the raster route.
    const bool vector = path.size() >= 4 && path.compare(path.size() - 4, 4, ".svg") == 0;

    if (vector) {
        if (hasDeveloperFile) {
            m_shown = Shown::developerSvg;
            return buildSvgFromFile(developer, m_size);
        }
        const auto file = AssetBundle::instance().resolve(assetPath);
        auto renderer = std::make_shared<QSvgRenderer>(file ? QString::fromStdString(*file) : QString());
        // Validity is tested before the view is made, because svgView itself would accept a broken
        // image and stay blank.
        if (file && renderer->isValid()) {
            m_shown = Shown::assetSvg;
            return svgView(std::move(renderer), m_size);
        }
        // A vector asset that cannot be read keeps showing the colours it was loading over.
        m_shown = Shown::colorFallback;
        return fallback();
    }

    if (hasDeveloperFile) {
        bool fellBack = false;
        QWidget* view = buildImageFromFile(
            developer,
            [&] {
                // Capturing by reference works because buildImageFromFile calls the function
                // before it returns and does not keep it.
                fellBack = true;
                return fallback();
            },
            m_size);
        m_shown = fellBack ? Shown::colorFallback : Shown::developerImage;
        return view;
    }
    // Loaded once up front to choose between art and colours; the view below keeps only the path
    // and asks paintArt for the picture at each paint.
    if (loadArtImage(assetPath).isNull()) {
        m_shown = Shown::colorFallback;
        return fallback();
    }
    m_shown = Shown::assetImage;
    auto* view = new PaintedView(
        [assetPath](QPainter& painter, const QRectF& box) { paintArt(painter, assetPath, box, ArtFit::cover); });
    view->resize(squareSize(m_size));
    return view;
}

QWidget* AICharacterPortrait::buildColorFallback(const std::string& name, const QColor& primary,
                                                 const QColor& accent) const {
    const QString text = QString::fromStdString(name);
    const QString initial = text.isEmpty() ? QStringLiteral("?") : text.left(1).toUpper();
    const double size = m_size;
    // Everything is captured by value, so painting does not reach back into the portrait. The name
    // "mira" shows "M", and an empty name shows "?".
    auto* view = new PaintedView([initial, primary, accent, size](QPainter& painter, const QRectF& box) {
        QLinearGradient wash(box.topLeft(), box.bottomRight());
        wash.setColorAt(0, withOpacity(primary, 0.3));
        wash.setColorAt(1, withOpacity(primary, 0.6));
        painter.fillRect(box, wash);
        QFont font;
        // At size 100 the letter is 50 pixels high; the minimum of 1 is there because QFont
        // rejects a pixel size of 0.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(0.5 * size))));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(accent);
        painter.drawText(box, Qt::AlignCenter, initial);
    });
    view->resize(squareSize(m_size));
    return view;
}

void AICharacterPortrait::buildPlaceholder(QPainter& painter, const QRectF& square) const {
    const double border = 0.04 * m_size;
    const double radius = 0.1 * m_size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kPlaceholderFill));
    painter.drawRoundedRect(square, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(kPlaceholderFrame), border));
    // A pen is centred on its path, so the path moves in by half the border to keep the line
    // inside the square. At size 100 the border is 4, the inset 2 and the corner radius 10 - 2 =
    // 8.
    const QRectF inset = square.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.drawRoundedRect(inset, std::max(radius - border / 2, 0.0), std::max(radius - border / 2, 0.0));
    MaterialIcons::paint(painter, MaterialIcons::smartToy, square, 0.5 * m_size, QColor::fromRgba(kPlaceholderIcon));
}

void AICharacterPortrait::placeContent() {
    const QRectF square = squareRect();
    if (m_clip) {
        const double border = 0.04 * m_size;
        // Leaves the border free, since children are painted over their parent and would hide it.
        // At size 100 the content gets 92 x 92 pixels with corner radius 8.
        const QRect inner = square.adjusted(border, border, -border, -border).toAlignedRect();
        m_clip->setGeometry(inner);
        QPainterPath rounded;
        const double radius = 0.08 * m_size;
        rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(inner.size())), radius, radius);
        // The mask cuts the content's corners, which the parent's rounded border cannot do. It is
        // in the clip widget's own coordinates, so it starts at (0, 0) and must be rebuilt
        // whenever the size changes.
        m_clip->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
        if (m_outer) {
            m_outer->setGeometry(m_clip->rect());
        }
    } else if (m_outer) {
        m_outer->setGeometry(square.toAlignedRect());
    }
}

void AICharacterPortrait::resizeEvent(QResizeEvent*) { placeContent(); }

void AICharacterPortrait::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square = squareRect();
    if (!m_personality) {
        buildPlaceholder(painter, square);
        return;
    }
    if (!m_showFrame) {
        return;
    }
    const double border = 0.04 * m_size;
    const double radius = 0.1 * m_size;
    // The glow goes first so that the border lies on top of it.
    paintBoxShadow(painter, square, radius, frameGlow(m_primary, m_size));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_primary, border));
    const QRectF inset = square.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.drawRoundedRect(inset, std::max(radius - border / 2, 0.0), std::max(radius - border / 2, 0.0));
}

} // namespace zd
