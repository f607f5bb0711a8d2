/*
 * Paints one board occupant into a given box, layer over layer. UnitArt settles the variant and
 * owner colour when constructed, and paint then picks one of four routines by that variant. Hit
 * points, attack, mana and art are read from the unit anew at each paint through a plain
 * reference, so the unit must outlive the UnitArt. The interaction flags reach the picture only
 * through the frame, and only for units and castles. UnitArtWidget shares ownership of its unit
 * and builds a short-lived UnitArt for each paint event.
 */
#include "widgets/unit_art_widget.h"

#include "game/core/models/unit_on_board.h"
#include "game/core/team_colors.h"
#include "widgets/art_loader.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zd {

namespace {

// Replaces the colour's alpha rather than scaling it, so a translucent input does not end up
// fainter than asked; values outside 0..1 are clamped.
QColor artOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QColor rgba(QRgb value) { return QColor::fromRgba(value); }

// Takes spread before blur, while the BoxShadow initialiser lists blur first, so keep the swap
// when editing either side.
BoxShadow glow(QRgb color, double opacity, double spread, double blur) {
    return BoxShadow{artOpacity(rgba(color), opacity), {}, blur, spread};
}

// The size is in pixels, not points, so the text keeps its place in the tile whatever the screen's
// DPI. The strips and the castle measure and draw with this same font, which keeps their centring
// right.
QFont tileFont() {
    QFont font;
    font.setPixelSize(7);
    font.setBold(true);
    return font;
}

// A border of the given width drawn inside the box's edge, following its corners.
void strokeInside(QPainter& painter, const QRectF& box, double radius, const QColor& color, double width) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    const QRectF inset = box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const double r = std::max(radius - width / 2, 0.0);
    if (r > 0) {
        painter.drawRoundedRect(inset, r, r);
    } else {
        painter.drawRect(inset);
    }
    painter.restore();
}

QPainterPath roundedPath(const QRectF& box, double radius) {
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    return path;
}

// Null when there is no card, no art or an empty image path, which callers treat alike. The
// pointer leads into the card's own data and is good only as long as that stays in place.
const CardArt* artOf(const UnitOnBoard& unit) {
    if (unit.card && unit.card->art && !unit.card->art->imagePath.empty()) {
        return &*unit.card->art;
    }
    return nullptr;
}

} // namespace

// ---- ManaBar ----

ManaBar::ManaBar(const UnitOnBoard& unit, double height, double bottomOffset)
    : m_maxMana(unit.maxMana()), m_mana(unit.currentMana), m_height(height), m_bottomOffset(bottomOffset) {}

// The visible() test comes first because it rules out a maximum below 1, which would put the
// clamp's bounds out of order or divide by zero. Mana 30 of 20 gives 1, and mana -5 gives 0.
double ManaBar::share() const {
    if (!visible()) {
        return 0;
    }
    const int64_t current = std::clamp<int64_t>(m_mana, 0, m_maxMana);
    return static_cast<double>(current) / static_cast<double>(m_maxMana);
}

// With a content box 40 by 40 at the origin, height 5 and offset 12, the track runs from 1 to 39
// across and from 23 to 28 down. A very narrow box yields width 0, which paint skips.
QRectF ManaBar::trackRect(const QRectF& content) const {
    return QRectF(content.left() + 1, content.bottom() - m_bottomOffset - m_height, std::max(content.width() - 2, 0.0),
                  m_height);
}

