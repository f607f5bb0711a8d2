/*
 * Shows one socket as a painted tile, animates a card's arrival and departure, and turns clicks
 * into callbacks. New inputs are compared with the kept ones to start a flash or a severance, then
 * rebuild() derives the look, the tooltip, the size and the glows. A graphics effect draws what
 * passes the widget's edges and keeps a picture of the widget's own drawing, so a change to that
 * drawing must drop the picture as well as ask for an update. While the severance plays, the
 * widget paints nothing itself and takes no taps; the effect calls back into the slot to draw it.
 */
#include "screens/debug/widgets/socket_slot.h"

#include "platform/number_format.h"
#include "screens/debug/widgets/checkout_card_art_image.h"
#include "screens/debug/widgets/zerith_severance_painter.h"
#include "utils/easing.h"
#include "vfx/overlay_paint.h"
#include "widgets/animation_clock.h"
#include "widgets/card_detail_dialog.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"

#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace zd {

using overlay_paint::atOpacity;

namespace {

constexpr double kTileRadius = 4;
constexpr double kToggleSize = 16;
// With kToggleSize this makes up the 18 pixels of kUnderHeight, so the three have to change
// together.
constexpr double kToggleSpace = 2;
// The power toggle with its space above, or the empty gap of a compact tile.
constexpr double kUnderHeight = 18;

constexpr QRgb kAmber = 0xFFFFC107;
constexpr QRgb kDeepPurple = 0xFF673AB7;
constexpr QRgb kGrey = 0xFF9E9E9E;

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
QColor argb(QRgb rgba) { return QColor::fromRgba(rgba); }
QColor black(double opacity) { return atOpacity(Qt::black, opacity); }
QColor white(double opacity) { return atOpacity(Qt::white, opacity); }

QPainterPath roundedBox(const QRectF& box, double radius) {
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    return path;
}

// Rounds to whole pixels and keeps at least 1, because QFont refuses a pixel size of zero or less.
QFont boldFont(double pixelSize) {
    QFont font;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setBold(true);
    return font;
}

// The match is exact, and a string other than these two, the empty one included, gives grey.
QColor karmaColor(const std::string& karma) {
    if (karma == "white") {
        return argb(kAmber);
    }
    if (karma == "black") {
        return argb(kDeepPurple);
    }
    return argb(kGrey);
}

// Art with an empty path counts as no art, so the tile falls back to the type icon.
bool hasArt(const CardModel& card) { return card.art && !card.art->imagePath.empty(); }

} // namespace

// What reaches beyond the widget's own rectangle (over the gaps between the slots): the tile's
// glows beneath it, and the severance view while it swells past the tile's edges, which is then
// drawn in place of the widget.
class SocketSlotGlowEffect : public QGraphicsEffect {
public:
    explicit SocketSlotGlowEffect(QObject* parent) : QGraphicsEffect(parent) {}

    // The tile is given in the widget's coordinates; draw() moves it to where the source stands.
    // The bounding rectangle depends on the glows, so it is renewed whenever they change, or a
    // larger glow would be cut off at the old bounds.
    void setGlows(std::vector<BoxShadow> glows, QRectF tile) {
        m_glows = std::move(glows);
        m_tile = tile;
        updateBoundingRect();
        update();
    }

    // Paints over the widget's own rectangle and up to reach beyond it, in the widget's
    // coordinates; empty: the widget draws itself.
    void setOverlay(std::function<void(QPainter&)> paint, double reach) {
        m_overlay = std::move(paint);
        // Tested after the move, so clearing the overlay also takes back the room it needed.
        m_overlayReach = m_overlay ? reach : 0.0;
        updateBoundingRect();
        update();
    }

    // The widget's own drawing changed: the next frame draws it anew.
    void invalidateTile() { m_tilePicture = QPixmap(); }

