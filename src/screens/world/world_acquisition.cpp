/*
 * Shows one gain as a small panel that slides in, holds and leaves, driven by a clock that the
 * constructor starts. The same strings and fonts go through toastContent twice: measure sizes the
 * panel from them and paintContent places the parts by them, so the two must agree. paintContent
 * fills the image m_content, which paintEvent copies at the opacity and offset that frameAt gives
 * for the clock's progress. The clock's changed signal asks for a repaint, and its completed
 * signal leads to finish. When setInputs takes a new acquisition it measures again and drops the
 * image, which keeps text, size and picture in step.
 */
#include "screens/world/world_acquisition.h"

#include "widgets/animation_clock.h"
#include "widgets/emoji_font.h"
#include "widgets/game_card_preview.h"
#include "widgets/material_colors.h"
#include "widgets/shadow_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

// The side padding stands before the picture and after the last text, and the gap stands between
// picture and text and again before a quantity. The name limit does not hold for the caption, so a
// long label widens the panel.
constexpr double kToastPadX = 12;
constexpr double kToastPadY = 10;
constexpr double kToastGap = 12;
constexpr double kToastNameMax = 200;
constexpr double kToastCardWidth = 44;
constexpr double kToastCardHeight = 62;
constexpr double kToastIconBox = 40;

QFont toastFont(int pixels, bool bold = false, double letterSpacing = 0) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    if (letterSpacing != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return font;
}

QFont toastCaptionFont() { return toastFont(10, true, 1.2); }
QFont toastNameFont() { return toastFont(14, true); }
QFont toastQuantityFont() { return toastFont(16, true); }

QColor toastGreen() { return QColor::fromRgba(MaterialColors::lightGreen.shade(300)); }

// What the toast shows, and the measures its layout and its painting share.
struct ToastContent {
    QString caption;
    QString name;
    QString quantity;
    // QFontMetricsF has no default constructor, so toastContent must give both metrics when it
    // builds the struct.
    QFontMetricsF captionMetrics;
    QFontMetricsF nameMetrics;
    bool card = false;
    double leftWidth = 0;
    double leftHeight = 0;
    double textWidth = 0;
    double textHeight = 0;
    double quantityWidth = 0;
};

ToastContent toastContent(QString caption, QString name, QString quantity, bool card) {
    ToastContent content{std::move(caption), std::move(name), std::move(quantity), QFontMetricsF(toastCaptionFont()),
                         QFontMetricsF(toastNameFont())};
    content.card = card;
    content.leftWidth = card ? kToastCardWidth : kToastIconBox;
    content.leftHeight = card ? kToastCardHeight : kToastIconBox;
    content.textWidth = std::max(content.captionMetrics.horizontalAdvance(content.caption),
                                 content.nameMetrics.horizontalAdvance(content.name));
    // The 2 is the space between the two lines; paintContent adds the same 2 when it places the
    // name.
    content.textHeight = content.captionMetrics.height() + 2 + content.nameMetrics.height();
    content.quantityWidth =
        content.quantity.isEmpty() ? 0 : QFontMetricsF(toastQuantityFont()).horizontalAdvance(content.quantity);
    return content;
}

} // namespace

// Input outside 0..1 is clamped first. At t = 0.05, v is 0.5, giving opacity 0.5 and offset -5; at
// t = 0.91, v is again 0.5, giving opacity 0.5 and offset -3. Both slopes meet the resting frame
// {1, 0} at 0.1 and 0.82, so nothing jumps there.
AcquisitionToast::Frame AcquisitionToast::frameAt(double t) {
    t = std::clamp(t, 0.0, 1.0);
    if (t < 0.1) {
        const double v = t / 0.1;
        return {std::clamp(v, 0.0, 1.0), -10 * (1 - v)};
    }
    if (t > 0.82) {
        const double v = (1 - t) / 0.18;
        return {std::clamp(v, 0.0, 1.0), -6 * (1 - v)};
    }
    return {1, 0};
}

