/*
 * Builds and paints the developer block of the action panel: the two command buttons, the count
 * line, the animation speed slider and the scrolling description. The speed lives in the shared
 * AnimationConfig, not in the slider: mouse and keys are turned into a stop, the stop into a
 * multiplier written to the config, and the thumb is drawn from what the config then holds. The
 * host passes the match state and callbacks through setInputs, which ends in refresh; refresh
 * rereads the state and sets texts and buttons. Both widgets paint through a kept frame with a
 * key, so whatever a drawing depends on has to be reflected in its key.
 */
#include "screens/debug/widgets/debug_section_widget.h"

#include "animation/animation_config.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/debug_info_text.h"
#include "screens/debug/widgets/panel_button.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

constexpr QRgb kDarkOrange = MaterialColors::orange.s900;
constexpr QRgb kLightOrange = MaterialColors::orange.s300;
constexpr double kBlockInset = 4;
constexpr double kHeaderHeight = 14;
constexpr double kSliderHeight = 20;
constexpr double kScaleHeight = 10;
constexpr double kThumbRadius = 6;

// The alpha argument replaces whatever alpha the rgb value carries, so leaving it out gives an
// opaque colour.
QColor sectionRgba(QRgb rgb, double alpha = 1.0) {
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QFont pixelFont(const QString& family, int pixels, bool bold = false) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The style hint lets Qt fall back to another fixed-width font where the named family is not
// installed.
QFont monoFont() {
    QFont font = pixelFont(QStringLiteral("DejaVu Sans Mono"), 9);
    font.setStyleHint(QFont::Monospace);
    return font;
}

PanelButton::Look miniLook() {
    PanelButton::Look look;
    look.fill = sectionRgba(kDarkOrange);
    look.disabledFill = sectionRgba(MaterialColors::grey.shade(800));
    look.text = Qt::white;
    look.disabledText = sectionRgba(MaterialColors::grey.shade(500));
    look.radius = 3;
    look.textSize = 8;
    look.horizontalInset = 4;
    return look;
}

} // namespace

// --- The slider ---

AnimationSpeedSlider::AnimationSpeedSlider(QWidget* parent) : QWidget(parent) {
    // Strong focus takes both Tab and a click, so the arrow keys work right after the slider is
    // clicked.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The speed can also change from elsewhere, so the slider listens to the config instead of
    // relying on its own input. qOverload is needed because QWidget::update has several forms.
    connect(&AnimationConfig::instance(), &AnimationConfig::changed, this, qOverload<>(&QWidget::update));
}

QSize AnimationSpeedSlider::sizeHint() const {
    // The height adds up the rows the painting uses: 4 + 14 + 2 + 20 + 10 + 4 = 54. A change to
    // one row's constant moves the rows below it and this hint together; the gap of 2 is also
    // written out in trackRect.
    return QSize(160, static_cast<int>(2 * kBlockInset + kHeaderHeight + 2 + kSliderHeight + kScaleHeight));
}
QSize AnimationSpeedSlider::minimumSizeHint() const { return QSize(60, sizeHint().height()); }

// Worked out from the config on each call, so it may lie between two stops when the speed was set
// by other means.
double AnimationSpeedSlider::position() const {
    return DebugSectionWidget::multiplierToSlider(AnimationConfig::instance().speedMultiplier());
}

QRectF AnimationSpeedSlider::trackRect() const {
    // At a width of 160 the track starts at 4 + 6 + 2 = 12 and is 160 - 24 = 136 wide. The lower
    // bound of 1 keeps the width positive in a very narrow widget, since moveTo divides by it.
    const double top = kBlockInset + kHeaderHeight + 2;
    // The thumb's halo may reach past the track's ends.
    return QRectF(kBlockInset + kThumbRadius + 2, top, std::max(1.0, width() - 2 * (kBlockInset + kThumbRadius + 2)),
                  kSliderHeight);
}

QPointF AnimationSpeedSlider::thumbCentre(double position) const {
    const QRectF track = trackRect();
    return QPointF(track.left() + track.width() * std::clamp(position, 0.0, 1.0), track.center().y());
}