    // Grows the widget's rectangle equally on all sides by the largest single reach, not by the
    // sum, since the glows and the overlay share the same centre. Each reach is rounded up to
    // whole pixels: an overlay reaching 3.4 gets 4.
    QRectF boundingRectFor(const QRectF& rect) const override {
        double reach = std::ceil(m_overlayReach);
        for (const BoxShadow& glow : m_glows) {
            reach = std::max(reach, std::ceil(shadowReach(glow)));
        }
        return rect.adjusted(-reach, -reach, reach, reach);
    }

protected:
    // Paints the glows first so that they lie beneath, then either the overlay or the widget's
    // picture.
    void draw(QPainter* painter) override {
        const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        for (const BoxShadow& glow : m_glows) {
            paintBoxShadow(*painter, m_tile.translated(source.topLeft()), kTileRadius, glow);
        }
        painter->restore();
        if (m_overlay) {
            painter->save();
            painter->translate(source.topLeft());
            m_overlay(*painter);
            painter->restore();
            // Returning here leaves the source undrawn, so the overlay stands in place of the
            // widget instead of over it.
            return;
        }
        // The widget as drawn into a pixmap of its own, placed where it stands (see BoxShadowEffect).
        // The pixmap is kept until the widget's drawing changes or the frame's resolution does:
        // a frame that shows the same tile copies it.
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        if (m_tilePicture.isNull() || ratio != m_tilePictureRatio) {
            // Renders the widget through its paintEvent and stores the offset at which the picture
            // has to be laid down. NoPad keeps the picture to the widget's own bounds, as the
            // glows are already painted.
            m_tilePicture = sourcePixmap(Qt::LogicalCoordinates, &m_tilePictureOffset, QGraphicsEffect::NoPad);
            m_tilePictureRatio = ratio;
        }
        if (!m_tilePicture.isNull()) {
            painter->drawPixmap(m_tilePictureOffset, m_tilePicture);
        } else {
            // With no picture to be had, the widget is drawn straight to the painter.
            drawSource(painter);
        }
    }

    // Qt calls this when it sees the source change, and a picture taken before that may no longer
    // match.
    void sourceChanged(ChangeFlags flags) override {
        QGraphicsEffect::sourceChanged(flags);
        invalidateTile();
    }

private:
    std::vector<BoxShadow> m_glows;
    QRectF m_tile;
    std::function<void(QPainter&)> m_overlay;
    double m_overlayReach = 0;
    QPixmap m_tilePicture;
    // Belongs to m_tilePicture: both are written by the same sourcePixmap call.
    QPoint m_tilePictureOffset;
    qreal m_tilePictureRatio = 0;
};

SocketSlot::SocketSlot(SocketSlotInputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_glow(new SocketSlotGlowEffect(this)) {
    // The widget takes ownership of the effect and deletes it, so m_glow is never deleted by hand.
    setGraphicsEffect(m_glow);
    m_flashClock = new AnimationClock(std::chrono::milliseconds(600), this);
    connect(m_flashClock, &AnimationClock::changed, this, [this] {
        refreshGlows();
        repaintTile();
    });
    // A card present from the start counts as already seen, so the first setInputs with the same
    // id does not flash.
    if (m_inputs.socketedCard) {
        m_lastCardId = m_inputs.socketedCard->card->id;
    }
    rebuild();
}

// Deleting the clocks in the destructor's body ends them while the members their callbacks use
// still exist. The severance clock may be null, which delete accepts.
SocketSlot::~SocketSlot() {
    delete m_destructionClock;
    delete m_flashClock;
}

void SocketSlot::setInputs(SocketSlotInputs inputs) {
    // Has to be read before the new inputs overwrite the old ones.
    const bool hadCard = m_inputs.socketedCard.has_value();
    m_inputs = std::move(inputs);
    // Only a slot that becomes empty is severed; one card replaced directly by another just
    // flashes. If a card arrives while a severance runs, the severance still plays to its end,
    // because only its completion clears m_isDestroying.
    if (hadCard && !m_inputs.socketedCard && !m_isDestroying) {
        startDestructionAnimation();
    }
    std::optional<std::string> cardId;
    if (m_inputs.socketedCard) {
        cardId = m_inputs.socketedCard->card->id;
    }
    // Compares ids, not card objects: "a" followed by "b" flashes, "a" followed by "a" does not,
    // and an empty slot has no id to flash for.
    if (cardId && cardId != m_lastCardId) {
        // Set before the clock moves, because flashValue() answers 1, meaning no flash, until it
        // is.
        m_flashStarted = true;
        m_flashClock->reset();
        m_flashClock->forward();
    }
    // An emptied slot forgets its card, so the same card socketed later flashes again.
    m_lastCardId = std::move(cardId);
    rebuild();
}

// Replaces the clock of an earlier severance, whose value would otherwise still stand at its end.
// The caller makes sure that none is running.
void SocketSlot::startDestructionAnimation() {
    delete m_destructionClock;
    m_destructionClock = new AnimationClock(std::chrono::milliseconds(900), this);
    connect(m_destructionClock, &AnimationClock::changed, this, [this] {
        m_glow->update();
        repaintTile();
    });
    // The flag is cleared before the rebuild, which then removes the overlay and brings back the
    // tile and its toggle. The clock is left alone here, as it is the sender of the signal being
    // handled.
    connect(m_destructionClock, &AnimationClock::completed, this, [this] {
        m_isDestroying = false;
        rebuild();
    });
    // Set before rebuild(), which installs the overlay only when it finds the flag, and before the
    // clock starts, so the first frame already shows the severance.
    m_isDestroying = true;
    rebuild();
    m_destructionClock->forward();
}

double SocketSlot::destructionProgress() const {
    return m_destructionClock != nullptr ? CubicEasing::easeInOut.transform(m_destructionClock->value()) : 0.0;
}

// Runs from 0 to 1 while a flash fades. At 0.5, for instance, flashStrength() gives 0.35.
double SocketSlot::flashValue() const {
    return m_flashStarted ? CubicEasing::easeOut.transform(m_flashClock->value()) : 1.0;
}

QRectF SocketSlot::tileRect() const { return QRectF(0, 0, m_inputs.width, m_inputs.height); }

// A compact tile has no toggle but still gets the 18 pixels, so it stays level with wider tiles in
// the same state.
double SocketSlot::underHeight() const { return !m_isDestroying && m_look.state.showEnableToggle ? kUnderHeight : 0.0; }

// Centred under the tile: for a tile of 50 by 60 the box starts at x 17 and y 62 and ends at y 78,
// which is the full height with kUnderHeight. The empty rectangle returned when there is no toggle
// contains no point, so it also switches off the hit test.
QRectF SocketSlot::toggleRect() const {
    if (m_isDestroying || !m_look.state.showEnableToggle || m_look.compact) {
        return {};
    }
    return QRectF(m_inputs.width / 2 - kToggleSize / 2, m_inputs.height + kToggleSpace, kToggleSize, kToggleSize);
}

// Rounded up so that a fractional tile size is not cut off at the right or the bottom.
QSize SocketSlot::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(m_inputs.width)),
                 static_cast<int>(std::ceil(m_inputs.height + underHeight())));
}

