/*
 * Draws the intro shown before a match: two player panels slide in beside a VS badge, hold, then
 * leave while everything fades over black. The constructor copies the inputs into the two sides
 * and starts the clock, whose ticks ask for repaints. Work is layered by cost: resizing scales the
 * pictures, the first visible paint after that renders panels and badge into pixmaps, and later
 * frames just place those pixmaps by the clock's progress. Both caches are keyed to the widget
 * size, so new content at an unchanged size needs both keys reset. The completion callback is
 * fired when the clock ends and again from the destructor.
 */
#include "screens/debug/widgets/pre_battle_overlay.h"

#include "game/core/models/player_state.h"
#include "screens/avatar_builder/widgets/avatar/avatar_renderer.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "utils/easing.h"
#include "utils/tween_sequence.h"
#include "widgets/ai_character_portrait.h"
#include "widgets/animation_clock.h"
#include "widgets/art_loader.h"
#include "widgets/elided_text.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"
#include "widgets/temp_art_overlay.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace zd {

namespace {

// Each entry is a weight with a start and an end value. The weights add up to 100, so the fade
// rises over the first tenth of the eased progress, holds at 1, and falls over the last tenth.
const TweenSequence& preBattleFade() {
    static const TweenSequence sequence({{10, 0, 1}, {80, 1, 1}, {10, 1, 0}});
    return sequence;
}
// Offsets are in layout units, not pixels: panelRect multiplies them by the scale, so -100 means
// 100 pixels to the left at full size and 40 at the smallest scale of 0.4.
const TweenSequence& leftSlideSequence() {
    static const TweenSequence sequence({{10, -100, 0}, {80, 0, 0}, {10, 0, -100}});
    return sequence;
}
const TweenSequence& rightSlideSequence() {
    static const TweenSequence sequence({{10, 100, 0}, {80, 0, 0}, {10, 0, 100}});
    return sequence;
}
// The badge overshoots to 1.2 and settles back to 1.0. The first two weights, 7 and 3, together
// match the 10 of the panel slides, so badge and panels come to rest at the same moment.
const TweenSequence& vsSequence() {
    static const TweenSequence sequence({{7, 0, 1.2}, {3, 1.2, 1.0}, {80, 1.0, 1.0}, {10, 1.0, 0}});
    return sequence;
}

// Qt accepts only pixel sizes above zero, hence the floor of 1 after rounding to a whole pixel.
QFont preBattleFont(double pixelSize, bool bold) {
    QFont font;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setBold(bold);
    return font;
}

// Builds the copy of one player that the painting works from. Without a player state the name and
// flags are still filled in, while the cards and the count keep the defaults of Side.
PreBattleOverlay::Side sideOf(const PlayerState* state, const std::string& name, AIPersonalityPtr personality,
                              bool isHuman, bool isLocal) {
    PreBattleOverlay::Side side;
    side.name = QString::fromStdString(name);
    side.personality = std::move(personality);
    side.isHuman = isHuman;
    // A side counts as local only when it is human too, so a computer player flagged as local
    // never gets an avatar renderer.
    side.isLocal = isHuman && isLocal;
    if (state) {
        side.champion = state->championCard;
        side.castle = state->castleCard;
        side.relic = state->relicCard;
        // Cards already drawn still belong to the deck shown: 35 left in the deck and 5 in hand
        // give 40.
        side.cardCount = static_cast<int>(state->deck.size() + state->hand.size());
    }
    return side;
}

// A missing card, a card without art and an empty image path all lead to the placeholder picture,
// so the caller always has a path to load.
std::string artPathOf(const CardModelPtr& card) {
    if (card && card->art && !card->art->imagePath.empty()) {
        return card->art->imagePath;
    }
    return PreBattleOverlay::kPlaceholderArt;
}

} // namespace

// Every size of the layout at the current scale.
struct PreBattleOverlay::Metrics {
    double s = 1;
    double width = 0;
    double height = 0;
    double dividerWidth = 0;
    double cellWidth = 0;
    double panelWidth = 0;
    double padding = 0;
    double gap = 0;
    double portrait = 0;
    double nameSize = 0;
    double cardWidth = 0;
    double labelSize = 0;
    double cardNameSize = 0;
    double relicLabelSize = 0;
    double relicNameSize = 0;
    double deckSize = 0;
    double vsSize = 0;
    double lineHeight = 0;
    double edge = 0;

