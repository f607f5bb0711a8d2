/*
 * Draws one side's framed portrait as stacked widgets: the frame with its glow and border, an
 * inner layer with a rounded mask, and an overlay with the texts and pills. The constructor
 * settles the colours, builds the inner layer, the portrait and the overlay in that order, then
 * places them. Nothing changes the inputs afterwards, and the painting relies on that. Both layers
 * point back to the frame and read its inputs and colours when they paint, while geometry flows
 * from frameRect() through placeChildren(). An avatar wins over a character portrait, and with
 * neither the inner layer paints a figure itself.
 */
#include "widgets/player_portrait_frame.h"

#include "utils/color_text.h"
#include "widgets/ai_character_portrait.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zd {

namespace {

// Replaces the colour's own alpha instead of multiplying it. The clamp keeps the value in the
// range setAlphaF() accepts.
QColor frameOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// Rounds to whole pixels, 14.4 giving 14, and stops at 1 because QFont rejects a pixel size of
// zero or less.
QFont frameFont(double pixelSize, bool bold, bool italic = false) {
    QFont font;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

const MaterialSwatch& sideSwatch(bool red) { return red ? MaterialColors::red : MaterialColors::blue; }

// margin() measures both shadows, so a larger blur, spread or offset here can enlarge the whole
// widget.
BoxShadow activeGlow(const QColor& accent) { return BoxShadow{frameOpacity(accent, 0.5), {}, 12, 2}; }
BoxShadow restingShadow() { return BoxShadow{QColor(0, 0, 0, 77), QPointF(0, 2), 4, 0}; }

} // namespace

// The clipped inside of the frame: the primary-colour wash and, for a human without avatar, the
// faint person figure; the portrait and the overlay sit on it.
class PlayerPortraitFrame::Inner : public QWidget {
public:
    explicit Inner(PlayerPortraitFrame* frame) : QWidget(frame), m_frame(frame) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The key takes in this widget but neither m_primary nor the inputs. A setter for one of
        // those would have to extend the key, or an old picture could be shown again.
        m_kept.paint(painter, rect(), KeptFrame::Key().add(*this).value(), [&] { paintWash(painter); });
    }

private:
    void paintWash(QPainter& painter) const {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QLinearGradient wash(box.topLeft(), box.bottomLeft());
        // Both ends are translucent and lie over the black box that paintFrame() puts underneath.
        wash.setColorAt(0, frameOpacity(m_frame->m_primary, 0.2));
        wash.setColorAt(1, QColor(0, 0, 0, 222));
        painter.fillRect(box, wash);
        if (!m_frame->m_inputs.avatar && !m_frame->m_inputs.personality) {
            const double h = m_frame->m_inputs.height;
            MaterialIcons::paint(painter, MaterialIcons::person, box, 0.35 * h, frameOpacity(m_frame->m_primary, 0.15));
        }
    }

    PlayerPortraitFrame* m_frame;
    KeptFrame m_kept;
};

// Above the portrait: the bottom shade, the name and title, the "TURN" pill and the tag.
class PlayerPortraitFrame::Overlay : public QWidget {
public:
    // The parent is the inner layer and not the frame, so the rounded mask clips the overlay as
    // well.
    explicit Overlay(PlayerPortraitFrame* frame, QWidget* parent) : QWidget(parent), m_frame(frame) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The frame's inputs never change: what the overlay shows moves only with its size.
        m_kept.paint(painter, rect(), KeptFrame::Key().add(*this).value(), [&] { paintOverlay(painter); });
    }

private:
    void paintOverlay(QPainter& painter) const {
        painter.setRenderHint(QPainter::Antialiasing);
        const PlayerPortraitFrameInputs& in = m_frame->m_inputs;
        const double h = in.height;
        const QRectF box(rect());

        // The share is of the frame's full height, not of this slightly smaller box: at height 120
        // the shade covers the lowest 42 pixels.
        const QRectF shadeBox(box.left(), box.bottom() - 0.35 * h, box.width(), 0.35 * h);
        QLinearGradient shade(shadeBox.topLeft(), shadeBox.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 204));
        painter.fillRect(shadeBox, shade);

        if (in.showName) {
            paintName(painter, box, h);
        }
        if (in.isActiveTurn) {
            paintTurnPill(painter, box, h);
        }
        paintTag(painter, box, h);
    }