void AnimationSpeedSlider::setStop(int stop) {
    // The clamp lets callers pass a stop one step past either end, as the arrow keys do there.
    stop = std::clamp(stop, 0, kDivisions);
    AnimationConfig::instance().setSpeedMultiplier(
        DebugSectionWidget::sliderToMultiplier(static_cast<double>(stop) / kDivisions));
    update();
}

void AnimationSpeedSlider::moveTo(double x) {
    const QRectF track = trackRect();
    // Maps a widget x to the nearest stop. With a track from 12 and 136 wide, x = 80 gives 0.5; an
    // x left of 12 gives 0, so a drag beyond the ends holds the thumb at the end.
    const double position = std::clamp((x - track.left()) / track.width(), 0.0, 1.0);
    setStop(static_cast<int>(std::lround(position * kDivisions)));
}

void AnimationSpeedSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A press anywhere on the widget starts a drag and moves the thumb there at once, without
    // having to hit the thumb itself.
    m_pressed = true;
    moveTo(event->position().x());
}

void AnimationSpeedSlider::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressed) {
        moveTo(event->position().x());
    }
}

void AnimationSpeedSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (m_pressed && event->button() == Qt::LeftButton) {
        m_pressed = false;
        // The speed does not change on release, so the repaint that weakens or removes the halo
        // has to be requested here.
        update();
    }
}

void AnimationSpeedSlider::keyPressEvent(QKeyEvent* event) {
    // From between two stops a key goes to the next stop that way.
    const double exact = position() * kDivisions;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down) {
        // With exact = 7.4, left goes to ceil(7.4) - 1 = 7 and right to floor(7.4) + 1 = 8; from
        // stop 7 they go to 6 and 8. The small tolerance covers rounding in the logarithm: a stop
        // read back as slightly more than 7 would otherwise round up to 8, minus 1 is 7, and the
        // key would do nothing. Left lowers the multiplier, towards the "16x" end.
        setStop(static_cast<int>(std::ceil(exact - 1e-9)) - 1);
    } else if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up) {
        setStop(static_cast<int>(std::floor(exact + 1e-9)) + 1);
    } else {
        // Other keys go to the base class, which ignores them so that the parent can handle them.
        QWidget::keyPressEvent(event);
    }
}

void AnimationSpeedSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // What the slider shows: the speed (its stop and name), and a held or focused thumb.
    const AnimationConfig& config = AnimationConfig::instance();
    // Anything new that paintSlider reads has to be added here as well. The two flags sit in
    // separate bits: pressed gives 1, focused 2, both 3.
    const std::uint64_t key =
        KeptFrame::Key()
            .add(*this)
            .add(config.speedMultiplier())
            .add(static_cast<std::uint64_t>(qHash(QString::fromStdString(config.speedLabel()))))
            .add(static_cast<std::uint64_t>(m_pressed) | static_cast<std::uint64_t>(hasFocus()) << 1)
            .value();
    m_kept.paint(painter, rect(), key, [&] { paintSlider(painter); });
}