    // Scales a full-size measure and keeps it within bounds. The lower bound matters mostly for
    // small text: a label of 22 at scale 0.4 would be 8.8 and is raised to 10.
    static double sized(double base, double s, double low, double high) { return std::clamp(base * s, low, high); }

    double cardPictureHeight() const { return cardWidth * 7 / 5; }
    // Label line, gap, picture, gap and room for two lines of the name. At scale 1 that is 30.8 +
    // 8 + 280 + 8 + 83.2 = 410. paintCardDisplay steps down by the same amounts, so a change in
    // one has to be made in the other.
    double cardDisplayHeight() const {
        return labelSize * 1.4 + 8 * s + cardPictureHeight() + 8 * s + 2.6 * cardNameSize;
    }
    // The 24 units are the inset of 12 above and below the two text lines; at scale 1 the banner
    // is 23.4 + 36.4 + 24 = 83.8 high.
    double relicHeight() const { return relicLabelSize * 1.3 + relicNameSize * 1.3 + 24 * s; }
    double deckChipHeight() const { return deckSize * 1.7; }
};

PreBattleOverlay::PreBattleOverlay(const PreBattleIntroInputs& inputs, std::function<void()> onComplete,
                                   QWidget* parent)
    : QWidget(parent), m_clock(std::make_unique<AnimationClock>(std::chrono::milliseconds(kDurationMs))),
      m_completion(std::move(onComplete)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt no longer clears the background with this attribute set, so paintEvent has to cover the
    // whole widget itself, even on frames where nothing else shows.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_sides[0] = sideOf(inputs.player1, inputs.player1Name, inputs.player1Personality, inputs.player1IsHuman,
                        inputs.player1IsLocal);
    m_sides[1] = sideOf(inputs.player2, inputs.player2Name, inputs.player2Personality, inputs.player2IsHuman,
                        inputs.player2IsLocal);
    for (int index = 0; index < 2; ++index) {
        if (!side(index).isLocal) {
            continue;
        }
        // The renderer is a hidden child that serves as a source of paint data; preparePictures
        // draws from its paintInput. When none can be made, the side keeps the person icon.
        AvatarRenderer* avatar = makeLocalAvatarRenderer(this);
        if (!avatar) {
            continue;
        }
        // Loaded once; the panels are painted again with it as soon as it is there.
        avatar->hide();
        m_avatars[static_cast<std::size_t>(index)] = avatar;
        connect(avatar, &AvatarRenderer::loaded, this, [this] {
            // A default QSize is invalid and equals no real widget size. Clearing both keys is
            // what gets past the early return in preparePictures and makes the next visible frame
            // render the panels again with the avatar in them.
            m_picturesFor = QSize();
            m_partsFor = QSize();
            preparePictures();
            update();
        });
    }
    connect(m_clock.get(), &AnimationClock::changed, this, qOverload<>(&QWidget::update));
    connect(m_clock.get(), &AnimationClock::completed, this, [this] { complete(); });
    // Started last, once both signals are connected, so no tick or completion can be missed.
    m_clock->forward();
}

PreBattleOverlay::~PreBattleOverlay() {
    // An overlay taken down before its clock has run out still reports completion, so whoever
    // waits for the intro is not left waiting.
    complete();
    m_clock->stop();
}

// Reached from the clock's completed signal and from the destructor, so what a second call does is
// up to m_completion.
void PreBattleOverlay::complete() { m_completion.fire(); }

double PreBattleOverlay::progress() const { return m_clock->value(); }

// Turns linear progress into the values of one frame. The fade uses ease-in-out, while slides and
// badge use ease-out, which runs ahead of the clock: they arrive sooner and start leaving sooner
// than the tenths in their sequences suggest. Progress outside 0 to 1 is clamped first.
PreBattleOverlay::Frame PreBattleOverlay::frameAt(double progress) {
    const double t = std::clamp(progress, 0.0, 1.0);
    const double inOut = CubicEasing::easeInOut.transform(t);
    const double out = CubicEasing::easeOut.transform(t);
    return Frame{preBattleFade().valueAt(inOut), leftSlideSequence().valueAt(out), rightSlideSequence().valueAt(out),
                 vsSequence().valueAt(out)};
}

