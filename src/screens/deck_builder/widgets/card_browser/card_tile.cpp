/*
 * Draws one card with its copy count and turns mouse and keyboard input into the callbacks it was
 * given. setInputs() is the way in for data, and paintEvent() lays the badge, hover strip and
 * focus ring over a face taken from a cache that the tiles share. A press is tracked in m_pressed,
 * m_pressAt, m_longPressed and the hold timer; it ends as a tap, a secondary tap, a long press or
 * nothing, and cancelPress() resets it. A callback may replace the tile's inputs while it runs, so
 * press state is settled before a callback is called.
 */
#include "screens/deck_builder/widgets/card_browser/card_tile.h"

#include "screens/deck_builder/widgets/card_browser/browser_look.h"
#include "widgets/game_card_preview.h"
#include "widgets/material_colors.h"
#include "widgets/shadow_paint.h"
#include "widgets/ticker.h"

#include <QApplication>
#include <QCache>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zd {

namespace {

constexpr double kTileBadgeInset = 4;
constexpr double kTileBadgeRadius = 10;
constexpr double kTileBadgePadX = 6;
constexpr double kTileBadgePadY = 2;
constexpr double kTileStripPadY = 4;
constexpr int kTileBadgePx = 10;
constexpr int kTileStripPx = 10;
// About 64 MB of faces: every face of a few hundred cards at one size.
constexpr qsizetype kTileFaceCacheBytes = 64 * 1024 * 1024;

int g_tileFacePaints = 0;

// Costs are counted in bytes, and QCache drops the least recently used faces when the total would
// pass the limit.
QCache<QString, QImage>& tileFaceCache() {
    static QCache<QString, QImage> cache(kTileFaceCacheBytes);
    return cache;
}

bool isOpaqueBackdrop(const QColor& backdrop) { return backdrop.isValid() && backdrop.alpha() == 255; }

// A card "a7" of 180 by 250 at scale 1.5 gives "a7", a separator, then "180x250@150"; an opaque
// backdrop adds its colour in hex. Of the card, only the id counts, so a card changed under the
// same id keeps its old face until clearFaceCache() or until the cache drops it. A backdrop that
// is not opaque is left out because faceImage() does not use it.
QString tileFaceKey(const CardModel& card, QSize size, qreal deviceScale, const QColor& backdrop) {
    QString key = QString::fromStdString(card.id) + QChar(0x1E) + QString::number(size.width()) + 'x' +
                  QString::number(size.height()) + '@' + QString::number(std::llround(deviceScale * 100));
    if (isOpaqueBackdrop(backdrop)) {
        key += QChar(0x1E) + QString::number(backdrop.rgba(), 16);
    }
    return key;
}

} // namespace

CardTile::CardTile(QWidget* parent) : CardTile(Inputs{}, parent) {}

CardTile::CardTile(Inputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs)) {
    // Moves must arrive with no button held, because mouseMoveEvent() uses them to find a pointer
    // that was already over the tile.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    m_holdTimer = Ticker::instance().timers().makeTimer(false, [this] {
        if (m_pressed != Qt::LeftButton) {
            return;
        }
        // Set before the call, so that a callback which gives the tile another card, and thereby
        // runs cancelPress(), has the last word on the press state.
        m_longPressed = true;
        call(m_inputs.onLongPress);
    });
    if (m_inputs.card) {
        setAccessibleName(QString::fromStdString(m_inputs.card->name));
    }
}

void CardTile::setBackdrop(QColor backdrop) {
    if (backdrop != m_backdrop) {
        m_backdrop = backdrop;
        update();
    }
}

// The same conditions under which faceImage() returns an opaque image of the tile's full size.
// CardGrid leaves the ground under such a tile unpainted, so the two must agree.
bool CardTile::paintsWholeArea() const {
    return m_inputs.card && width() > 0 && height() > 0 && isOpaqueBackdrop(m_backdrop);
}

// The comparisons come before the move, while the old inputs still exist. New callbacks alone ask
// for no repaint. Another card cancels a press in progress, so a press begun on the old card
// cannot act on the new one; the hover returns with the next mouse move.
void CardTile::setInputs(Inputs inputs) {
    const bool sameCard = inputs.card == m_inputs.card;
    const bool sameLook = sameCard && inputs.copies == m_inputs.copies && inputs.limit == m_inputs.limit;
    m_inputs = std::move(inputs);
    if (!sameCard) {
        cancelPress();
        m_hovered = false;
        setAccessibleName(m_inputs.card ? QString::fromStdString(m_inputs.card->name) : QString());
    }
    if (!sameLook) {
        update();
    }
}

QString CardTile::badgeText() const {
    if (m_inputs.copies <= 0) {
        return {};
    }
    return QString::number(m_inputs.copies) + '/' + QString::number(m_inputs.limit);
}

int CardTile::facePaintCount() { return g_tileFacePaints; }

void CardTile::clearFaceCache() { tileFaceCache().clear(); }