void AnimationSpeedSlider::paintSlider(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const AnimationConfig& config = AnimationConfig::instance();
    const QColor band = DebugSectionWidget::getSpeedColor(config.speedMultiplier());

    // The half pixel puts the centre of the one-pixel outline on pixel centres, so the line stays
    // sharp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 4, 4);
    painter.fillPath(shape, QColor(0, 0, 0, 66));
    painter.setPen(QPen(sectionRgba(kDarkOrange, 0.5), 1));
    painter.drawPath(shape);

    // Header: gauge, "Speed", and the speed's name on its band colour.
    const QRectF header(kBlockInset + 2, kBlockInset, width() - 2 * kBlockInset - 4, kHeaderHeight);
    MaterialIcons::paint(painter, MaterialIcons::speed, QRectF(header.left(), header.center().y() - 6, 12, 12), 12,
                         sectionRgba(kLightOrange));
    const QFont badgeFont = pixelFont(QStringLiteral("DejaVu Sans"), 8, true);
    const QString label = QString::fromStdString(config.speedLabel());
    // The badge is measured before the title, because the title gets only what is left. At a width
    // of 160 the header runs from 6 to 154; a badge 30 wide starts at 124 and leaves 124 - 6 - 16
    // - 4 = 98 for "Speed", which is shortened with dots when that is not enough.
    const double badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(label) + 8;
    const QRectF badge(header.right() - badgeWidth, header.top() + 1, badgeWidth, header.height() - 2);
    const QFont titleFont = pixelFont(QStringLiteral("DejaVu Sans"), 9, true);
    painter.setFont(titleFont);
    painter.setPen(sectionRgba(kLightOrange));
    const double titleRoom = std::max(0.0, badge.left() - header.left() - 16 - 4);
    painter.drawText(QRectF(header.left() + 16, header.top(), titleRoom, header.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont).elidedText(QStringLiteral("Speed"), Qt::ElideRight, titleRoom));
    QPainterPath badgeShape;
    badgeShape.addRoundedRect(badge, 4, 4);
    painter.fillPath(badgeShape, band);
    painter.setFont(badgeFont);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, label);

    // The track, its active part up to the thumb, and the thumb.
    const QRectF track = trackRect();
    const QPointF thumb = thumbCentre(position());
    const QRectF line(track.left(), track.center().y() - 2, track.width(), 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sectionRgba(MaterialColors::grey.shade(800)));
    painter.drawRoundedRect(line, 2, 2);
    painter.setBrush(band);
    // The active part ends at the thumb's centre, so its blunt end is hidden by the thumb painted
    // over it later.
    painter.drawRoundedRect(QRectF(line.left(), line.top(), thumb.x() - line.left(), line.height()), 2, 2);
    if (m_pressed || hasFocus()) {
        painter.setBrush(sectionRgba(MaterialColors::orange.primary(), m_pressed ? 0.2 : 0.12));
        painter.drawEllipse(thumb, 12, 12);
    }
    painter.setBrush(Qt::white);
    painter.drawEllipse(thumb, kThumbRadius, kThumbRadius);

    // The scale: "16x", "1x", "0.5x", 24 px apart, shrunk as a whole when too wide.
    const QFont scaleFont = pixelFont(QStringLiteral("DejaVu Sans"), 7);
    const QFontMetricsF metrics(scaleFont);
    const QString marks[3] = {QStringLiteral("16x"), QStringLiteral("1x"), QStringLiteral("0.5x")};
    const QColor inks[3] = {sectionRgba(MaterialColors::green.shade(200)), QColor(255, 255, 255, 138),
                            sectionRgba(MaterialColors::red.shade(200))};
    // 48 is the two gaps of 24 between three marks; the loop adds the text widths.
    double total = 48;
    for (const QString& mark : marks) {
        total += metrics.horizontalAdvance(mark);
    }
    const double room = width() - 2 * kBlockInset;
    // At a width of 60 the room is 52; texts totalling 56 make the row 104 wide, which gives a
    // factor of 0.5. A row that fits is not enlarged.
    const double shrink = total > room ? room / total : 1.0;
    painter.save();
    const double scaleTop = track.bottom();
    // With the origin at the middle of the widget, starting at minus half the total keeps the row
    // centred whatever the scale factor.
    painter.translate(width() / 2.0, scaleTop);
    painter.scale(shrink, shrink);
    double x = -total / 2;
    painter.setFont(scaleFont);
    for (int i = 0; i < 3; ++i) {
        painter.setPen(inks[i]);
        // Text drawn at a point sits on its baseline, so the ascent moves it down until its top
        // meets the track's lower edge.
        painter.drawText(QPointF(x, metrics.ascent()), marks[i]);
        x += metrics.horizontalAdvance(marks[i]) + 24;
    }
    painter.restore();
}

// --- The block ---