// Brings everything derived from the inputs and the severance flag up to date; it has to run after
// a change to either.
void SocketSlot::rebuild() {
    SocketSlotLook look = computeSocketSlotLook(m_inputs);
    // What the tile's drawing reads: the look, the tile's size and number, and the severance.
    const bool tileChanged = look != m_look || m_inputs.width != m_tileWidth || m_inputs.height != m_tileHeight ||
                             m_inputs.slotIndex != m_tileSlotIndex || m_isDestroying != m_tileDestroying;
    // Stored only after the comparison above, and before sizeHint() and refreshGlows() below,
    // which both read it.
    m_look = std::move(look);
    m_tileWidth = m_inputs.width;
    m_tileHeight = m_inputs.height;
    m_tileSlotIndex = m_inputs.slotIndex;
    m_tileDestroying = m_isDestroying;
    // The owner's face-down trigger says what it will cost when it fires.
    QString tip;
    if (m_look.fireCost && m_look.state.card) {
        tip = QString::fromStdString(socketFireCostText(*m_look.state.card));
        if (m_look.fireCostShort) {
            tip += QStringLiteral(" (you have %1)").arg(QString::fromStdString(formatNumber(m_inputs.currentFlow)));
        }
    }
    setToolTip(tip);
    // The height follows underHeight(), so the widget grows or shrinks as the toggle comes and
    // goes and loses that strip during a severance.
    setFixedSize(sizeHint());
    refreshGlows();
    // Inputs that lead to the same drawing, such as new callbacks alone, keep the picture and
    // spare a full repaint of the tile.
    if (tileChanged) {
        m_glow->invalidateTile();
    }
    update();
}

void SocketSlot::repaintTile() {
    m_glow->invalidateTile();
    update();
}

void SocketSlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_glow->invalidateTile();
}

// Changes of font, palette or enabled state arrive here and can alter what the widget draws, so
// the picture is dropped.
void SocketSlot::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    m_glow->invalidateTile();
}

