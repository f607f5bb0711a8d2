/*
 * Paints a card face back to front: shadows, background, art or placeholder, top bar, name bar,
 * then the border. paint() sets up the rounded clip and the dimming that the layer painters rely
 * on, so they are meant to run inside it. Lengths mostly come from scale(), which is 1 at a width
 * of 160, while font sizes switch on compact(). The shaped name and its blurred shadow are kept in
 * a cache shared by all faces. The widget at the end adds a margin wide enough for the shadows and
 * paints the face inside it.
 */
#include "widgets/game_card_preview.h"

#include "utils/card_colors.h"
#include "widgets/art_loader.h"
#include "widgets/elided_text.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"
#include "widgets/temp_art_overlay.h"

#include <QCache>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace zd {

namespace {

// Replaces the colour's own alpha rather than multiplying it. The clamp matters because
// glowOpacity is a public field and may hold a value outside 0 to 1.
QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// The name of a face as it is drawn: its glyphs from the text box's corner, and their shadow
// blurred once into an image at the device's scale. A hand repaints its faces often and their
// names seldom change, so neither the shaping nor the blur is done again for the same name.
struct NameText {
    // Outlines in logical units, so they can be filled at any position after a translate.
    QPainterPath glyphs;
    // Sized in device pixels, unlike shadowBox, which is in logical units; drawing one into the
    // other undoes the device scale.
    QImage shadow;
    QRectF shadowBox; // where the shadow image lies, from the text box's corner
};

// The result refers to an entry owned by the cache, and a later call may evict it, so use it
// before asking for another name. The cache is shared and unlocked, so calls must stay on one
// thread.
const NameText& nameText(const QStringList& lines, const QFont& font, QSizeF box, double deviceScale) {
    static QCache<QString, NameText> cache(256);
    // Sizes are keyed in steps of 1/64: a width of 120.5 becomes 7712. Tiny floating-point
    // differences therefore still find the same entry.
    const auto keyed = [](double value) { return QString::number(std::llround(value * 64.0)); };
    // Everything that changes the glyphs or the blur has to be in the key. The control characters
    // keep the line breaks and the fields apart, so the same words broken at another place get
    // their own entry.
    const QString key = lines.join(QChar(0x1F)) + QChar(0x1E) + font.key() + QChar(0x1E) + keyed(box.width()) + 'x' +
                        keyed(box.height()) + '@' + keyed(deviceScale);
    if (const NameText* kept = cache.object(key)) {
        return *kept;
    }
    auto text = std::make_unique<NameText>();
    text->glyphs = centredTextPath(lines, font, QRectF(QPointF(0, 0), box));
    const BoxShadow shadow{QColor(Qt::black), {}, 4, 0};
    // The extra pixel leaves room for antialiased edges beyond the blur.
    const double reach = shadowReach(shadow) + 1;
    text->shadowBox = text->glyphs.boundingRect().adjusted(-reach, -reach, reach, reach);
    // Rounded up so no edge is lost, and at least 1 so the image is never null: 50.2 by 20 at
    // scale 2 gives 101 by 40 pixels.
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(text->shadowBox.width() * deviceScale))),
                       std::max(1, static_cast<int>(std::ceil(text->shadowBox.height() * deviceScale))));
    text->shadow = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    text->shadow.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is handed to the cache.
        QPainter layer(&text->shadow);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.scale(deviceScale, deviceScale);
        // Comes after the scale, so it is in logical units; it moves the shadow box's corner onto
        // pixel 0, 0.
        layer.translate(-text->shadowBox.topLeft());
        paintPathShadow(layer, text->glyphs, shadow);
    }
    // The pointer is taken before ownership passes to the cache. It stays valid after the insert
    // because an entry costs 1 of the 256 allowed, so the new one is not rejected.
    NameText* kept = text.get();
    cache.insert(key, text.release());
    return *kept;
}

// Pixel sizes are whole numbers and must be above zero, hence the rounding and the floor of 1.
QFont faceFont(double pixelSize, bool bold) {
    QFont font;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setBold(bold);
    return font;
}

// Used both for painting and for shadowReach(), so the margin follows whatever is changed here. At
// a width of 80 the last two values are 4 and 0.5.
BoxShadow karmaShadow(const GameCardPreview& face, const QColor& karma) {
    return BoxShadow{withAlpha(karma, 0.3), {}, 8 * face.scale(), face.scale()};
}

BoxShadow glowShadow(const GameCardPreview& face, const QColor& glow) {
    return BoxShadow{withAlpha(glow, face.glowOpacity), {}, 12 * face.scale(), 3 * face.scale()};
}

} // namespace