double DebugSectionWidget::sliderToMultiplier(double position) {
    // An exponential scale, so equal distances on the slider multiply the speed by equal factors.
    // Before clamping, 0 gives 2^-4 = 0.0625, 0.8 gives 2^0 = 1 and 1 gives 2^1 = 2. The
    // multiplier runs against the printed marks: the smallest one is the fast end.
    return std::clamp(std::pow(2.0, 5.0 * position - 4.0), AnimationConfig::kMinMultiplier,
                      AnimationConfig::kMaxMultiplier);
}

// Inverse of sliderToMultiplier, so the constants 4 and 5 must change in both. A multiplier of 1
// gives (0 + 4) / 5 = 0.8 and 0.5 gives 0.6. Values at or past a limit return the exact end
// without passing through the logarithm.
double DebugSectionWidget::multiplierToSlider(double multiplier) {
    if (multiplier <= AnimationConfig::kMinMultiplier) {
        return 0.0;
    }
    if (multiplier >= AnimationConfig::kMaxMultiplier) {
        return 1.0;
    }
    return std::clamp((std::log2(multiplier) + 4.0) / 5.0, 0.0, 1.0);
}

QColor DebugSectionWidget::getSpeedColor(double m) {
    if (m <= 0.125) {
        return sectionRgba(MaterialColors::green.shade(800));
    }
    if (m <= 0.25) {
        return sectionRgba(MaterialColors::green.primary());
    }
    if (m <= 0.5) {
        return sectionRgba(MaterialColors::lightGreen.primary());
    }
    if (m <= 0.75) {
        return sectionRgba(MaterialColors::lime.primary());
    }
    if (m <= 1.25) {
        return sectionRgba(MaterialColors::orange.primary());
    }
    if (m <= 1.5) {
        return sectionRgba(MaterialColors::deepOrange.primary());
    }
    return sectionRgba(MaterialColors::red.primary());
}