// Gives the effect either the severance overlay or the glows, never both. It reads m_look and the
// flash clock, so it runs on each rebuild and on each step of the flash.
void SocketSlot::refreshGlows() {
    if (m_isDestroying) {
        // The view swells to 1.08 times the tile's size about its centre.
        const double reach = 0.04 * std::max(m_inputs.width, m_inputs.height) + 1;
        // For a tile of 50 by 60 the reach is 0.04 * 60 + 1 = 3.4: the swelling adds 0.08 of the
        // size, half of it on each side, and the 1 leaves a margin.
        m_glow->setOverlay([this](QPainter& painter) { paintSeverance(painter); }, reach);
    } else {
        m_glow->setOverlay({}, 0);
    }
    std::vector<BoxShadow> glows;
    if (!m_isDestroying) {
        for (const SocketGlow& glow : m_look.border.shadows) {
            glows.push_back(BoxShadow{glow.color, QPointF(), glow.blurRadius, glow.spread});
        }
        const double f = flashValue();
        const double e = 0.7 * (1.0 - f);
        if (e > 0.01) {
            // The flash's glow fades and shrinks together: at f = 0 it has opacity 0.7, blur 14
            // and spread 5, at f = 0.5 opacity 0.35, blur 7 and spread 2.5.
            glows.push_back(BoxShadow{atOpacity(m_look.flashColor, e), QPointF(), 14 * (1 - f), 5 * (1 - f)});
        }
    }
    // During a severance the list is empty, which clears the glows left from the tile.
    m_glow->setGlows(std::move(glows), tileRect());
}

// The 2 pixel gap between tile and toggle belongs to neither, so a click there does nothing.
SocketSlot::HitArea SocketSlot::hitAreaAt(QPointF point) const {
    if (m_isDestroying) {
        return HitArea::none;
    }
    if (tileRect().contains(point)) {
        return HitArea::tile;
    }
    if (toggleRect().contains(point)) {
        return HitArea::toggle;
    }
    return HitArea::none;
}

void SocketSlot::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton ? hitAreaAt(event->position()) : HitArea::none;
    // Accepting the press keeps it from the parent widget and makes the release come here.
    event->accept();
}

void SocketSlot::mouseReleaseEvent(QMouseEvent* event) {
    // Taken and reset in one step, so no outcome below leaves a stale press behind. A tap counts
    // only if press and release fall in the same area; a press on the tile let go over the toggle
    // is dropped.
    const HitArea pressed = std::exchange(m_pressed, HitArea::none);
    if (event->button() != Qt::LeftButton || pressed == HitArea::none || hitAreaAt(event->position()) != pressed) {
        return;
    }
    event->accept();
    if (pressed == HitArea::toggle) {
        if (m_inputs.onToggleEnabled) {
            m_inputs.onToggleEnabled();
        }
        return;
    }
    tapTile();
}

// Works on a copy of the inputs, so a callback that leads back to setInputs() does not replace the
// function object while it is being called.
void SocketSlot::tapTile() {
    // The routing is worked out again from the inputs as they are at the tap.
    const SocketSlotInputs inputs = m_inputs;
    // The callbacks below are called without a test because routeSocketTap() names one only when
    // it is set.
    switch (routeSocketTap(inputs, computeSocketState(inputs))) {
    case SocketSlotTap::none:
        return;
    case SocketSlotTap::onTap:
        inputs.onTap();
        return;
    case SocketSlotTap::onCardTap:
        inputs.onCardTap();
        return;
    case SocketSlotTap::onSelectForCast:
        // The whole slot (the tile and what lies under it) on the screen, taken now.
        inputs.onSelectForCast(QRect(mapToGlobal(QPoint(0, 0)), size()));
        return;
    }
}

void SocketSlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (m_isDestroying) {
        // The severance view is drawn by the effect, which may reach past the widget's edges.
        return;
    }
    paintTile(painter);
    paintToggle(painter);
}