// The card may be null: the face then shows a cost of 0, the "style" icon and an empty name.
GameCardPreview::GameCardPreview(CardModelPtr card, double width, double height)
    : m_card(std::move(card)), m_width(width), m_height(height) {}

QColor GameCardPreview::karmaFrameColor(std::string_view karma) {
    if (karma == "white") {
        return QColor::fromRgba(MaterialColors::amber.primary());
    }
    if (karma == "black") {
        return QColor::fromRgba(MaterialColors::deepPurple.primary());
    }
    if (karma == "neutral") {
        return QColor::fromRgba(MaterialColors::grey.primary());
    }
    return QColor::fromRgba(MaterialColors::blue.primary());
}

QColor GameCardPreview::getSuitColor(std::string_view suit) { return QColor::fromRgba(suitColor(suit)); }

// The first test that holds decides, so the order matters for a card that passes more than one.
// The views point at string literals and stay valid.
std::string_view GameCardPreview::getCardTypeIcon(const CardModel& card) {
    if (card.isUnit()) {
        return "person";
    }
    if (card.type == "spell") {
        return "auto_fix_high";
    }
    if (card.isSocket()) {
        return "flash_on";
    }
    if (card.isEquipment()) {
        return "shield";
    }
    return "style";
}

// A hero rank other than these three exact lower-case words falls through to the cost, as does a
// missing card.
QString GameCardPreview::rankOrCost() const {
    if (m_card && m_card->stats && m_card->stats->heroRank) {
        const std::string& rank = *m_card->stats->heroRank;
        if (rank == "jack") {
            return QStringLiteral("J");
        }
        if (rank == "queen") {
            return QStringLiteral("Q");
        }
        if (rank == "king") {
            return QStringLiteral("K");
        }
    }
    return QString::number(m_card ? m_card->cost : 0);
}

std::optional<std::string> GameCardPreview::suit() const {
    if (!m_card) {
        return std::nullopt;
    }
    if (m_card->suit) {
        return m_card->suit;
    }
    return m_card->stats ? m_card->stats->suit : std::nullopt;
}

double GameCardPreview::shadowReach() const {
    const QColor karma = karmaFrameColor(m_card ? m_card->karma : std::string());
    // The zd:: is needed: inside the class the plain name finds this method instead of the free
    // function.
    double reach = zd::shadowReach(karmaShadow(*this, karma));
    if (glowColor) {
        reach = std::max(reach, zd::shadowReach(glowShadow(*this, *glowColor)));
    }
    // The larger of the two, not their sum, because both shadows start from the same box and
    // overlap.
    return reach;
}

void GameCardPreview::paint(QPainter& painter, QPointF topLeft) const {
    const QRectF box(topLeft, QSizeF(m_width, m_height));
    // Covers zero and negative sizes, and returns before save() so there is nothing to restore.
    if (box.isEmpty()) {
        return;
    }
    const QColor karma = karmaFrameColor(m_card ? m_card->karma : std::string());
    const double radius = cornerRadius();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The frame's shadows stay at full strength whether or not the face is dimmed.
    paintBoxShadow(painter, box, radius, karmaShadow(*this, karma));
    if (glowColor) {
        paintBoxShadow(painter, box, radius, glowShadow(*this, *glowColor));
    }

    // One path serves as background and as clip, so the art and the bars cannot spill past the
    // rounded corners.
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColor.value_or(QColor(Qt::black)));
    painter.drawPath(shape);

    // This inner state holds the clip and the dimming; it is restored before the border, which is
    // therefore drawn unclipped and undimmed.
    painter.save();
    // Intersecting keeps a clip the caller has already set.
    painter.setClipPath(shape, Qt::IntersectClip);
    // Multiplied so the caller's own opacity still counts: 0.8 on a dimmed face becomes 0.4. The
    // background is already down, so dimmed layers fade towards it.
    painter.setOpacity(painter.opacity() * (dimmed ? 0.5 : 1.0));
    paintArtLayer(painter, box);
    paintTopBar(painter, box);
    paintNameBar(painter, box);
    painter.restore();

    // The border over everything, inside the face's edge.
    const double border = borderWidth();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(karma, border));
    // A pen is centred on its path, so the path moves in by half the border. At a width of 160 the
    // border is 2.5, the inset 1.25 and the corner radius 8.75 instead of 10.
    const QRectF inset = box.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    const double insetRadius = std::max(radius - border / 2, 0.0);
    painter.drawRoundedRect(inset, insetRadius, insetRadius);
    painter.restore();
}

void GameCardPreview::paintArtLayer(QPainter& painter, const QRectF& box) const {
    // These checks are what let buildCardArt() dereference the card and its art without testing
    // them again.
    if (m_card && m_card->art && !m_card->art->imagePath.empty()) {
        buildCardArt(painter, box);
    } else {
        buildArtPlaceholder(painter, box);
    }
}