// The result belongs to the cache and may go when another face is inserted or the cache is
// cleared, so use it at once and do not keep it. With no card or no area the result is a null
// image.
const QImage& CardTile::faceImage(qreal deviceScale) const {
    static const QImage none;
    if (!m_inputs.card || width() <= 0 || height() <= 0) {
        return none;
    }
    const QString key = tileFaceKey(*m_inputs.card, size(), deviceScale, m_backdrop);
    if (const QImage* kept = tileFaceCache().object(key)) {
        return *kept;
    }
    // Rounded up so that the image covers the tile at fractional scales: 181 px at 1.25 is 226.25,
    // so 227 pixels.
    const QSize pixels(static_cast<int>(std::ceil(width() * deviceScale)),
                       static_cast<int>(std::ceil(height() * deviceScale)));
    auto image = std::make_unique<QImage>(pixels, QImage::Format_ARGB32_Premultiplied);
    image->setDevicePixelRatio(deviceScale);
    image->fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is read or handed on.
        QPainter painter(image.get());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        GameCardPreview(m_inputs.card, width(), height()).paint(painter);
    }
    ++g_tileFacePaints;
    if (isOpaqueBackdrop(m_backdrop)) {
        // The face drawn over the backdrop as the paint would draw it, then kept without its
        // alpha (every pixel is opaque), so that drawing it is a copy.
        QImage laid(pixels, QImage::Format_ARGB32_Premultiplied);
        laid.setDevicePixelRatio(deviceScale);
        laid.fill(m_backdrop);
        {
            QPainter painter(&laid);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.drawImage(QPointF(0, 0), *image);
        }
        *image = laid.convertToFormat(QImage::Format_RGB32);
    }
    // Four bytes a pixel: a face of 180 by 250 at scale 1 costs 180,000, so about 370 of them fit.
    const qsizetype cost = image->sizeInBytes();
    QImage* kept = image.get();
    tileFaceCache().insert(key, image.release(), cost);
    return *kept;
}

void CardTile::paintEvent(QPaintEvent*) {
    using namespace MaterialColors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QImage& face = faceImage(devicePixelRatioF());
    if (!face.isNull()) {
        painter.drawImage(QPointF(0, 0), face);
    }

    if (m_inputs.copies > 0) {
        const QFont font = browserFont(kTileBadgePx, true);
        const QString text = badgeText();
        const QFontMetricsF metrics(font);
        // Text 20 wide and 12 high gives a badge of 32 by 16. On a tile 180 wide it starts at 180
        // - 4 - 32 = 144, and its radius is cut from 10 to 8, half its height, which rounds the
        // ends fully.
        const QSizeF size(metrics.horizontalAdvance(text) + kTileBadgePadX * 2, metrics.height() + kTileBadgePadY * 2);
        const QRectF badge(width() - kTileBadgeInset - size.width(), kTileBadgeInset, size.width(), size.height());
        const double radius = std::min(kTileBadgeRadius, badge.height() / 2.0);
        paintBoxShadow(painter, badge, radius, BoxShadow{QColor(0, 0, 0, 138), {0, 1}, 4, 0});
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(isAtLimit() ? red.shade(700) : green.shade(700)));
        painter.drawRoundedRect(badge, radius, radius);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(white));
        painter.drawText(badge, Qt::AlignCenter, text);
    }

    if (m_hovered) {
        // The strip sits on the art just above the name band, so the name stays readable.
        const QFont font = browserFont(kTileStripPx);
        const double stripHeight = QFontMetricsF(font).height() + kTileStripPadY * 2;
        const double nameTop = m_inputs.card ? GameCardPreview(m_inputs.card, width(), height()).nameBarRect().top()
                                             : static_cast<double>(height());
        // Keeps the strip inside the tile when the name band lies near the top: a strip 20 high
        // ends at 200 for a band at 200, but at 20 for a band at 12.
        const double bottom = std::max(stripHeight, nameTop);
        const QRectF strip(0, bottom - stripHeight, width(), stripHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 204));
        painter.drawRect(strip);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, 179));
        painter.drawText(strip, Qt::AlignCenter, stripText());
    }

    if (hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 200), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
}

void CardTile::setHovered(bool hovered) {
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void CardTile::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void CardTile::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void CardTile::cancelPress() {
    m_holdTimer->stop();
    m_pressed = Qt::NoButton;
    m_longPressed = false;
}

void CardTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        // A second button takes over from the first, so a hold still being timed for the left
        // button must stop.
        m_holdTimer->stop();
        m_pressed = event->button();
        m_pressAt = event->position().toPoint();
        m_longPressed = false;
        if (event->button() == Qt::LeftButton) {
            m_holdTimer->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        }
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CardTile::mouseMoveEvent(QMouseEvent* event) {
    // A pointer that arrives while the tile is already under it (the grid scrolled a new card here).
    setHovered(rect().contains(event->position().toPoint()));
    // The distance is the sum of both directions, so 6 across and 4 down count as 10. After
    // cancelPress() the coming release no longer matches m_pressed and goes to the base class.
    if (m_pressed != Qt::NoButton && !m_longPressed &&
        (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        // A press that moves is neither a click nor a long press.
        cancelPress();
    }
    QWidget::mouseMoveEvent(event);
}

// Both values are copied first because cancelPress() clears them. A release after a long press
// does nothing more, as onLongPress has already been called, and one outside the tile is no click.
void CardTile::mouseReleaseEvent(QMouseEvent* event) {
    const Qt::MouseButton pressed = m_pressed;
    const bool longPressed = m_longPressed;
    if (event->button() != pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    cancelPress();
    event->accept();
    if (longPressed || !rect().contains(event->position().toPoint())) {
        return;
    }
    call(pressed == Qt::LeftButton ? m_inputs.onTap : m_inputs.onSecondaryTap);
}

void CardTile::keyPressEvent(QKeyEvent* event) {
    // A held key acts once; otherwise holding Enter would call onTap again with each repeat.
    if (event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        call(m_inputs.onTap);
        return;
    case Qt::Key_Menu:
        event->accept();
        call(m_inputs.onSecondaryTap);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CardTile::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void CardTile::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

// The argument refers to a member of m_inputs. A tap that adds a card can lead through the grid's
// refresh() to setInputs() on this same tile, which replaces that member in the middle of the
// call.
void CardTile::call(const Callback& callback) {
    if (callback) {
        // A copy: the callback may give this tile new inputs while it runs.
        const Callback run = callback;
        run();
    }
}

} // namespace zd