void ManaBar::paint(QPainter& painter, const QRectF& content) const {
    if (!visible()) {
        return;
    }
    const QRectF track = trackRect(content);
    if (track.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath trackShape = roundedPath(track, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgba(0xE60A1620));
    painter.drawPath(trackShape);

    const double filled = track.width() * share();
    if (filled > 0) {
        painter.save();
        // The clip keeps the fill inside the track's rounded ends; intersecting preserves the clip
        // the tile has already set.
        painter.setClipPath(trackShape, Qt::IntersectClip);
        const QRectF fill(track.left(), track.top(), filled, track.height());
        // The gradient spans the filled part, not the track, so the lighter colour sits at the tip
        // of the fill at every share.
        QLinearGradient gradient(fill.topLeft(), fill.topRight());
        gradient.setColorAt(0, rgba(0xFF4FC3F7));
        gradient.setColorAt(1, rgba(0xFF81D4FA));
        painter.setBrush(gradient);
        // A thin sliver gets a radius of half its width, so a fill 1 wide is rounded by 0.5
        // instead of 1.5.
        const double r = std::min({1.5, fill.width() / 2, fill.height() / 2});
        painter.drawRoundedRect(fill, r, r);
        painter.restore();
    }
    // Drawn last so that the fill does not cover the border.
    strokeInside(painter, track, 2, rgba(0xCC2B4A5C), 0.5);
    painter.restore();
}

// ---- UnitArt ----

UnitArt::UnitArt(const UnitOnBoard& unit, UnitArtFlags flags)
    : m_unit(unit), m_flags(flags), m_variant(variantOf(unit)), m_owner(TeamColors::ofUnit(unit)) {}

UnitArtVariant UnitArt::variantOf(const UnitOnBoard& unit) {
    if (unit.card && unit.card->id == "castle_building") {
        return UnitArtVariant::castle;
    }
    if (unit.category == UnitCategory::building) {
        return artOf(unit) != nullptr ? UnitArtVariant::buildingWithArt : UnitArtVariant::building;
    }
    return UnitArtVariant::unit;
}

// Flags may be set together, and the order of the tests is the ranking: a unit that is both acting
// and able to act gets the amber frame. Where a state has several glows, they go from widest to
// narrowest, so the smaller ones are painted on top.
UnitArtFrame UnitArt::stateFrame(const UnitArtFlags& flags, const QColor& ownerColor) {
    using namespace MaterialColors;
    constexpr QRgb white = 0xFFFFFFFF;
    if (flags.isActing) {
        return {rgba(amber.primary()),
                3,
                {glow(amber.primary(), 0.95, 6, 16), glow(white, 0.7, 3, 12), glow(orange.primary(), 0.6, 1, 8)}};
    }
    if (flags.isMoving) {
        return {rgba(cyanAccent.primary()), 2, {glow(cyanAccent.primary(), 0.8, 3, 10)}};
    }
    if (flags.isTributeSelected) {
        return {rgba(red.primary()),
                3,
                {glow(red.primary(), 0.95, 5, 14), glow(redAccent.primary(), 0.8, 3, 10),
                 glow(orange.primary(), 0.5, 1, 6)}};
    }
    if (flags.isTributeTarget) {
        return {rgba(redAccent.primary()), 2, {glow(red.primary(), 0.6, 3, 10), glow(redAccent.primary(), 0.4, 1, 6)}};
    }
    if (flags.isAttackTarget) {
        return {rgba(yellow.primary()),
                3,
                {glow(yellow.primary(), 0.95, 5, 14), glow(white, 0.8, 2, 8), glow(orangeAccent.primary(), 0.6, 1, 6)}};
    }
    if (flags.isTargeted) {
        return {rgba(purpleAccent.primary()),
                3,
                {glow(purpleAccent.primary(), 0.9, 4, 12), glow(purple.primary(), 0.6, 2, 8)}};
    }
    if (flags.canAct) {
        return {rgba(greenAccent.primary()), 2, {glow(greenAccent.primary(), 0.7, 1, 8)}};
    }
    return {ownerColor, 1, {}};
}

// The widths 1.5 and 2 are repeated in buildBuildingWidget and buildStructureWithArt, which draw
// their borders without asking here, so change them together.
UnitArtFrame UnitArt::frame() const {
    switch (m_variant) {
    case UnitArtVariant::building:
        return {rgba(kStructureFrame), 1.5, {}};
    case UnitArtVariant::buildingWithArt:
        return {rgba(kStructureFrame), 2, {}};
    case UnitArtVariant::unit:
    case UnitArtVariant::castle:
        break;
    }
    return stateFrame(m_flags, m_owner);
}

// Filled in the same way for all variants, so a castle's values also change with its mana although
// it draws no mana bar; that costs at most an extra repaint. An empty artPath stands for no art.
UnitArt::DrawnValues UnitArt::drawnValues() const {
    DrawnValues values;
    values.variant = m_variant;
    values.owner = m_owner.rgba();
    values.leader = isLeader();
    values.stats = statsText();
    values.hp = m_unit.currentHp;
    const ManaBar mana(m_unit);
    values.mana = mana.mana();
    values.maxMana = mana.maxMana();
    if (const CardArt* art = artOf(m_unit)) {
        values.artPath = art->imagePath;
    }
    return values;
}

// A starting-unit mark that is not set counts as false.
bool UnitArt::isLeader() const {
    return m_unit.category == UnitCategory::champion || (m_unit.card && m_unit.card->is_starting_unit.value_or(false));
}

bool UnitArt::showsLeaderStar() const { return m_variant == UnitArtVariant::unit && isLeader(); }

bool UnitArt::showsManaBar() const { return m_variant == UnitArtVariant::unit && ManaBar(m_unit).visible(); }

QString UnitArt::statsText() const {
    // The attack of the first type as the engine strikes with it: buffs, items, auras and sockets
    // included, from the moment they count.
    const int64_t attack =
        m_unit.basicAttackManifests.empty() ? 0 : m_unit.getEffectiveManifestAtk(m_unit.basicAttackManifests.front());
    const QString hp = QString::number(m_unit.currentHp);
    // An attack below 1 is left out: attack 12 with 30 hit points gives "12/30", attack 0 gives
    // "30".
    return attack >= 1 ? QString::number(attack) + QLatin1Char('/') + hp : hp;
}

// Takes the largest reach, not the sum, because each glow starts from the same box. Without glows
// it is 0.
double UnitArt::glowReach() const {
    double reach = 0;
    for (const BoxShadow& shadow : frame().glows) {
        reach = std::max(reach, shadowReach(shadow));
    }
    return reach;
}

void UnitArt::paint(QPainter& painter, const QRectF& box) const {
    if (box.isEmpty()) {
        return;
    }
    // The outer save and restore let the routines leave pen, brush and font changed without
    // affecting the next tile painted with the same painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (m_variant) {
    case UnitArtVariant::unit:
        buildUnitWidget(painter, box);
        break;
    case UnitArtVariant::castle:
        buildCastleWidget(painter, box);
        break;
    case UnitArtVariant::building:
        buildBuildingWidget(painter, box);
        break;
    case UnitArtVariant::buildingWithArt:
        buildStructureWithArt(painter, box);
        break;
    }
    painter.restore();
}