// The tighter of the two directions decides, against a 1920 by 1080 layout. A 1600 by 720 screen
// gives 0.83 and 0.67, so 0.67 is used. Larger screens stay at 1, and nothing goes below 0.4.
double PreBattleOverlay::layoutScale(QSizeF screen) {
    return std::min(std::clamp(screen.width() / 1920.0, 0.4, 1.0), std::clamp(screen.height() / 1080.0, 0.4, 1.0));
}

QString PreBattleOverlay::deckText(int cardCount) { return QStringLiteral("Deck: %1 cards").arg(cardCount); }

QColor PreBattleOverlay::mainColor(int index) {
    return QColor::fromRgba(index == 0 ? MaterialColors::amber.primary() : MaterialColors::blue.primary());
}

QColor PreBattleOverlay::secondColor(int index) {
    return QColor::fromRgba(index == 0 ? MaterialColors::orange.primary() : MaterialColors::indigo.primary());
}

// A computer player without a personality fails this test and is drawn like a human side, with the
// gradient square and the person icon.
bool PreBattleOverlay::showsCharacterPortrait(int index) const {
    const Side& s = side(index);
    return !s.isHuman && s.personality != nullptr;
}

// False while the avatar is still loading, when none was made, and after the renderer has been
// destroyed, since the QPointer then turns null.
bool PreBattleOverlay::showsAvatar(int index) const {
    const QPointer<AvatarRenderer>& avatar = m_avatars[static_cast<std::size_t>(index)];
    return avatar && !avatar->isLoading();
}

PreBattleOverlay::Metrics PreBattleOverlay::metrics() const {
    Metrics m;
    m.width = width();
    m.height = height();
    m.s = layoutScale(QSizeF(size()));
    const double s = m.s;
    m.dividerWidth = Metrics::sized(320, s, 80, 320);
    // What the divider leaves is split evenly. At 1920 wide each cell is (1920 - 320) / 2 = 800,
    // and the panel gets 800 - 28 = 772; the cap of 800 units takes effect only on wider screens.
    // Both results are held at zero when the divider takes up all the width.
    m.cellWidth = std::max(0.0, (m.width - m.dividerWidth) / 2);
    // The panels keep clear of the screen's edges, where their glow falls.
    m.edge = 28 * s;
    m.panelWidth = std::max(0.0, std::min(800 * s, m.cellWidth - m.edge));
    m.padding = 28 * s;
    m.gap = 18 * s;
    m.portrait = Metrics::sized(240, s, 80, 240);
    m.nameSize = Metrics::sized(48, s, 16, 48);
    m.cardWidth = Metrics::sized(200, s, 60, 200);
    m.labelSize = Metrics::sized(22, s, 10, 22);
    m.cardNameSize = Metrics::sized(32, s, 12, 32);
    m.relicLabelSize = Metrics::sized(18, s, 8, 18);
    m.relicNameSize = Metrics::sized(28, s, 11, 28);
    m.deckSize = Metrics::sized(32, s, 12, 32);
    m.vsSize = Metrics::sized(80, s, 24, 80);
    m.lineHeight = Metrics::sized(300, s, 40, 300);
    return m;
}

// Has to add up the same rows and gaps that paintPanel walks through, or the content no longer
// fits its frame. At scale 1 the sum is 876.8, and a relic adds 18 + 83.8 for 978.6, which fits
// the 1024 left on a 1080 high screen.
double PreBattleOverlay::panelHeight(const Metrics& m, const Side& s) const {
    double height = 2 * m.padding + m.portrait + m.gap + m.nameSize * 1.3 + m.gap + m.cardDisplayHeight() + m.gap +
                    m.deckChipHeight();
    if (s.relic) {
        height += m.gap + m.relicHeight();
    }
    return height;
}

// A panel that does not fit the screen's height is drawn smaller as a whole, so nothing of it is
// cut off.
static double fitFactor(double wanted, double available) {
    // With 800 wanted and 600 available the factor is 0.75; a panel that fits is never enlarged.
    return wanted > available && wanted > 0 ? available / wanted : 1.0;
}