// The description label is created without a parent because the scroll area takes ownership of it
// in setWidget below; the other children belong to this widget from the start.
DebugSectionWidget::DebugSectionWidget(QWidget* parent)
    : QWidget(parent), m_draw(new PanelButton(this)), m_addFlow(new PanelButton(this)), m_stats(new QLabel(this)),
      m_slider(new AnimationSpeedSlider(this)), m_descriptionArea(new QScrollArea(this)), m_description(new QLabel) {
    setMaximumHeight(kMaxHeight);
    auto* column = new QVBoxLayout(this);
    // At the sides the first 8 is the gap outside the painted box and the second the padding
    // within it; paintFrame insets the box to match. Above and below there is only padding.
    column->setContentsMargins(8 + 8, 8, 8 + 8, 8);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    auto* wrench = new QLabel(QString::fromUtf8("\U0001F527"), this);
    QFont emoji;
    emoji.setFamilies({QStringLiteral("Noto Color Emoji")});
    emoji.setPixelSize(10);
    wrench->setFont(emoji);
    wrench->setStyleSheet(QStringLiteral("color:#FFB74D;background:transparent"));
    top->addWidget(wrench);
    top->addStretch(1);
    m_draw->setText(QStringLiteral("Draw"));
    m_addFlow->setText(QStringLiteral("+F"));
    for (PanelButton* button : {m_draw, m_addFlow}) {
        button->setLook(miniLook());
        button->setFixedHeight(20);
        // Read after the text and look are set, so that the minimum width is taken from the
        // finished button.
        button->setMinimumWidth(button->sizeHint().width());
    }
    top->addWidget(m_draw);
    top->addSpacing(2);
    top->addWidget(m_addFlow);
    column->addLayout(top);
    // The callback is looked up at the moment of the click, so this one connection also serves
    // callbacks that setInputs stores later.
    connect(m_draw, &QAbstractButton::clicked, this, [this] {
        if (m_onDraw) {
            m_onDraw();
        }
    });
    connect(m_addFlow, &QAbstractButton::clicked, this, [this] {
        if (m_onAddFlow) {
            m_onAddFlow();
        }
    });

    column->addSpacing(4);
    m_stats->setFont(monoFont());
    m_stats->setStyleSheet(QStringLiteral("color:rgba(255,255,255,153);background:transparent"));
    column->addWidget(m_stats);
    column->addSpacing(6);
    column->addWidget(m_slider);
    column->addSpacing(6);

    m_description->setFont(monoFont());
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Card and unit texts are shown literally; left to detect the format itself, the label could
    // take characters in them for markup.
    m_description->setTextFormat(Qt::PlainText);
    m_description->setStyleSheet(QStringLiteral("color:rgba(255,255,255,178);background:transparent"));
    m_description->setContentsMargins(6, 6, 6, 6);
    m_descriptionArea->setWidget(m_description);
    // The label follows the viewport's width, which makes word wrap work and lets the horizontal
    // scroll bar stay off; longer text grows downwards and scrolls.
    m_descriptionArea->setWidgetResizable(true);
    m_descriptionArea->setFrameShape(QFrame::NoFrame);
    m_descriptionArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_descriptionArea->setStyleSheet(
        QStringLiteral("QScrollArea{background:rgba(0,0,0,97);border-radius:4px}"
                       "QScrollArea>QWidget>QWidget{background:transparent}"
                       "QScrollBar:vertical{background:transparent;width:4px}"
                       "QScrollBar::handle:vertical{background:rgba(255,255,255,60);border-radius:2px;min-height:12px}"
                       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0}"));
    m_descriptionArea->viewport()->setAutoFillBackground(false);
    // The stretch gives this area the height left over by the rows above, so under the block's
    // maximum height it is the description that scrolls.
    column->addWidget(m_descriptionArea, 1);

    connect(&AnimationConfig::instance(), &AnimationConfig::changed, this, [this] { m_slider->update(); });
    refresh();
}

void DebugSectionWidget::setInputs(DebugGameplayState* gameplayState, std::function<void()> onDraw,
                                   std::function<void()> onAddFlow, bool commandsShown) {
    // The state is kept as a plain pointer and read again on each refresh, so it must outlive its
    // use here or be replaced by null first. All four values are stored before refresh, which
    // reads them together.
    m_state = gameplayState;
    m_onDraw = std::move(onDraw);
    m_onAddFlow = std::move(onAddFlow);
    m_commandsShown = commandsShown;
    refresh();
}

// Hiding and greying are separate: the flag decides whether the buttons appear, an empty callback
// disables a button. The texts are a snapshot of the state at this call, so a new hover or a drawn
// card shows only after the next one.
void DebugSectionWidget::refresh() {
    m_draw->setVisible(m_commandsShown);
    m_addFlow->setVisible(m_commandsShown);
    m_draw->setEnabled(static_cast<bool>(m_onDraw));
    m_addFlow->setEnabled(static_cast<bool>(m_onAddFlow));
    m_stats->setText(m_state ? QString::fromStdString(buildPlayerStatsText(*m_state)) : QString());
    // Without a state the wording equals the hint buildDebugInfo returns when nothing is hovered;
    // keep the two alike.
    m_description->setText(m_state ? QString::fromStdString(buildDebugInfo(*m_state))
                                   : QStringLiteral("Hover over a tile or card"));
    m_slider->update();
}

QString DebugSectionWidget::statsText() const { return m_stats->text(); }
QString DebugSectionWidget::descriptionText() const { return m_description->text(); }

void DebugSectionWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame has fixed colours and varies only with the widget's size, so nothing beyond the
    // widget itself goes into the key.
    m_kept.paint(painter, rect(), KeptFrame::Key().add(*this).value(), [&] { paintFrame(painter); });
}

void DebugSectionWidget::paintFrame(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    // Eight pixels match the outer part of the side margins, the half pixel keeps the outline
    // sharp: at a width of 200 the box runs from 8.5 to 191.5, while the contents start at 16.
    const QRectF box = QRectF(rect()).adjusted(8.5, 0.5, -8.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    painter.fillPath(shape, QColor(0, 0, 0, 138));
    painter.setPen(QPen(sectionRgba(kDarkOrange), 1));
    painter.drawPath(shape);
}

} // namespace zd