void UnitArt::buildGlowShadows(QPainter& painter, const QRectF& box, double cornerRadius) const {
    for (const BoxShadow& shadow : frame().glows) {
        paintBoxShadow(painter, box, cornerRadius, shadow);
    }
}

void UnitArt::buildUnitWidget(QPainter& painter, const QRectF& box) const {
    const UnitArtFrame state = frame();
    buildGlowShadows(painter, box, 4);
    strokeInside(painter, box, 4, state.color, state.width);

    // The content begins inside the border, so it shrinks as the state's border widens: a box of
    // 40 leaves 38 with the plain border and 34 while acting.
    const QRectF content = box.adjusted(state.width, state.width, -state.width, -state.width);
    if (content.isEmpty()) {
        return;
    }
    painter.save();
    // Art, tint and strip are plain rectangles, and this clip rounds their corners to fit the
    // border. The order below matters: the tint colours the art but not the strip, and the mana
    // bar and pip stay on top.
    painter.setClipPath(roundedPath(content, 3), Qt::IntersectClip);
    buildArtImage(painter, content);
    buildOwnerTintOverlay(painter, content);
    buildUnitStatsOverlay(painter, content);
    buildManaBar(painter, content);
    buildOwnerPip(painter, content, 6);
    painter.restore();
}