// Gives the place of a panel in the current frame, slide included; its size does not depend on the
// slide. Both panels lean against the divider, so at 1920 wide and at rest the left one spans 28
// to 800 and the right one 1120 to 1892. A shrunken panel keeps its inner edge there and is
// centred vertically.
QRectF PreBattleOverlay::panelRect(int index) const {
    const Metrics m = metrics();
    const Frame f = frame();
    const double wanted = panelHeight(m, side(index));
    const double k = fitFactor(wanted, m.height - 2 * m.edge);
    const double w = m.panelWidth * k;
    const double h = wanted * k;
    const double top = (m.height - h) / 2;
    if (index == 0) {
        return QRectF(m.cellWidth - w + f.leftSlide * m.s, top, w, h);
    }
    return QRectF(m.cellWidth + m.dividerWidth + f.rightSlide * m.s, top, w, h);
}

void PreBattleOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the pictures are refreshed here. The panel pixmaps follow in paintEvent, which notices
    // that their recorded size no longer matches.
    preparePictures();
}

// The portraits and card pictures are scaled once for the current size, not on every frame.
void PreBattleOverlay::preparePictures() {
    if (size() == m_picturesFor) {
        return;
    }
    m_picturesFor = size();
    const Metrics m = metrics();
    const double ratio = devicePixelRatioF();
    // Measured in device pixels and rounded up, so the pictures stay sharp on dense screens: a 200
    // wide card at ratio 1.5 is scaled to 300 by 420.
    const QSize pictureBox(static_cast<int>(std::ceil(m.cardWidth * ratio)),
                           static_cast<int>(std::ceil(m.cardPictureHeight() * ratio)));
    for (int index = 0; index < 2; ++index) {
        Pictures& pictures = m_pictures[static_cast<std::size_t>(index)];
        const Side& s = side(index);
        pictures.portrait = QPixmap();
        pictures.avatar = QPixmap();
        if (showsAvatar(index)) {
            const int edge = static_cast<int>(std::ceil(m.portrait * ratio));
            QPixmap avatar(edge, edge);
            avatar.fill(Qt::transparent);
            {
                // The inner block ends the painter before the pixel ratio is set. Until then the
                // pixmap has ratio 1, so the avatar is painted straight in device pixels over the
                // full edge.
                QPainter painter(&avatar);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                AvatarPainter::paint(painter, QSizeF(edge, edge),
                                     m_avatars[static_cast<std::size_t>(index)]->paintInput());
            }
            avatar.setDevicePixelRatio(ratio);
            pictures.avatar = avatar;
        }
        if (showsCharacterPortrait(index)) {
            // A temporary widget that is never shown: it is sized, grabbed into a pixmap and gone
            // at the end of the block. Without a valid size hint it takes the portrait's size.
            AICharacterPortrait portrait(s.personality, m.portrait, true);
            portrait.resize(portrait.sizeHint().isValid() ? portrait.sizeHint()
                                                          : QSize(int(m.portrait), int(m.portrait)));
            portrait.ensurePolished();
            pictures.portrait = portrait.grab();
        }
        const auto picture = [&](const CardModelPtr& card) {
            QImage image = scaledArt(artPathOf(card), pictureBox, ArtFit::cover);
            image.setDevicePixelRatio(ratio);
            return image;
        };
        pictures.champion = picture(s.champion);
        // A missing castle stays a null image, as its place is not painted at all, whereas a
        // missing champion is still shown with the placeholder art.
        pictures.castle = s.castle ? picture(s.castle) : QImage();
    }
}