// Paints the layers from back to front, so their order here decides what covers what.
void SocketSlot::paintTile(QPainter& painter) const {
    const SocketSlotLook& look = m_look;
    const SocketState& state = look.state;
    const QRectF tile = tileRect();
    const double borderWidth = look.border.width;

    // The box and its border, drawn inside its edge.
    painter.fillPath(roundedBox(tile, kTileRadius), look.fill);
    painter.setPen(QPen(look.border.color, borderWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path. Moving the path inward by half the width keeps the whole line
    // inside the tile: a border of 2 is inset by 1 and its corner radius drops from 4 to 3.
    const double half = borderWidth / 2;
    painter.drawPath(roundedBox(tile.adjusted(half, half, -half, -half), kTileRadius - half));

    // The layers stand inside the border.
    const QRectF content = tile.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth);
    const bool compact = look.compact;

    // The card's art, or its type icon where it has none.
    if (look.showCardArt && state.card) {
        const CardModel& card = *state.card;
        if (hasArt(card)) {
            painter.save();
            // Clip and opacity apply to the art alone; the surrounding save and restore take them
            // back before the next layer.
            painter.setClipPath(roundedBox(content, 3), Qt::IntersectClip);
            painter.setOpacity(look.dimmed ? 0.3 : 0.6);
            CheckoutCardArtImage::paint(painter, *card.art, content);
            painter.restore();
        } else {
            const double size = 0.5 * m_inputs.width;
            MaterialIcons::paintNamed(painter, CardDetailDialog::getCardIcon(card), content, size,
                                      atOpacity(karmaColor(card.karma), look.dimmed ? 0.15 : 0.25));
        }
    }

    // The state icon in its circle.
    {
        const double inset = compact ? 3 : 4;
        const double iconSize = compact ? 14 : 20;
        // Gives 28 for a full tile (20 + 2 * 4) and 20 for a compact one (14 + 2 * 3).
        const double diameter = iconSize + 2 * inset;
        const QRectF circle(content.center() - QPointF(diameter, diameter) / 2, QSizeF(diameter, diameter));
        if (!look.empty) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(black(0.54));
            painter.drawEllipse(circle);
        }
        MaterialIcons::paintNamed(painter, state.icon, circle, iconSize, look.empty ? white(0.24) : white(0.7));
    }

    // The card's name.
    if (look.showCardArt && !compact && state.card) {
        const QFont font = boldFont(7);
        const QFontMetricsF metrics(font);
        const double height = metrics.height() + 2;
        // Held 10 pixels above the content's bottom, the strip where the slot number and the fire
        // cost are placed.
        const QRectF box(content.left() + 1, content.bottom() - 10 - height, content.width() - 2, height);
        // The text loses 2 pixels on each side, so a box of 4 or less would have no room for it.
        if (box.width() > 4) {
            painter.fillPath(roundedBox(box, 2), black(look.dimmed ? 0.4 : 0.7));
            const QRectF text = box.adjusted(2, 1, -2, -1);
            painter.setFont(font);
            painter.setPen(look.dimmed ? white(0.38) : QColor(Qt::white));
            painter.drawText(
                text, Qt::AlignCenter,
                metrics.elidedText(QString::fromStdString(state.card->name), Qt::ElideRight, text.width()));
        }
    }

    // The status dot.
    if (state.indicatorColor) {
        const double diameter = compact ? 8 : 10;
        const QPointF centre(content.right() - 2 - diameter / 2, content.top() + 2 + diameter / 2);
        // Painted before the dot, which then covers the shadow's middle.
        paintCircleShadow(painter, centre, diameter / 2,
                          BoxShadow{atOpacity(*state.indicatorColor, 0.4), QPointF(), 3, 0});
        painter.setPen(Qt::NoPen);
        painter.setBrush(*state.indicatorColor);
        painter.drawEllipse(centre, diameter / 2, diameter / 2);
        painter.setPen(QPen(black(0.38), 1));
        painter.setBrush(Qt::NoBrush);
        // The radius is half a pixel smaller so that the 1 pixel ring stays within the dot.
        painter.drawEllipse(centre, diameter / 2 - 0.5, diameter / 2 - 0.5);
    }

    // The slot number.
    {
        const QFont font = boldFont(compact ? 7 : 8);
        const QFontMetricsF metrics(font);
        // Slots are counted from 0 in the inputs and from 1 on the tile.
        const QString number = QString::number(m_inputs.slotIndex + 1);
        const QSizeF size(metrics.horizontalAdvance(number) + 4, metrics.height() + 2);
        const QRectF box(QPointF(content.left() + 2, content.bottom() - 1 - size.height()), size);
        painter.fillPath(roundedBox(box, 2), black(0.54));
        painter.setFont(font);
        painter.setPen(white(0.54));
        painter.drawText(box, Qt::AlignCenter, number);
    }

    // The Flow the owner's face-down trigger pays when it fires, red while the Flow falls short.
    if (m_look.fireCost && !compact) {
        const QFont font = boldFont(8);
        const QFontMetricsF metrics(font);
        const QString cost = QString::fromStdString(formatNumber(*m_look.fireCost));
        const double iconSize = 9;
        // A cost 12 pixels wide gives a box of 26: 1 of margin, 9 for the icon, 15 for the text
        // and 1 of margin.
        const QSizeF size(iconSize + metrics.horizontalAdvance(cost) + 5, metrics.height() + 2);
        const QRectF box(QPointF(content.right() - 2 - size.width(), content.bottom() - 1 - size.height()), size);
        painter.fillPath(roundedBox(box, 2), m_look.fireCostShort ? QColor(0xC6, 0x28, 0x28) : black(0.7));
        MaterialIcons::paintNamed(painter, "bolt", QRectF(box.left() + 1, box.top(), iconSize, box.height()), iconSize,
                                  QColor(0xFF, 0xD5, 0x4F));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(box.left() + 1 + iconSize, box.top(), box.width() - iconSize - 2, box.height()),
                         Qt::AlignCenter, cost);
    }

    // The crossed eye over a card the viewer may not see.
    if (look.showHiddenMarker) {
        const double iconSize = compact ? 8 : 10;
        // Takes the top left corner, as the status dot has the top right and the number the bottom
        // left.
        const QRectF box(content.left() + 2, content.top() + 2, iconSize + 4, iconSize + 4);
        painter.fillPath(roundedBox(box, 3), black(0.54));
        MaterialIcons::paintNamed(painter, "visibility_off", box, iconSize, white(0.38));
    }

    // A new card's flash.
    const double e = flashStrength();
    if (e > 0.01) {
        // At the start of a flash e is 0.7, so the wash over the tile begins at opacity 0.28 and
        // fades from there.
        painter.fillPath(roundedBox(content, kTileRadius), atOpacity(look.flashColor, 0.4 * e));
    }
}