void UnitArt::buildCastleWidget(QPainter& painter, const QRectF& box) const {
    const UnitArtFrame state = frame();
    buildGlowShadows(painter, box, 0);
    painter.setPen(Qt::NoPen);
    painter.fillRect(box, artOpacity(m_owner, 0.8));
    strokeInside(painter, box, 0, state.color, state.width);

    // The castle over its hit points, the pair centred.
    const QFont font = tileFont();
    const double line = QFontMetricsF(font).height();
    const double icon = 14;
    // Icon and text are centred as one block: in a box 50 high with a text line of 9, the top is
    // 25 - 23 / 2 = 13.5, so the icon ends and the text starts at 27.5.
    const double top = box.center().y() - (icon + line) / 2;
    MaterialIcons::paint(painter, MaterialIcons::castle, QRectF(box.left(), top, box.width(), icon), icon, Qt::white);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(box.left(), top + icon, box.width(), line), Qt::AlignCenter,
                     QString::number(m_unit.currentHp));
}

// Draws from the structure palette alone, so this variant shows neither owner, hit points nor
// state.
void UnitArt::buildBuildingWidget(QPainter& painter, const QRectF& box) const {
    painter.setPen(Qt::NoPen);
    painter.fillRect(box, rgba(kStructureFill));
    strokeInside(painter, box, 0, rgba(kStructureFrame), 1.5);
    MaterialIcons::paint(painter, MaterialIcons::square, box, 16, rgba(kStructureIcon));
}

void UnitArt::buildStructureWithArt(QPainter& painter, const QRectF& box) const {
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgba(kStructureFill));
    painter.drawRoundedRect(box, 3, 3);
    strokeInside(painter, box, 3, rgba(kStructureFrame), 2);

    const QRectF content = box.adjusted(2, 2, -2, -2);
    if (content.isEmpty()) {
        return;
    }
    painter.save();
    painter.setClipPath(roundedPath(content, 2), Qt::IntersectClip);
    painter.fillRect(content, rgba(kStructureFill));
    const QSizeF artSize = content.size() * 0.8;
    // The art takes the middle 80 percent: in content 40 wide it is 32 wide with 4 of the
    // structure's fill showing on either side.
    const QRectF artBox(content.center() - QPointF(artSize.width(), artSize.height()) / 2, artSize);
    painter.save();
    painter.setClipPath(roundedPath(artBox, 2), Qt::IntersectClip);
    buildArtImage(painter, artBox);
    // Drops the tighter art clip, so the tint, strip and pip can cover the whole content again.
    painter.restore();
    buildOwnerTintOverlay(painter, content, true);
    buildStructureHpOverlay(painter, content);
    buildOwnerPip(painter, content, 5);
    painter.restore();
}

// The tint deepens towards the foot, leaving the upper part of the art clearer; subtle lowers both
// ends for structures.
void UnitArt::buildOwnerTintOverlay(QPainter& painter, const QRectF& content, bool subtle) const {
    QLinearGradient tint(content.topLeft(), content.bottomLeft());
    tint.setColorAt(0, artOpacity(m_owner, subtle ? 0.05 : 0.1));
    tint.setColorAt(1, artOpacity(m_owner, subtle ? 0.25 : 0.4));
    painter.fillRect(content, tint);
}