void GameCardPreview::buildCardArt(QPainter& painter, const QRectF& box) const {
    // Art that does not load leaves the background showing.
    if (!paintArt(painter, m_card->art->imagePath, box, ArtFit::cover)) {
        return;
    }
    if (m_card->art->isTemp) {
        painter.save();
        // The ribbon is given only a size, so the origin is moved to the face's corner first.
        painter.translate(box.topLeft());
        paintTempRibbon(painter, box.size(),
                        TempRibbonStyle{0.08, QColor(Qt::white), QColor::fromRgba(0xFFE53935), 0.15});
        painter.restore();
    }
}

void GameCardPreview::buildArtPlaceholder(QPainter& painter, const QRectF& box) const {
    const QColor karma = karmaFrameColor(m_card ? m_card->karma : std::string());
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(karma, 0.15));
    // A plain rectangle is enough, since the clip set in paint() rounds its corners.
    painter.drawRect(box);
    const double iconSize = 0.3 * m_width;
    const std::string_view icon = m_card ? getCardTypeIcon(*m_card) : std::string_view("style");
    MaterialIcons::paintNamed(painter, icon, box, iconSize, withAlpha(karma, 0.4));
    painter.restore();
}

// The badge is measured before anything is drawn, because the height of the gradient behind it
// depends on the badge's bottom edge.
void GameCardPreview::paintTopBar(QPainter& painter, const QRectF& box) const {
    const double s = scale();
    const QColor karma = karmaFrameColor(m_card ? m_card->karma : std::string());
    const double padding = 6 * s;
    const double inner = borderWidth() + padding;

    const QFont costFont = faceFont(costFontSize(), true);
    const QFont suitFont = faceFont(suitFontSize(), false);
    const QFontMetricsF costMetrics(costFont);
    const QFontMetricsF suitMetrics(suitFont);
    const QString number = rankOrCost();
    const auto suitWord = suit();
    // Stays empty without a suit word, so a non-empty symbol below also proves that suitWord can
    // be dereferenced.
    const QString symbol = suitWord && m_card ? QString::fromStdString(m_card->suitSymbol()) : QString();

    // The badge: the number at line height 1.0, the suit below it at 1.3, 1 pixel apart.
    const double badgePad = (compact() ? 3 : 4) * s;
    const double numberHeight = costFontSize();
    // With a suit on a tall face 160 wide this is 1 + 14 * 1.3 = 19.2, making the badge 17 + 19.2
    // + 8 = 44.2 high.
    const double suitHeight = symbol.isEmpty() ? 0 : 1 + suitFontSize() * 1.3;
    const double badgeWidth = std::max(costMetrics.horizontalAdvance(number),
                                       symbol.isEmpty() ? 0.0 : suitMetrics.horizontalAdvance(symbol)) +
                              2 * badgePad;
    // The minimum width keeps a narrow number from giving a badge thinner than it is high: without
    // a suit it is at least square, 25 by 25 at a width of 160 on a tall face.
    const QRectF badge(box.left() + inner, box.top() + inner, std::max(badgeWidth, numberHeight + 2 * badgePad),
                       numberHeight + suitHeight + 2 * badgePad);

    // The bar's gradient, from black at 68 % down to nothing, behind the row.
    const QRectF bar(box.left(), box.top(), box.width(), badge.bottom() + padding - box.top());
    QLinearGradient shade(bar.topLeft(), bar.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 173));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.fillRect(bar, shade);

    paintBoxShadow(painter, badge, 4, BoxShadow{QColor(0, 0, 0, 128), {}, 4, 0});
    painter.setBrush(withAlpha(karma, 0.72));
    painter.drawRoundedRect(badge, 4, 4);
    painter.setFont(costFont);
    painter.setPen(Qt::black);
    const QRectF numberBox(badge.left(), badge.top() + badgePad, badge.width(), numberHeight);
    painter.drawText(numberBox, Qt::AlignHCenter | Qt::AlignVCenter, number);
    if (!symbol.isEmpty()) {
        painter.setFont(suitFont);
        painter.setPen(getSuitColor(*suitWord));
        painter.drawText(QRectF(badge.left(), numberBox.bottom() + 1, badge.width(), suitFontSize() * 1.3),
                         Qt::AlignHCenter | Qt::AlignVCenter, symbol);
    }

    // The type label takes the rest of the row.
    const double gap = (compact() ? 4 : 6);
    const QFont typeFont = [&] {
        QFont font = faceFont(typeFontSize(), true);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        return font;
    }();
    // Measured after the letter spacing is set, so the elision below counts it.
    const QFontMetricsF typeMetrics(typeFont);
    const double labelLeft = badge.right() + gap;
    const double labelRight = box.right() - inner;
    // A wide badge on a narrow face can use up the row; the label is then left out. At a width of
    // 160 with a 25 wide badge it runs from 39.5 to 151.5.
    if (labelRight - labelLeft > 2) {
        const double labelHeight = typeMetrics.height() + 2 * badgePad * 0.6;
        const QRectF label(labelLeft, badge.top(), labelRight - labelLeft, labelHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(karma, 0.65));
        painter.drawRoundedRect(label, 4, 4);
        // Upper-cased before eliding, since capitals take a different width.
        const QString type = QString::fromStdString(m_card ? m_card->type : std::string()).toUpper();
        const QRectF textBox = label.adjusted(badgePad, 0, -badgePad, 0);
        painter.setFont(typeFont);
        painter.setPen(Qt::black);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         typeMetrics.elidedText(type, Qt::ElideRight, textBox.width()));
    }
    painter.restore();
}

