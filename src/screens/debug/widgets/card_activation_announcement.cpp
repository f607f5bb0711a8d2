/*
 * Shows a played card as a timed overlay driven by one clock. Each clock change repaints;
 * paintEvent turns the progress into a scale, an opacity and a slide, dims the background and
 * paints the card through that transform. cardSize measures the same rows that paintCard later
 * draws, so the two have to change together. The completion callback goes through m_completion,
 * which both the clock's end and the destructor fire, so the caller hears once either way.
 */
#include "screens/debug/widgets/card_activation_announcement.h"

#include "utils/easing.h"
#include "utils/tween_sequence.h"
#include "widgets/animation_clock.h"
#include "widgets/art_loader.h"
#include "widgets/game_card_preview.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>

namespace zd {

namespace {

// cardSize and paintCard both lay out with these sizes and with the same literal gaps (10 beside
// the icon, 8 under it, 15 around the preview). A change to one without the other leaves the
// contents off centre or past the card's edge.
constexpr double kPadding = 20;
constexpr double kAnnouncementRadius = 20;
constexpr double kBorder = 4;
constexpr double kAnnouncementIconSize = 30;
constexpr double kLabelSize = 20;
constexpr double kNameSize = 16;
constexpr double kChipTextSize = 15;

// The weights add up to 100, so each reads as a percentage of the duration: with 2000 ms the card
// grows for 300 ms, rests for 1400 ms and shrinks for 300 ms. easeOutBack passes its end value
// before settling, so the card is briefly larger than 1.0.
const TweenSequence& scaleSequence() {
    static const TweenSequence sequence(
        {{15, 0.5, 1.0, &CubicEasing::easeOutBack}, {70, 1.0, 1.0}, {15, 1.0, 0.8, &CubicEasing::easeIn}});
    return sequence;
}
// Also adds up to 100: with 1600 ms the fade in takes 200 ms, the hold 1100 ms and the fade out
// 300 ms. The fade out starts at 81.25 %, a little before the scale and the slide start to leave
// at 85 %.
const TweenSequence& opacitySequence() {
    static const TweenSequence sequence({{12.5, 0, 1}, {68.75, 1, 1}, {18.75, 1, 0}});
    return sequence;
}
// Positive values lie below the centre, so the card rises into place and leaves upward. On an
// overlay 1000 pixels high it starts 300 pixels low and ends 200 pixels high.
const TweenSequence& slideSequence() {
    static const TweenSequence sequence(
        {{15, 0.3, 0, &CubicEasing::easeOut}, {70, 0, 0}, {15, 0, -0.2, &CubicEasing::easeIn}});
    return sequence;
}

// Sizes are set in pixels because the layout adds them to pixel constants. cardSize measures with
// the same three font functions paintCard draws with, letter spacing included.
QFont labelFont() {
    QFont font;
    font.setPixelSize(static_cast<int>(kLabelSize));
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    return font;
}
QFont nameFont() {
    QFont font;
    font.setPixelSize(static_cast<int>(kNameSize));
    return font;
}
QFont chipFont() {
    QFont font;
    font.setPixelSize(static_cast<int>(kChipTextSize));
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

// The duration is raised to at least 1 ms, so a zero or negative one still gives the clock a
// length to run over. Both connections are made before forward(), so no change or completion can
// go unheard. The clock belongs to the unique_ptr alone.
CardActivationAnnouncement::CardActivationAnnouncement(CardActivationDisplayInfo displayInfo, QString playerName,
                                                       std::chrono::milliseconds duration,
                                                       std::function<void()> onComplete, bool faceDown, QWidget* parent)
    : QWidget(parent), m_info(std::move(displayInfo)), m_playerName(std::move(playerName)), m_faceDown(faceDown),
      m_clock(std::make_unique<AnimationClock>(std::max(duration, std::chrono::milliseconds(1)))),
      m_completion(std::move(onComplete)) {
    connect(m_clock.get(), &AnimationClock::changed, this, qOverload<>(&QWidget::update));
    connect(m_clock.get(), &AnimationClock::completed, this, [this] { m_completion.fire(); });
    m_clock->forward();
}

// Does nothing more for the caller when the clock has already completed. When the overlay is
// removed early, the callback runs here while the members still exist, so whoever waits for the
// announcement is not left waiting.
CardActivationAnnouncement::~CardActivationAnnouncement() {
    m_completion.fire();
    m_clock->stop();
}

std::chrono::milliseconds CardActivationAnnouncement::duration() const { return m_clock->duration(); }

double CardActivationAnnouncement::progress() const { return m_clock->value(); }

CardActivationAnnouncement::Frame CardActivationAnnouncement::frameAt(double progress) {
    // Progress outside 0 to 1 takes the nearest end frame: -0.2 gives scale 0.5, opacity 0 and
    // slide 0.3, while 1.3 gives 0.8, 0 and -0.2.
    const double t = std::clamp(progress, 0.0, 1.0);
    return Frame{scaleSequence().valueAt(t), opacitySequence().valueAt(t), slideSequence().valueAt(t)};
}

QString CardActivationAnnouncement::typeLabel(CardActivationType type) {
    switch (type) {
    case CardActivationType::summon:
        return QStringLiteral("SUMMONING");
    case CardActivationType::spell:
        return QStringLiteral("CASTING");
    case CardActivationType::trap:
        return QStringLiteral("TRAP!");
    case CardActivationType::equipment:
        return QStringLiteral("EQUIPPING");
    case CardActivationType::socket:
        return QStringLiteral("SOCKETING");
    }
    // Taken by a type without a case above; typeColor and typeIcon end in the same way. With no
    // default label, a compiler can warn when a new type is left out of the switch.
    return QStringLiteral("EFFECT");
}

QColor CardActivationAnnouncement::typeColor(CardActivationType type) {
    switch (type) {
    case CardActivationType::summon:
        return QColor::fromRgba(kSummonGreen);
    case CardActivationType::spell:
        return QColor::fromRgba(0xFF2196F3);
    case CardActivationType::trap:
        return QColor::fromRgba(0xFF9C27B0);
    case CardActivationType::equipment:
        return QColor::fromRgba(0xFF009688);
    case CardActivationType::socket:
        return QColor::fromRgba(0xFFFFC107);
    }
    return QColor::fromRgba(0xFFFF9800);
}

char16_t CardActivationAnnouncement::typeIcon(CardActivationType type) {
    switch (type) {
    case CardActivationType::summon:
        return MaterialIcons::addCircle;
    case CardActivationType::spell:
        return MaterialIcons::autoFixHigh;
    case CardActivationType::trap:
        return MaterialIcons::warning;
    case CardActivationType::equipment:
        return MaterialIcons::shield;
    case CardActivationType::socket:
        return MaterialIcons::gridView;
    }
    return MaterialIcons::bolt;
}

std::optional<QString> CardActivationAnnouncement::targetChipText() const {
    // All three must hold, and targetVisible is what keeps a hidden cell from being shown.
    // cardSize and paintCard both ask this method, so a card without the chip reserves no room for
    // it.
    if (m_info.type != CardActivationType::summon || !m_info.targetVisible || !m_info.targetPosition) {
        return std::nullopt;
    }
    // Row and column go in as stored, with nothing added: row 2, col 0 reads "Row 2, Col 0".
    return QStringLiteral("Row %1, Col %2").arg(m_info.targetPosition->row).arg(m_info.targetPosition->col);
}

// The content is as wide as the widest of the preview, the icon with its label, the player's name
// and the chip; the padding is then added and the sum held between 260 and 350. With the preview
// widest, 163 + 40 = 203 becomes 260. A name 400 pixels wide would need 440, gets 350, and
// paintCard elides it to 310.
QSizeF CardActivationAnnouncement::cardSize() const {
    const QFontMetricsF label(labelFont());
    const QFontMetricsF name(nameFont());
    double content =
        std::max(kPreviewWidth, kAnnouncementIconSize + 10 + label.horizontalAdvance(typeLabel(m_info.type)));
    content = std::max(content, name.horizontalAdvance(m_playerName));
    double height = kPadding + kAnnouncementIconSize + 8 + name.height() + 15 + kPreviewHeight + kPadding;
    if (const auto chip = targetChipText()) {
        // Padding 13, icon 20, gap 6, the text and padding 13, the same sum as chipWidth in
        // paintCard. The height gains the 15 pixel gap and the 32 pixel pill.
        content = std::max(content, 13 + 20 + 6 + QFontMetricsF(chipFont()).horizontalAdvance(*chip) + 13);
        height += 15 + 32;
    }
    // Room for the name to breathe beside the preview, never past the card's widest.
    const double width = std::min(kMaxCardWidth, std::max(content + 2 * kPadding, 260.0));
    return {width, height};
}

QRectF CardActivationAnnouncement::restingCardRect() const {
    const QSizeF card = cardSize();
    return QRectF(QPointF((width() - card.width()) / 2, (height() - card.height()) / 2), card);
}

void CardActivationAnnouncement::paintEvent(QPaintEvent*) {
    const Frame f = frame();
    QPainter painter(this);
    // The painter's opacity is not set yet, so the fade is worked into the alpha itself: at full
    // opacity 255 × 0.54 = 137.7, rounded to 138.
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(255 * f.opacity * kBackdropOpacity))));
    if (f.opacity <= 0) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(f.opacity);
    const QRectF rest = restingCardRect();
    // The origin moves to the card's centre and the box is laid out around it, so the card scales
    // about its middle. Translating before scaling keeps the slide in overlay pixels: 0.3 of a
    // height of 800 is 240, whatever the scale.
    painter.translate(rest.center() + QPointF(0, f.slide * height()));
    painter.scale(f.scale, f.scale);
    paintCard(painter, QRectF(QPointF(-rest.width() / 2, -rest.height() / 2), rest.size()));
}