// The panels and the badge do not change while the intro runs, only where and how opaque they
// are: each is painted once for the current size, and every frame only places the pictures.
void PreBattleOverlay::paintCachedParts() {
    const Metrics m = metrics();
    const double ratio = devicePixelRatioF();
    // Leaves room around the panel for its glow, which reaches past the box with a blur of 36 and
    // a spread of 2 units and would otherwise be cut off at the pixmap's edge. paintEvent
    // subtracts the same margin when placing the panel.
    const double margin = std::ceil(48 * m.s);
    m_panelMargin = margin;
    for (int index = 0; index < 2; ++index) {
        const QRectF box = panelRect(index);
        // Recovers the shrink factor from panelRect. The painter is scaled by it while paintPanel
        // receives the box at its unshrunk size, so all measures in m stay valid: a 772 wide panel
        // shrunk to 579 gives 0.75, and the box passed on is 772 wide again. A panel without width
        // is skipped below, before anything is divided by a factor of zero.
        const double k = box.width() / std::max(1.0, m.panelWidth);
        QPixmap pixmap((box.size() + QSizeF(2 * margin, 2 * margin)).toSize() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        if (!box.isEmpty()) {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.translate(margin, margin);
            painter.scale(k, k);
            paintPanel(painter, m, index, QRectF(QPointF(0, 0), box.size() / k));
        }
        m_panels[static_cast<std::size_t>(index)] = pixmap;
    }
    // Half the side of the square badge pixmap, 444 * 1.25 = 555 at scale 1. The lines end at most
    // 84 + 10 + 300 = 394 from the centre, so they fit inside. The centre of the pixmap is the
    // origin for paintDivider.
    const double half = std::ceil(m.vsSize * 1.05 + m.lineHeight + 60 * m.s) * 1.25;
    m_dividerHalf = half;
    QPixmap divider(QSize(static_cast<int>(2 * half), static_cast<int>(2 * half)) * ratio);
    divider.setDevicePixelRatio(ratio);
    divider.fill(Qt::transparent);
    {
        QPainter painter(&divider);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(half, half);
        paintDivider(painter, m);
    }
    m_divider = divider;
}

void PreBattleOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The black is painted at full opacity before the fade applies, so the panels emerge from
    // black and sink back into it instead of revealing the screen beneath.
    painter.fillRect(rect(), Qt::black);
    const Frame f = frame();
    if (f.fade <= 0) {
        return;
    }
    // Rendered on the first visible frame at a given size; the frames after it reuse the pixmaps
    // until the size changes or a loaded avatar clears the key.
    if (m_partsFor != size()) {
        m_partsFor = size();
        paintCachedParts();
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(std::clamp(f.fade, 0.0, 1.0));
    for (int index = 0; index < 2; ++index) {
        const QPointF at = panelRect(index).topLeft() - QPointF(m_panelMargin, m_panelMargin);
        painter.drawPixmap(at, m_panels[static_cast<std::size_t>(index)]);
    }
    // Drawn last because the translation and scale stay on the painter. Scaling about the screen's
    // centre makes the badge grow in place, and a scale of zero is skipped since there would be
    // nothing to draw.
    if (f.vsScale > 0) {
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(f.vsScale, f.vsScale);
        painter.drawPixmap(QPointF(-m_dividerHalf, -m_dividerHalf), m_divider);
    }
}

// Paints one whole panel from top to bottom. y is the running top edge of the next row, and each
// step has to match a term of panelHeight.
void PreBattleOverlay::paintPanel(QPainter& painter, const Metrics& m, int index, const QRectF& box) const {
    const Side& s = side(index);
    const Pictures& pictures = m_pictures[static_cast<std::size_t>(index)];
    const QColor main = mainColor(index);
    const QColor second = secondColor(index);
    const double radius = 24 * m.s;

    // The frame: a glow in the side's colour, a dark fill washed with it, a bright border.
    QColor glow = main;
    glow.setAlphaF(0.45);
    paintBoxShadow(painter, box, radius, BoxShadow{glow, {}, 36 * m.s, 2 * m.s});
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, QColor::fromRgba(0xFF16161F));
    QColor wash = second;
    wash.setAlphaF(0.28);
    fill.setColorAt(1, QColor::fromRgba(0xFF0C0C12));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    QRadialGradient tint(QPointF(box.center().x(), box.top() + m.padding + m.portrait / 2), box.width() * 0.7);
    tint.setColorAt(0, wash);
    tint.setColorAt(1, Qt::transparent);
    painter.setBrush(tint);
    painter.drawRoundedRect(box, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(main, std::max(2.0, 4 * m.s)));
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);

    const double centreX = box.center().x();
    double y = box.top() + m.padding;

    // Portrait.
    const QRectF square(centreX - m.portrait / 2, y, m.portrait, m.portrait);
    if (!pictures.portrait.isNull()) {
        const QSizeF shown = QSizeF(pictures.portrait.size()) / pictures.portrait.devicePixelRatio();
        // Only ever shrinks, until the shorter side equals the portrait size. A grab of 300 by 360
        // with a portrait of 240 gives 0.8 and is drawn 240 by 288, centred, so it reaches 24 past
        // the square above and below. A smaller grab keeps its size.
        const double k = m.portrait / std::max(1.0, std::min(shown.width(), shown.height()));
        const QSizeF drawn = shown * std::min(1.0, k);
        // The target is in layout units and the source in the pixmap's raw pixels, which differ as
        // soon as the pixel ratio is not 1.
        painter.drawPixmap(QRectF(QPointF(centreX - drawn.width() / 2, y + (m.portrait - drawn.height()) / 2), drawn),
                           pictures.portrait, QRectF(QPointF(0, 0), QSizeF(pictures.portrait.size())));
    } else {
        QLinearGradient human(square.topLeft(), square.bottomRight());
        human.setColorAt(0, main);
        human.setColorAt(1, second);
        painter.setPen(Qt::NoPen);
        painter.setBrush(human);
        painter.drawRoundedRect(square, 16 * m.s, 16 * m.s);
        if (!pictures.avatar.isNull()) {
            // The person's own avatar inside the side's frame.
            QPainterPath inside;
            inside.addRoundedRect(square, 16 * m.s, 16 * m.s);
            painter.save();
            painter.setClipPath(inside, Qt::IntersectClip);
            painter.drawPixmap(square, pictures.avatar, QRectF(QPointF(0, 0), QSizeF(pictures.avatar.size())));
            painter.restore();
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(255, 255, 255, 140), std::max(1.5, 3 * m.s)));
        painter.drawRoundedRect(square.adjusted(1, 1, -1, -1), 16 * m.s, 16 * m.s);
        // Also the state while the avatar is still loading; the loaded signal then has the panel
        // rendered again with the picture in place.
        if (pictures.avatar.isNull()) {
            MaterialIcons::paint(painter, MaterialIcons::person, square, Metrics::sized(120, m.s, 40, 120),
                                 QColor(255, 255, 255, 235));
        }
    }
    y += m.portrait + m.gap;

    // Name row.
    {
        const QFont font = preBattleFont(m.nameSize, true);
        const double iconSize = Metrics::sized(56, m.s, 20, 56);
        // Icon and gap are taken off before eliding, so the centred row of icon and name stays
        // within the padding.
        const double room = box.width() - 2 * m.padding - iconSize - 12 * m.s;
        const QString name = QFontMetricsF(font).elidedText(s.name, Qt::ElideRight, room);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(name);
        const double rowWidth = iconSize + 12 * m.s + textWidth;
        const double left = centreX - rowWidth / 2;
        const double rowHeight = m.nameSize * 1.3;
        MaterialIcons::paint(painter, index == 0 ? MaterialIcons::wbSunny : MaterialIcons::nightlightRound,
                             QRectF(left, y + (rowHeight - iconSize) / 2, iconSize, iconSize), iconSize, main);
        painter.setFont(font);
        painter.setPen(main);
        // Text is clipped to its rectangle by default; the 2 extra pixels keep a rounded width
        // from cutting into the last letter.
        painter.drawText(QRectF(left + iconSize + 12 * m.s, y, textWidth + 2, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, name);
        y += rowHeight + m.gap;
    }

    // Card row: the champion, and the castle when there is one (the gap stays either way).
    {
        const double displayWidth = 1.4 * m.cardWidth;
        const double gap = 16 * m.s;
        // With a castle the pair is centred: two displays of 280 and a gap of 16 start 288 left of
        // the centre at scale 1. A champion alone starts 148 left, which puts it 8 left of centre.
        const double rowLeft = s.castle ? centreX - displayWidth - gap / 2 : centreX - displayWidth / 2 - gap / 2;
        paintCardDisplay(painter, m, index, s.champion, pictures.champion, QStringLiteral("CHAMPION"),
                         QPointF(rowLeft, y));
        if (s.castle) {
            paintCardDisplay(painter, m, index, s.castle, pictures.castle, QStringLiteral("CASTLE"),
                             QPointF(rowLeft + displayWidth + gap, y));
        }
        y += m.cardDisplayHeight() + m.gap;
    }

    // Relic banner.
    if (s.relic) {
        const QColor amber = QColor::fromRgba(MaterialColors::amber.primary());
        // 2.8 card widths plus 16 units is the width of the two card displays with their gap, so
        // the banner lines up with the card row unless the panel is too narrow for it.
        const double width = std::min(box.width() - 2 * m.padding, 2.8 * m.cardWidth + 16 * m.s);
        const QRectF banner(centreX - width / 2, y, width, m.relicHeight());
        QColor back = amber;
        back.setAlphaF(0.14);
        painter.setBrush(back);
        painter.setPen(QPen(amber, std::max(1.5, 2.5 * m.s)));
        painter.drawRoundedRect(banner, 12 * m.s, 12 * m.s);
        const double icon = m.relicLabelSize * 2;
        MaterialIcons::paint(painter, MaterialIcons::autoAwesome,
                             QRectF(banner.left() + 14 * m.s, banner.center().y() - icon / 2, icon, icon), icon, amber);
        const double textLeft = banner.left() + 14 * m.s + icon + 12 * m.s;
        const double textWidth = banner.right() - 14 * m.s - textLeft;
        painter.setFont(preBattleFont(m.relicLabelSize, true));
        painter.setPen(amber);
        painter.drawText(QRectF(textLeft, banner.top() + 12 * m.s, textWidth, m.relicLabelSize * 1.3),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("RELIC"));
        const QFont nameFont = preBattleFont(m.relicNameSize, true);
        painter.setFont(nameFont);
        painter.setPen(Qt::white);
        painter.drawText(
            QRectF(textLeft, banner.top() + 12 * m.s + m.relicLabelSize * 1.3, textWidth, m.relicNameSize * 1.3),
            Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(nameFont).elidedText(QString::fromStdString(s.relic->name), Qt::ElideRight, textWidth));
        y += m.relicHeight() + m.gap;
    }

    // Deck chip.
    {
        const QFont font = preBattleFont(m.deckSize, false);
        const double icon = m.deckSize * 1.1;
        const double maxWidth = box.width() - 2 * m.padding;
        const double chipHeight = m.deckChipHeight();
        // Holds back 1.5 chip heights although the chip adds only 1.2 around icon and text, so
        // even a text elided to the full room leaves the chip inside maxWidth.
        const double inner = maxWidth - icon - 3 * chipHeight / 2;
        const QString text = QFontMetricsF(font).elidedText(deckText(s.cardCount), Qt::ElideRight, inner);
        const double width = std::min(maxWidth, QFontMetricsF(font).horizontalAdvance(text) + icon + chipHeight * 1.2);
        const QRectF chip(centreX - width / 2, y, width, chipHeight);
        QColor back = main;
        back.setAlphaF(0.16);
        painter.setBrush(back);
        QColor edge = main;
        edge.setAlphaF(0.6);
        painter.setPen(QPen(edge, std::max(1.0, 1.5 * m.s)));
        painter.drawRoundedRect(chip, chipHeight / 2, chipHeight / 2);
        const double left = chip.left() + chipHeight * 0.45;
        MaterialIcons::paint(painter, MaterialIcons::layers, QRectF(left, chip.center().y() - icon / 2, icon, icon),
                             icon, main);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, 230));
        painter.drawText(QRectF(left + icon + chipHeight * 0.2, chip.top(), inner + 4, chipHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

// Draws label, picture and name downwards from topLeft in a column 1.4 card widths wide, which
// gives names more room than the picture. The caller moves on by cardDisplayHeight whatever was
// drawn, so a missing card leaves its name space empty.
void PreBattleOverlay::paintCardDisplay(QPainter& painter, const Metrics& m, int index, const CardModelPtr& card,
                                        const QImage& picture, const QString& label, QPointF topLeft) const {
    const QColor main = mainColor(index);
    const double displayWidth = 1.4 * m.cardWidth;
    const double centreX = topLeft.x() + displayWidth / 2;
    double y = topLeft.y();

    painter.setFont(preBattleFont(m.labelSize, true));
    painter.setPen(main);
    painter.drawText(QRectF(topLeft.x(), y, displayWidth, m.labelSize * 1.4), Qt::AlignCenter, label);
    y += m.labelSize * 1.4 + 8 * m.s;

    const QRectF art(centreX - m.cardWidth / 2, y, m.cardWidth, m.cardPictureHeight());
    const double radius = 10 * m.s;
    QColor glow = main;
    glow.setAlphaF(0.35);
    paintBoxShadow(painter, art, radius, BoxShadow{glow, {}, 18 * m.s, 0});
    QPainterPath clip;
    clip.addRoundedRect(art, radius, radius);
    painter.save();
    painter.setClipPath(clip);
    if (!picture.isNull()) {
        painter.drawImage(art, picture);
        if (card && card->art && card->art->isTemp) {
            // Moves the origin to the picture's corner for the ribbon, which receives just a size.
            // The restore below undoes this together with the rounded clip, before the border is
            // drawn.
            painter.translate(art.topLeft());
            paintTempRibbon(painter, art.size());
        }
    } else {
        // The picture could not be read: a plain box with an image sign stands in.
        painter.fillRect(art, QColor::fromRgba(MaterialColors::grey.shade(800)));
        MaterialIcons::paint(painter, MaterialIcons::image, art, m.cardWidth * 0.3,
                             QColor::fromRgba(MaterialColors::grey.shade(500)));
    }
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(main, std::max(1.5, 3 * m.s)));
    painter.drawRoundedRect(art, radius, radius);
    y += m.cardPictureHeight() + 8 * m.s;

    if (card) {
        const QFont font = preBattleFont(m.cardNameSize, true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QStringList lines = elidedLines(QString::fromStdString(card->name), font, displayWidth, 2);
        const double lineHeight = QFontMetricsF(font).height();
        for (int line = 0; line < lines.size(); ++line) {
            painter.drawText(QRectF(topLeft.x(), y + line * lineHeight, displayWidth, lineHeight), Qt::AlignCenter,
                             lines[line]);
        }
    }
}

// Draws around the origin, so the caller has to move the painter to the centre first.
void PreBattleOverlay::paintDivider(QPainter& painter, const Metrics& m) const {
    const double radius = m.vsSize * 1.05;
    // Keeps the lines within 85 percent of the height. At 1080 the room is 459 - 84 - 12 = 363 and
    // the full 300 is used; at 300 high, with scale 0.4, it is 127.5 - 33.6 - 4.8 = 89.1, which
    // shortens the line from 120.
    const double room = std::max(0.0, 0.85 * m.height / 2 - radius - 12 * m.s);
    const double line = std::min(m.lineHeight, room);
    painter.save();
    const double lineWidth = std::max(2.0, 4 * m.s);
    // One pass draws the upper line and the other the lower, both from the badge outwards so that
    // the gradient fades towards the far end.
    for (const double direction : {-1.0, 1.0}) {
        const QPointF from(0, direction * (radius + 10 * m.s));
        const QPointF to(0, direction * (radius + 10 * m.s + line));
        QLinearGradient fade(from, to);
        fade.setColorAt(0, QColor(255, 255, 255, 200));
        fade.setColorAt(1, QColor(255, 255, 255, 0));
        painter.setPen(QPen(QBrush(fade), lineWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(from, to);
    }
    const QColor red = QColor::fromRgba(MaterialColors::red.shade(700));
    paintCircleShadow(painter, QPointF(0, 0), radius, BoxShadow{QColor(244, 67, 54, 150), {}, 40 * m.s, 4 * m.s});
    QRadialGradient badge(QPointF(-radius * 0.3, -radius * 0.3), radius * 1.6);
    badge.setColorAt(0, QColor::fromRgba(MaterialColors::red.shade(400)));
    badge.setColorAt(1, red);
    painter.setPen(QPen(QColor(255, 255, 255, 210), std::max(2.0, 4 * m.s)));
    painter.setBrush(badge);
    painter.drawEllipse(QPointF(0, 0), radius, radius);
    painter.setFont(preBattleFont(m.vsSize, true));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(-radius, -radius, 2 * radius, 2 * radius), Qt::AlignCenter, QStringLiteral("VS"));
    painter.restore();
}

} // namespace zd