private:
    // Lays out the name and the optional title as one block ending 6 pixels above the bottom, so a
    // name without a title sits lower. Both are elided to the width left after 6 pixels on each
    // side: an inner width of 156 leaves 144.
    void paintName(QPainter& painter, const QRectF& box, double h) const {
        const PlayerPortraitFrameInputs& in = m_frame->m_inputs;
        const double width = box.width() - 12;
        if (width <= 0) {
            return;
        }
        const QFont nameFont = frameFont(0.12 * h, true);
        const QFontMetricsF nameMetrics(nameFont);
        const QString name = nameMetrics.elidedText(m_frame->displayName(), Qt::ElideRight, width);
        QString title;
        QFont titleFont = frameFont(0.09 * h, false, true);
        const QFontMetricsF titleMetrics(titleFont);
        if (in.personality && !in.personality->character.title.empty()) {
            title =
                titleMetrics.elidedText(QString::fromStdString(in.personality->character.title), Qt::ElideRight, width);
        }
        const double total = nameMetrics.height() + (title.isEmpty() ? 0 : titleMetrics.height());
        double y = box.bottom() - 6 - total;

        // The name becomes a path because paintPathShadow() needs an outline. addText() takes the
        // baseline, hence the ascent added to the top edge, and the shadow is painted first so
        // that the white letters lie over it.
        QPainterPath glyphs;
        glyphs.addText(QPointF(box.left() + 6, y + nameMetrics.ascent()), nameFont, name);
        paintPathShadow(painter, glyphs, BoxShadow{QColor(0, 0, 0), {}, 4, 0});
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(glyphs);
        y += nameMetrics.height();
        if (!title.isEmpty()) {
            painter.setFont(titleFont);
            painter.setPen(frameOpacity(Qt::white, 0.7));
            painter.drawText(QRectF(box.left() + 6, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             title);
        }
    }

    // Sizes the pill from its content and hangs it from the top right corner. At height 120 the
    // icon is 12 wide, so the width is 6 + 12 + 2 + text + 6, or 26 plus the text.
    void paintTurnPill(QPainter& painter, const QRectF& box, double h) const {
        const QFont font = frameFont(0.08 * h, true);
        const QFontMetricsF metrics(font);
        const QString text = QStringLiteral("TURN");
        const double icon = 0.1 * h;
        const double padX = 6;
        const double padY = 2;
        const double contentHeight = std::max(icon, metrics.height());
        const double textWidth = metrics.horizontalAdvance(text);
        const QSizeF size(padX * 2 + icon + 2 + textWidth, padY * 2 + contentHeight);
        const QRectF pill(box.right() - 6 - size.width(), box.top() + 6, size.width(), size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kTurnGreen));
        // Half the height caps the radius, so a low pill gets fully round ends while one 24 high
        // keeps 8.
        const double radius = std::min(8.0, pill.height() / 2);
        painter.drawRoundedRect(pill, radius, radius);
        const double midY = pill.center().y();
        MaterialIcons::paint(painter, MaterialIcons::playArrow, QRectF(pill.left() + padX, midY - icon / 2, icon, icon),
                             icon, Qt::white);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(
            QRectF(pill.left() + padX + icon + 2, midY - metrics.height() / 2, textWidth + 1, metrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, text);
    }

    void paintTag(QPainter& painter, const QRectF& box, double h) const {
        const QFont font = frameFont(0.1 * h, true);
        const QFontMetricsF metrics(font);
        const QString& label = m_frame->m_inputs.label;
        const double padX = 6;
        const double padY = 2;
        const QRectF tag(box.left() + 6, box.top() + 6, metrics.horizontalAdvance(label) + 2 * padX,
                         metrics.height() + 2 * padY);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_frame->tagColor());
        painter.drawRoundedRect(tag, 4, 4);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(tag, Qt::AlignCenter, label);
    }

    PlayerPortraitFrame* m_frame;
    KeptFrame m_kept;
};

PlayerPortraitFrame::PlayerPortraitFrame(PlayerPortraitFrameInputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const MaterialSwatch& side = sideSwatch(m_inputs.isRedSide);
    m_primary = QColor::fromRgba(side.shade(400));
    m_accent = QColor::fromRgba(side.shade(200));
    if (m_inputs.personality) {
        const CharacterAppearance& look = m_inputs.personality->character.appearance;
        // Each colour falls back by itself: a readable primary with an unreadable accent still
        // leaves the side's shade 200 as the accent.
        m_primary = parseColor(look.primaryColor).value_or(m_primary);
        m_accent = parseColor(look.accentColor).value_or(m_accent);
    }

    // The inner layer comes first because the portrait and the overlay become its children; the
    // overlay comes last so that it starts on top.
    m_inner = new Inner(this);
    if (m_inputs.avatar) {
        m_portrait = m_inputs.avatar;
        // The inner layer now owns the avatar, which is deleted with the frame. A personality
        // given along with it still supplies the colours and the name.
        m_portrait->setParent(m_inner);
    } else if (m_inputs.personality) {
        m_portrait = buildAIPortrait();
    } else {
        m_portrait = buildHumanPlaceholder();
    }
    m_overlay = new Overlay(this, m_inner);

    // Rounded up just as in frameRect(), so the box starts on a whole pixel. Height 120 at 4:3
    // gives a widget of 160 + 2m by 120 + 2m.
    const int m = static_cast<int>(std::ceil(margin()));
    const double h = std::max(m_inputs.height, 0.0);
    resize(static_cast<int>(std::lround(h * m_inputs.aspectRatio)) + 2 * m, static_cast<int>(std::lround(h)) + 2 * m);
    // Qt holds back the resize event of a hidden widget until it is shown, so this call gives the
    // children their geometry at once.
    placeChildren();
}