void CardActivationAnnouncement::paintCard(QPainter& painter, const QRectF& box) const {
    const QColor kind = typeColor(m_info.type);
    QColor glow = kind;
    glow.setAlphaF(0.55);
    paintBoxShadow(painter, box, kAnnouncementRadius, BoxShadow{glow, {}, 30, 2});
    QColor fill = QColor::fromRgba(kCardFill);
    fill.setAlphaF(0.98);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, kAnnouncementRadius, kAnnouncementRadius);
    // A faint wash of the kind's colour from the top gives the card some depth.
    QLinearGradient wash(box.topLeft(), QPointF(box.left(), box.top() + box.height() * 0.45));
    QColor top = kind;
    top.setAlphaF(0.16);
    wash.setColorAt(0, top);
    wash.setColorAt(1, Qt::transparent);
    painter.setBrush(wash);
    painter.drawRoundedRect(box, kAnnouncementRadius, kAnnouncementRadius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kind, kBorder));
    // A pen is centred on its path, so the path is drawn in by half the border, 2 pixels, to keep
    // the stroke inside the box. The radius drops from 20 to 18 with it, which leaves the outer
    // corner at 20.
    painter.drawRoundedRect(box.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2),
                            kAnnouncementRadius - kBorder / 2, kAnnouncementRadius - kBorder / 2);

    // y runs down the card from here, each row adding its height and the gap below it in the order
    // cardSize summed them.
    double y = box.top() + kPadding;
    const QString label = typeLabel(m_info.type);
    const QFont lf = labelFont();
    const double labelWidth = QFontMetricsF(lf).horizontalAdvance(label);
    // Icon, gap and label are centred as one group, not the label alone.
    const double rowLeft = box.center().x() - (kAnnouncementIconSize + 10 + labelWidth) / 2;
    MaterialIcons::paint(painter, typeIcon(m_info.type),
                         QRectF(rowLeft, y, kAnnouncementIconSize, kAnnouncementIconSize), kAnnouncementIconSize, kind);
    painter.setFont(lf);
    painter.setPen(kind);
    painter.drawText(QRectF(rowLeft + kAnnouncementIconSize + 10, y, labelWidth + 4, kAnnouncementIconSize),
                     Qt::AlignLeft | Qt::AlignVCenter, label);
    y += kAnnouncementIconSize + 8;

    const QFont nf = nameFont();
    const QFontMetricsF names(nf);
    painter.setFont(nf);
    painter.setPen(QColor::fromRgba(kNameColor));
    painter.drawText(QRectF(box.left() + kPadding, y, box.width() - 2 * kPadding, names.height()), Qt::AlignCenter,
                     names.elidedText(m_playerName, Qt::ElideRight, box.width() - 2 * kPadding));
    y += names.height() + 15;

    const QRectF preview(box.center().x() - kPreviewWidth / 2, y, kPreviewWidth, kPreviewHeight);
    // A missing card shows the back as well. The label, icon and colour above still tell the kind
    // of play when the card is face down.
    if (m_faceDown || !m_info.card) {
        paintCardBack(painter, preview);
    } else {
        GameCardPreview(m_info.card, kPreviewWidth, kPreviewHeight).paint(painter, preview.topLeft());
    }
    y += kPreviewHeight;

    if (const auto chip = targetChipText()) {
        y += 15;
        const QFont cf = chipFont();
        const double textWidth = QFontMetricsF(cf).horizontalAdvance(*chip);
        const double chipWidth = 13 + 20 + 6 + textWidth + 13;
        const QRectF pill(box.center().x() - chipWidth / 2, y, chipWidth, 32);
        const QColor green = QColor::fromRgba(kSummonGreen);
        QColor back = green;
        back.setAlphaF(0.2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(back);
        painter.drawRoundedRect(pill, 8, 8);
        MaterialIcons::paint(painter, MaterialIcons::locationOn, QRectF(pill.left() + 13, pill.top() + 6, 20, 20), 20,
                             green);
        painter.setFont(cf);
        painter.setPen(green);
        painter.drawText(QRectF(pill.left() + 13 + 20 + 6, pill.top(), textWidth + 2, pill.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, *chip);
    }
}

void CardActivationAnnouncement::paintCardBack(QPainter& painter, const QRectF& box) const {
    constexpr double radius = 10;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    // Painted before the clip is set, since the shadow lies outside the box and would be cut away.
    paintBoxShadow(painter, box, radius, BoxShadow{QColor(0, 0, 0, 140), QPointF(0, 4), 12, 0});
    painter.save();
    painter.setClipPath(shape);
    QLinearGradient back(box.topLeft(), box.bottomRight());
    back.setColorAt(0, QColor::fromRgba(MaterialColors::deepPurple.shade(900)));
    back.setColorAt(1, QColor::fromRgba(MaterialColors::indigo.shade(900)));
    // Fills the box first, so the gradient shows wherever the art leaves it uncovered.
    painter.fillRect(box, back);
    paintArt(painter, kCardBackArt, box, ArtFit::cover, ArtSource::assetsOnly);
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(MaterialColors::amber.shade(300)), 2.5));
    // Drawn after the clip is gone and drawn in by half the 2.5 pixel pen, so the whole stroke
    // shows and stays inside the box.
    painter.drawRoundedRect(box.adjusted(1.25, 1.25, -1.25, -1.25), radius, radius);
}

// Qt hands a mouse or wheel event that a widget ignores on to its parent. Accepting each kind here
// ends it at the overlay.
void CardActivationAnnouncement::mousePressEvent(QMouseEvent* event) { event->accept(); }
void CardActivationAnnouncement::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void CardActivationAnnouncement::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void CardActivationAnnouncement::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void CardActivationAnnouncement::wheelEvent(QWheelEvent* event) { event->accept(); }

} // namespace zd