// A label that is set wins even when it is empty; the card only decides between the two stock
// captions.
QString AcquisitionToast::captionFor(const Acquisition& acquisition) {
    if (acquisition.label) {
        return QString::fromStdString(*acquisition.label);
    }
    return acquisition.card ? QStringLiteral("CARD OBTAINED") : QStringLiteral("OBTAINED");
}

QString AcquisitionToast::quantityFor(const Acquisition& acquisition) {
    if (!acquisition.showQty) {
        return {};
    }
    return (acquisition.card ? QStringLiteral("\u00D7") : QStringLiteral("+")) + QString::number(acquisition.amount);
}

AcquisitionToast::AcquisitionToast(Acquisition acquisition, std::function<void()> onDone, QWidget* parent,
                                   Ticker* ticker)
    : QWidget(parent), m_acquisition(std::move(acquisition)), m_onDone(std::move(onDone)),
      m_clock(std::make_unique<AnimationClock>(std::chrono::milliseconds(kDurationMs), nullptr,
                                               ticker ? *ticker : Ticker::instance())) {
    setObjectName("AcquisitionToast");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    measure();
    // Both connections are made before forward(), so no signal of the run is missed.
    connect(m_clock.get(), &AnimationClock::changed, this, [this] { update(); });
    connect(m_clock.get(), &AnimationClock::completed, this, [this] { finish(); });
    m_clock->forward();
}

AcquisitionToast::~AcquisitionToast() {
    // Gone before its end: nothing is called.
    m_clock->disconnect(this);
    // Stopping comes after the disconnect, so no signal it might cause can reach a toast that is
    // being destroyed.
    m_clock->stop();
}

// With the same id only onDone changes and the rest of the new acquisition is dropped. A new id
// does not restart the clock or clear m_done, so a toast that has finished never calls the new
// onDone.
void AcquisitionToast::setInputs(Acquisition acquisition, std::function<void()> onDone) {
    m_onDone = std::move(onDone);
    if (acquisition.id != m_acquisition.id) {
        m_acquisition = std::move(acquisition);
        measure();
        m_content = QImage();
        updateGeometry();
        update();
    }
}

double AcquisitionToast::progress() const { return m_clock->value(); }

void AcquisitionToast::finish() {
    if (m_done) {
        return;
    }
    // Set before the call, so that a second completion, even one raised from inside onDone,
    // returns early.
    m_done = true;
    update();
    // The host may delete this toast in the call: nothing of it is touched after.
    if (m_onDone) {
        // The copy keeps the function alive while it runs, even if the host deletes the toast or
        // replaces m_onDone meanwhile.
        const std::function<void()> done = m_onDone;
        done();
    }
}

QString AcquisitionToast::shownName() const {
    return QFontMetricsF(toastNameFont())
        .elidedText(QString::fromStdString(m_acquisition.name), Qt::ElideRight, kToastNameMax);
}