// Repeats the measuring of paintNameBar(), which places its text inside this band; change the
// font, padding or line limit in both.
QRectF GameCardPreview::nameBarRect() const {
    const double s = scale();
    const QFont nameFont = faceFont(nameFontSize(), true);
    const double padding = 6 * s;
    const double inner = borderWidth() + padding;
    const double textWidth = std::max(1.0, m_width - 2 * inner);
    const QString name = QString::fromStdString(m_card ? m_card->name : std::string());
    // At least one line's height, so an empty name still gets a band.
    const double textHeight =
        std::max(elidedTextHeight(name, nameFont, textWidth, 2), QFontMetricsF(nameFont).height());
    // At a width of 160 this is the text plus 22.5: 8.5 below it for border and padding, and 14
    // above it where the gradient fades out.
    const double barHeight = textHeight + 2 * padding + borderWidth() + 8 * s;
    return QRectF(0, m_height - barHeight, m_width, barHeight);
}

void GameCardPreview::paintNameBar(QPainter& painter, const QRectF& box) const {
    const double s = scale();
    const QFont nameFont = faceFont(nameFontSize(), true);
    const double padding = 6 * s;
    const double inner = borderWidth() + padding;
    const double textWidth = std::max(1.0, box.width() - 2 * inner);
    const QString name = QString::fromStdString(m_card ? m_card->name : std::string());
    const QStringList lines = elidedLines(name, nameFont, textWidth, 2);
    const double textHeight =
        std::max(elidedTextHeight(name, nameFont, textWidth, 2), QFontMetricsF(nameFont).height());
    const QRectF bar = nameBarRect().translated(box.topLeft());

    // Black at 76 % at the foot, 64 % half-way up, nothing at the top.
    QLinearGradient shade(bar.bottomLeft(), bar.topLeft());
    shade.setColorAt(0.0, QColor(0, 0, 0, 194));
    shade.setColorAt(0.5, QColor(0, 0, 0, 163));
    shade.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.save();
    painter.fillRect(bar, shade);
    // Anchored to the foot, so a second line makes the text grow upwards.
    const QRectF textBox(box.left() + inner, box.bottom() - inner - textHeight, textWidth, textHeight);
    const QTransform device = painter.deviceTransform();
    // The root of the determinant is the mean scale of the whole transform and ignores rotation: a
    // painter scaled by 1.5 on a display of ratio 2 gives 3. The floor keeps a collapsed transform
    // from producing a zero scale.
    const double deviceScale = std::max(1e-3, std::sqrt(std::abs(device.determinant())));
    const NameText& text = nameText(lines, nameFont, textBox.size(), deviceScale);
    painter.translate(textBox.topLeft());
    // The image was rounded up to whole pixels, so it is slightly resampled to fit the shadow box.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(text.shadowBox, text.shadow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(text.glyphs);
    painter.restore();
}

// The margin is worked out once, from the stored face because the parameter has been moved from.
// Rounding it up puts the face on a whole pixel.
GameCardPreviewWidget::GameCardPreviewWidget(GameCardPreview face, QWidget* parent)
    : QWidget(parent), m_face(std::move(face)), m_margin(std::ceil(m_face.shadowReach())) {
    setAttribute(Qt::WA_TranslucentBackground);
    // sizeHint() reads the face and the margin, so both must be set by now.
    resize(sizeHint());
}

QPointF GameCardPreviewWidget::faceOrigin() const { return {m_margin, m_margin}; }

QSize GameCardPreviewWidget::sizeHint() const {
    // Rounded up so the far edge is not cut: a 160.5 wide face with a margin of 10 gives 181.
    return {static_cast<int>(std::ceil(m_face.width() + 2 * m_margin)),
            static_cast<int>(std::ceil(m_face.height() + 2 * m_margin))};
}

void GameCardPreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_face.paint(painter, faceOrigin());
}

} // namespace zd