void UnitArt::buildUnitStatsOverlay(QPainter& painter, const QRectF& content) const {
    const QFont font = tileFont();
    const QFontMetricsF metrics(font);
    const double height = metrics.height() + 2;
    const QRectF strip(content.left(), content.bottom() - height, content.width(), height);
    painter.fillRect(strip, QColor(0, 0, 0, 153));

    const QString text = statsText();
    const double star = showsLeaderStar() ? 8 : 0;
    const double textWidth = metrics.horizontalAdvance(text);
    // Star and text are centred together: in a strip 40 wide with text 20 wide, the star starts at
    // 20 - 28 / 2 = 6 and the text at 14. Without a star the text alone is centred.
    double x = strip.center().x() - (star + textWidth) / 2;
    if (star > 0) {
        MaterialIcons::paint(painter, MaterialIcons::star, QRectF(x, strip.center().y() - star / 2, star, star), star,
                             rgba(MaterialColors::amber.primary()));
        x += star;
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The extra 1 of width is slack for rounding in the measured text, and left alignment keeps it
    // from shifting the text.
    painter.drawText(QRectF(x, strip.top() + 1, textWidth + 1, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
}

void UnitArt::buildStructureHpOverlay(QPainter& painter, const QRectF& content) const {
    const QFont font = tileFont();
    const QFontMetricsF metrics(font);
    const double height = metrics.height();
    const QRectF strip(content.left(), content.bottom() - height, content.width(), height);
    painter.fillRect(strip, QColor(0, 0, 0, 179));

    const QString text = QString::number(m_unit.currentHp);
    const double icon = 6;
    const double gap = 2;
    const double textWidth = metrics.horizontalAdvance(text);
    // Shield, gap and text are centred as one: with text 12 wide in a strip 40 wide, the shield
    // starts at 10 and the text at 18.
    const double x = strip.center().x() - (icon + gap + textWidth) / 2;
    MaterialIcons::paint(painter, MaterialIcons::shield, QRectF(x, strip.center().y() - icon / 2, icon, icon), icon,
                         rgba(kStructureFill));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x + icon + gap, strip.top(), textWidth + 1, height), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
}

// The bar's foot stays 12 above the content's foot, while the stats strip's height follows the
// font, so a larger tile font calls for a larger offset to keep the two apart. A unit without mana
// draws nothing here.
void UnitArt::buildManaBar(QPainter& painter, const QRectF& content) const {
    ManaBar(m_unit, 5, 12).paint(painter, content);
}

// The owner's disc lies 0.5 inside a white one, which leaves a thin white ring that sets the pip
// off from art of a similar colour. With diameter 6 and the content's right edge at 40, it spans
// 33 to 39.
void UnitArt::buildOwnerPip(QPainter& painter, const QRectF& content, double diameter) const {
    const QRectF pip(content.right() - 1 - diameter, content.top() + 1, diameter, diameter);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(pip);
    painter.setBrush(m_owner);
    painter.drawEllipse(pip.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

// The fallback covers both a unit without art and a paintArt call that reports false, so the box
// is filled with the owner's colour in either case.
void UnitArt::buildArtImage(QPainter& painter, const QRectF& box) const {
    const CardArt* art = artOf(m_unit);
    if (art == nullptr || !paintArt(painter, art->imagePath, box, ArtFit::cover)) {
        buildFallbackColor(painter, box);
    }
}

void UnitArt::buildFallbackColor(QPainter& painter, const QRectF& box) const {
    painter.fillRect(box, artOpacity(m_owner, 0.7));
}

// ---- UnitArtWidget ----

UnitArtWidget::UnitArtWidget(UnitOnBoardPtr unit, UnitArtFlags flags, QWidget* parent)
    : QWidget(parent), m_unit(std::move(unit)), m_flags(flags) {
    // Mouse events pass through to what lies beneath, so the tile itself takes no clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void UnitArtWidget::setGlowMargin(double margin) {
    m_margin = std::max(margin, 0.0);
    update();
}

// A widget 60 wide with margin 10 leaves a tile of 40; a margin of half the size or more leaves an
// empty box, for which paint draws nothing.
QRectF UnitArtWidget::tileRect() const { return QRectF(rect()).adjusted(m_margin, m_margin, -m_margin, -m_margin); }

void UnitArtWidget::paintEvent(QPaintEvent*) {
    if (!m_unit) {
        return;
    }
    QPainter painter(this);
    // Nothing here watches the unit: its changes show at the next repaint, so whoever changes it
    // must ask for one.
    UnitArt(*m_unit, m_flags).paint(painter, tileRect());
}

} // namespace zd