void SocketSlot::paintToggle(QPainter& painter) const {
    const QRectF box = toggleRect();
    if (box.isEmpty()) {
        return;
    }
    const bool enabled = m_look.state.isEnabled;
    const QPointF centre = box.center();
    const double radius = box.width() / 2;
    // The gradient's centre lies 2.4 pixels up and left of the middle for the radius of 8, which
    // reads as light from that side. Beyond the radius the last colour carries on.
    QRadialGradient gradient(centre - QPointF(0.3 * radius, 0.3 * radius), radius);
    gradient.setColorAt(0, argb(enabled ? 0xFFFFD54F : 0xFF9E9E9E));
    gradient.setColorAt(1, argb(enabled ? 0xFFFFA000 : 0xFF424242));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(box);
    const double border = 1.5;
    painter.setPen(QPen(argb(enabled ? 0xFFFFE082 : 0xFF757575), border));
    painter.setBrush(Qt::NoBrush);
    // The ring is 1.5 wide, so a radius of 7.25 keeps its outer edge on the box.
    painter.drawEllipse(centre, radius - border / 2, radius - border / 2);
    MaterialIcons::paintNamed(painter, enabled ? "power_settings_new" : "power_off", box, 10,
                              enabled ? QColor(Qt::white) : argb(0xFFBDBDBD));
}

// Called by the effect with the painter already moved to the widget's origin, so tile coordinates
// can be used as they are.
void SocketSlot::paintSeverance(QPainter& painter) const {
    const double t = destructionProgress();
    const QRectF tile = tileRect();
    // Painted on an image of the tile's size, then laid over the slot as one picture, faded and
    // scaled about its centre.
    const double ratio = devicePixelRatioF();
    // Sized in device pixels to stay sharp on dense screens: 50 by 60 at a ratio of 1.5 becomes 75
    // by 90. The minimum of 1 avoids a null image, which cannot be painted on.
    QImage canvas(std::max(1, static_cast<int>(std::ceil(tile.width() * ratio))),
                  std::max(1, static_cast<int>(std::ceil(tile.height() * ratio))), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is drawn below.
        QPainter canvasPainter(&canvas);
        ZerithSeverancePainter(t).paint(canvasPainter, tile.size());
    }
    const double scale = ZerithSeverancePainter::viewScale(t);
    painter.save();
    painter.setOpacity(ZerithSeverancePainter::viewOpacity(t));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moving the centre to the origin, scaling and moving back leaves the tile's centre where it
    // was.
    painter.translate(tile.center());
    painter.scale(scale, scale);
    painter.translate(-tile.center());
    painter.drawImage(tile, canvas);
    painter.restore();
}

} // namespace zd