std::optional<QColor> PlayerPortraitFrame::parseColor(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto value = parseColorText(text);
    if (!value) {
        return std::nullopt;
    }
    // fromRgba() keeps the alpha of the parsed value; the QColor constructor taking a QRgb would
    // ignore it.
    return QColor::fromRgba(*value);
}

// Taken from the side and not from m_primary, so the tag still tells red from blue when a
// character brings its own colours.
QColor PlayerPortraitFrame::tagColor() const { return QColor::fromRgba(sideSwatch(m_inputs.isRedSide).shade(800)); }

QColor PlayerPortraitFrame::borderColor() const {
    return m_inputs.isActiveTurn ? m_accent : frameOpacity(m_primary, 0.6);
}

QString PlayerPortraitFrame::displayName() const {
    if (m_inputs.personality) {
        return QString::fromStdString(m_inputs.personality->character.name);
    }
    return m_inputs.sideName;
}

double PlayerPortraitFrame::margin() const {
    // The same room on either turn, so the frame keeps its place when the turn changes.
    return std::max(shadowReach(activeGlow(Qt::black)), shadowReach(restingShadow()));
}

// Depends on the inputs alone, not on the widget's current size: stretching the widget leaves the
// box unchanged at the top left.
QRectF PlayerPortraitFrame::frameRect() const {
    const double m = std::ceil(margin());
    return QRectF(m, m, std::max(m_inputs.height, 0.0) * m_inputs.aspectRatio, std::max(m_inputs.height, 0.0));
}

QWidget* PlayerPortraitFrame::buildHumanPlaceholder() {
    // The faint figure is painted by the inner layer itself: there is no view to place.
    return nullptr;
}

QWidget* PlayerPortraitFrame::buildAIPortrait() {
    m_characterPortrait = new AICharacterPortrait(m_inputs.personality, 0.8 * m_inputs.height, false, m_inner);
    return m_characterPortrait;
}

void PlayerPortraitFrame::placeChildren() {
    const QRectF box = frameRect();
    const double border = borderWidth();
    // toAlignedRect() rounds outward, so fractional sizes leave no gap inside the border. With
    // border 2, a 160 by 120 box leaves 156 by 116.
    const QRect inner = box.adjusted(border, border, -border, -border).toAlignedRect();
    m_inner->setGeometry(inner);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(inner.size())), 6, 6);
    // The mask is in the inner layer's own coordinates, hence the origin at 0, 0. It clips the
    // children too, which keeps a square avatar within the rounded corners.
    m_inner->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    // The QPointer turns null if the portrait is deleted elsewhere; the plain avatar pointer is
    // merely compared here, not followed.
    if (m_portrait) {
        if (m_portrait == m_inputs.avatar) {
            m_portrait->setGeometry(m_inner->rect());
        } else {
            const QSize size = m_portrait->size();
            // Centres the portrait at its own size: 96 by 96 inside 156 by 116 lands at 30, 10.
            m_portrait->move((inner.width() - size.width()) / 2, (inner.height() - size.height()) / 2);
        }
    }
    m_overlay->setGeometry(m_inner->rect());
    m_overlay->raise();
}

void PlayerPortraitFrame::resizeEvent(QResizeEvent*) { placeChildren(); }

void PlayerPortraitFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_kept.paint(painter, rect(), KeptFrame::Key().add(*this).value(), [&] { paintFrame(painter); });
}

void PlayerPortraitFrame::paintFrame(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = frameRect();
    // The shadow goes first because the black box must cover its middle, and the border goes last,
    // over the edge of that box.
    paintBoxShadow(painter, box, 8, m_inputs.isActiveTurn ? activeGlow(m_accent) : restingShadow());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(box, 8, 8);
    const double border = borderWidth();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(borderColor(), border));
    // A pen is centred on its path, so the path moves in by half the width to keep the stroke
    // inside the box. With border 3 the inset is 1.5 and the radius 6.5, which puts the outer edge
    // back at radius 8.
    painter.drawRoundedRect(box.adjusted(border / 2, border / 2, -border / 2, -border / 2), 8 - border / 2,
                            8 - border / 2);
}

} // namespace zd