// For a card with texts 120.4 wide and a quantity 20.2 wide, the width is 24 + 44 + 12 + 121 + 12
// + 21 = 234. The height is 20 + 62 = 82 as long as the text is no taller than the card.
void AcquisitionToast::measure() {
    const ToastContent shown =
        toastContent(captionFor(m_acquisition), shownName(), quantityFor(m_acquisition), m_acquisition.card != nullptr);
    const double width = kToastPadX * 2 + shown.leftWidth + kToastGap + std::ceil(shown.textWidth) +
                         (shown.quantity.isEmpty() ? 0 : kToastGap + std::ceil(shown.quantityWidth));
    const double height = kToastPadY * 2 + std::max(shown.leftHeight, shown.textHeight);
    m_panelSize = QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

void AcquisitionToast::paintContent(QPainter& painter) const {
    const ToastContent shown =
        toastContent(captionFor(m_acquisition), shownName(), quantityFor(m_acquisition), m_acquisition.card != nullptr);
    painter.setRenderHint(QPainter::Antialiasing);
    // Positions here are those of the whole image, so the panel starts at the margin and leaves
    // space for its shadow.
    const QRectF panel(kMargin, kMargin, m_panelSize.width(), m_panelSize.height());
    paintBoxShadow(painter, panel, 12, BoxShadow{QColor(0, 0, 0, 120), QPointF(0, 4), 14, 0});
    QPainterPath shape;
    shape.addRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, QColor(0x14, 0x18, 0x14, static_cast<int>(std::lround(255 * 0.95))));
    QColor border = toastGreen();
    border.setAlphaF(0.7f);
    painter.setPen(QPen(border, 1.2));
    painter.drawPath(shape);

    const double middle = panel.center().y();
    const QRectF left(panel.left() + kToastPadX, middle - shown.leftHeight / 2, shown.leftWidth, shown.leftHeight);
    if (shown.card) {
        // The rounded clip must not outlive the card, or it would cut off the texts drawn next.
        painter.save();
        QPainterPath rounded;
        rounded.addRoundedRect(left, 5, 5);
        painter.setClipPath(rounded);
        GameCardPreview(m_acquisition.card, kToastCardWidth, kToastCardHeight).paint(painter, left.topLeft());
        painter.restore();
    } else {
        const QString icon = m_acquisition.icon && !m_acquisition.icon->empty()
                                 ? QString::fromStdString(*m_acquisition.icon)
                                 : QStringLiteral("\u2754");
        painter.setFont(emojiFont(26));
        painter.setPen(Qt::white);
        painter.drawText(left, Qt::AlignCenter, icon);
    }
    const double textLeft = left.right() + kToastGap;
    const double textTop = middle - shown.textHeight / 2;
    painter.setFont(toastCaptionFont());
    painter.setPen(toastGreen());
    painter.drawText(QRectF(textLeft, textTop, shown.textWidth + 2, shown.captionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, shown.caption);
    painter.setFont(toastNameFont());
    painter.setPen(Qt::white);
    // A single line matches how the name was measured, even if it holds a line break.
    painter.drawText(
        QRectF(textLeft, textTop + shown.captionMetrics.height() + 2, shown.textWidth + 2, shown.nameMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown.name);
    if (!shown.quantity.isEmpty()) {
        painter.setFont(toastQuantityFont());
        painter.setPen(toastGreen());
        // Starts where measure put it, after the rounded-up text width and one gap, and spans the
        // panel's height so that it is centred vertically.
        painter.drawText(QRectF(textLeft + std::ceil(shown.textWidth) + kToastGap, panel.top(),
                                std::ceil(shown.quantityWidth) + 2, panel.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, shown.quantity);
    }
}

QSize AcquisitionToast::sizeHint() const { return m_panelSize + QSize(2 * kMargin, 2 * kMargin); }

void AcquisitionToast::paintEvent(QPaintEvent*) {
    const Frame now = frame();
    // The first and last frames are fully transparent, so nothing is drawn for them.
    if (now.opacity <= 0) {
        return;
    }
    // The content is painted once per pixel density; a frame only copies it.
    const qreal density = devicePixelRatioF();
    if (m_content.isNull() || m_content.devicePixelRatio() != density) {
        const QSize full = sizeHint();
        // The image has real pixels: a hint of 258 by 106 at density 1.5 gives 387 by 159. Setting
        // the density on it lets paintContent keep working in logical pixels.
        m_content = QImage((QSizeF(full) * density).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_content.setDevicePixelRatio(density);
        m_content.fill(Qt::transparent);
        QPainter content(&m_content);
        paintContent(content);
    }
    QPainter painter(this);
    painter.setOpacity(now.opacity);
    // A host may make the widget wider than its hint, so the image is centred across it.
    // Vertically it hangs from the top, and the slide of at most 10 px stays within the 12 px
    // margin.
    const double x = (width() - sizeHint().width()) / 2.0;
    painter.drawImage(QPointF(x, now.offset), m_content);
}

} // namespace zd
