/*
 * Draws the part of a soul attack that lies in front of the stage and the boss. paint() is the
 * only way in for a frame and fixes the layering: lasers, bullets and the soul first, then the
 * frame's front, the hit-point row, the notices and the dialogue. Everything is read from the
 * simulation at that moment, and its arena coordinates pass through one fit to become pixels,
 * while texts and plates are laid out in window pixels. The fade-in and the result progress come
 * in through callbacks, so no clock is kept here.
 */
#include "screens/soul/soul_attack_painter.h"

#include "platform/log.h"
#include "screens/world/world_sprite_cache.h"
#include "soul_core/soul_sim.h"
#include "utils/easing.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace zd {

namespace {

// All of these are opaque ARGB values; where something should be translucent, attackTint() puts in
// the alpha.
constexpr uint32_t kAttackGold = 0xFFE8C97A;
constexpr uint32_t kAttackDarkGold = 0xFFA8843C;
constexpr uint32_t kAttackBarGround = 0xFF2A1838;
constexpr uint32_t kAttackGrazeCyan = 0xFFA8F0FF;
constexpr uint32_t kAttackNearBlack = 0xFF120A10;
constexpr uint32_t kAttackPickupGreen = 0xFF5CF2A8;
constexpr uint32_t kAttackPlusGreen = 0xFF06301E;
constexpr uint32_t kAttackMissRed = 0xFFFF6B6B;
constexpr uint32_t kAttackWhite = 0xFFFFFFFF;

// The colour with its alpha replaced by the opacity.
QColor attackTint(uint32_t argb, double opacity) {
    QColor color = QColor::fromRgba(argb);
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QFont attackFont(int pixelSize, QFont::Weight weight, double letterSpacing = 0) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    if (letterSpacing != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return font;
}

// This helper and the ones below leave their pen and brush set on the painter, so code that draws
// directly has to set its own first.
void attackDisc(QPainter& painter, QPointF centre, double radius, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
}

// The stroke lies half inside and half outside the radius: width 2 at radius 30 covers 29 to 31.
void attackRing(QPainter& painter, QPointF centre, double radius, double width, const QColor& color) {
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
}

void attackStroke(QPainter& painter, QPointF a, QPointF b, const QBrush& brush, double width) {
    painter.setPen(QPen(brush, width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(a, b);
}

// Text drawn with its top left corner at the point.
void attackText(QPainter& painter, QPointF topLeft, const QString& text, const QFont& font, const QColor& color) {
    // QPainter takes the point as the start of the baseline, so the ascent is added to get there
    // from the top edge.
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + QFontMetricsF(font).ascent()), text);
}

// The unit step from the soul towards the side a note comes from. Screen y grows downwards, so
// "crouch" is below; any lane not named here comes from above.
QPointF noteDirection(const std::string& lane) {
    if (lane == "left") {
        return {-1, 0};
    }
    if (lane == "right") {
        return {1, 0};
    }
    if (lane == "crouch") {
        return {0, 1};
    }
    return {0, -1};
}

uint32_t noteColor(const std::string& lane) {
    if (lane == "left" || lane == "right") {
        return 0xFF7FDBFF;
    }
    return lane == "crouch" ? 0xFFFFB3C1 : 0xFFE8C97A;
}

// The name goes into a file path, so dots and slashes are refused, and so is an empty name, which
// all_of alone would let through.
bool plainSpriteName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

} // namespace

SoulAttackPainter::SoulAttackPainter(const SoulSim& sim, std::function<double()> fadeIn,
                                     std::function<double()> resultProgress, int64_t maxHp, bool reviveOnDeath)
    : m_sim(sim), m_fadeIn(std::move(fadeIn)), m_resultProgress(std::move(resultProgress)), m_maxHp(maxHp),
      m_reviveOnDeath(reviveOnDeath) {}

// Blinks six times a second by cutting the time left into twelfths and hiding the even ones. With
// 0.25 s left the step is 3 and the soul shows; with 0.2 s left it is 2 and the soul is hidden.
// The last twelfth is step 0, hidden, after which the soul stays visible.
bool SoulAttackPainter::soulHidden(double invulnLeft) {
    if (!(invulnLeft > 0)) {
        return false;
    }
    // In doubles throughout: a huge invulnerability from a file must not overflow an integer.
    return std::fmod(std::floor(invulnLeft * 12), 2.0) == 0;
}

// Forty characters a second from the line's start: a line at 2.0 s has 20 characters out at 2.5 s.
// The negated test also turns a NaN into 0.
std::size_t SoulAttackPainter::typedCount(double phaseTime, double atSec, std::size_t length) {
    const double typed = std::floor((phaseTime - atSec) * 40);
    if (!(typed > 0)) {
        return 0;
    }
    // Compared as doubles before the cast, because converting a double too large for size_t is
    // undefined.
    return typed >= static_cast<double>(length) ? length : static_cast<std::size_t>(typed);
}

std::optional<std::string> SoulAttackPainter::spritePath(const std::string& name) {
    if (!plainSpriteName(name)) {
        return std::nullopt;
    }
    return "assets/soul_attacks/sprites/" + name + ".png";
}

SoulScreenFit SoulAttackPainter::_fit(QSizeF size) const { return SoulStagePainter::fit(size); }

// Arena coordinates are measured from the centre: with the centre at (400, 300) and scale 1.5, the
// point (10, -20) lands on (415, 270).
QPointF SoulAttackPainter::_toScreen(const SoulScreenFit& screen, const SoulVec& p) const {
    return screen.centre + QPointF(p.x, p.y) * screen.scale;
}

// Later calls cover earlier ones, so the order here is the layering. The outer save and restore
// hand the painter back as it came, whatever the helpers left set.
void SoulAttackPainter::paint(QPainter& painter, QSizeF size) {
    const double f = soulProgress(m_fadeIn);
    const double r = soulProgress(m_resultProgress);
    const SoulScreenFit screen = _fit(size);
    const QRectF arena = SoulStagePainter::stageRect(m_sim, size, f);
    const double pulse = SoulStagePainter::beatPulse(m_sim);
    const std::string& mode = m_sim.soulMode();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The attack and the soul stay out until the fade-in is complete; the hit-point row and the
    // frame are there from the start.
    if (f >= 1) {
        painter.save();
        // Strays are cut off 70 pixels outside the arena. The clip is undone before the notes are
        // drawn, since they start up to 270 pixels from the soul and could be cut off by it.
        painter.setClipRect(arena.adjusted(-70, -70, 70, 70));
        paintLasers(painter, screen);
        paintBullets(painter, screen);
        if (mode == "diamond") {
            paintTargets(painter, screen);
            paintShots(painter, screen);
        }
        painter.restore();
        if (mode == "club") {
            paintNotes(painter, _toScreen(screen, m_sim.soulPos));
        }
        paintSoul(painter, screen, arena);
    }
    m_chrome.paintFront(painter, size, arena, mode, pulse);
    paintHitPoints(painter, size, arena);
    if (m_reviveOnDeath) {
        paintBadge(painter);
    }
    // Only a survived run shows the word; a death or an abort goes through the same pause without
    // it.
    if (r > 0 && m_sim.result && m_sim.result->outcome == SoulOutcome::survived) {
        paintClear(painter, size, r);
    }
    paintDialogue(painter, size, arena);
    painter.restore();
}

// The elapsed time picks the look. With a telegraph of 1.0 s and 0.5 s of activity, a beam warns
// until 1.0, fires until 1.5 and is not drawn after that, even if it is still listed.
void SoulAttackPainter::paintLasers(QPainter& painter, const SoulScreenFit& screen) {
    for (const ActiveLaser& laser : m_sim.activeLasers()) {
        const SoulEventDef& def = laser.def;
        const double w = def.width * screen.scale;
        const QPointF from = _toScreen(screen, def.from);
        const QPointF to = _toScreen(screen, def.to);
        if (laser.elapsed < def.telegraphSec) {
            // The warning's opacity swings between 0.05 and 0.45, three full swings while the
            // progress goes from 0 to 1. The core drawn over it holds steady, so the line can be
            // read at the dimmest moment too.
            const double blink = 0.25 + 0.2 * std::sin(6 * std::numbers::pi * laser.stateProgress());
            m_stamps.drawBeam(painter, SoulBeam::warning, from, to, w, def.color, std::clamp(blink, 0.0, 1.0));
            m_stamps.drawBeam(painter, SoulBeam::warningCore, from, to, w, def.color);
        } else if (laser.elapsed < def.telegraphSec + def.activeSec) {
            m_stamps.drawBeam(painter, SoulBeam::firing, from, to, w, def.color);
        }
    }
}

void SoulAttackPainter::paintBullets(QPainter& painter, const SoulScreenFit& screen) {
    for (const SoulBullet& bullet : m_sim.activeBullets()) {
        const double r = bullet.radius * screen.scale;
        const QPointF centre = _toScreen(screen, bullet.pos);
        // A healing bullet gets the green pickup look whatever sprite or colour it names, so it
        // can be told from a harmful one.
        if (bullet.heal >= 1) {
            paintPickup(painter, centre, r);
            continue;
        }
        // A sprite that cannot be used, through its name or because the cache has no image yet,
        // falls through to the plain bullet stamp, so the bullet is still seen. A refused name is
        // logged once, not every frame.
        if (bullet.sprite) {
            const std::optional<std::string> path = spritePath(*bullet.sprite);
            if (!path) {
                if (m_ignoredSprites.insert(*bullet.sprite).second) {
                    logLine("[SoulAttackPainter] Ignoring sprite name \"" + *bullet.sprite + "\"");
                }
            } else if (const std::optional<QImage> image = worldSpriteCache().imageFor(*path)) {
                // The picture is 1.4 times as wide as the bullet's circle: radius 5 gives a side
                // of 14 around a circle of 10.
                const double side = 2 * 1.4 * r;
                painter.drawImage(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), *image);
                continue;
            }
        }
        m_stamps.draw(painter, SoulStamp::bullet, centre, r, bullet.color);
    }
}

void SoulAttackPainter::paintPickup(QPainter& painter, QPointF centre, double r) const {
    // Runs from 0 to 1 and back about every 1.6 s of simulation time, widening the halo from 2.2
    // to 2.7 radii.
    const double p = 0.5 + 0.5 * std::sin(4 * m_sim.elapsed);
    attackDisc(painter, centre, (2.2 + 0.5 * p) * r, attackTint(kAttackPickupGreen, 0.16));
    attackRing(painter, centre, 1.6 * r, 1.5, attackTint(kAttackPickupGreen, 0.55 + 0.35 * p));
    attackDisc(painter, centre, r, QColor::fromRgba(kAttackPickupGreen));
    const double arm = 0.62 * r;
    // Small pickups keep a readable cross: at radius 4 the share would be 1.36, so 1.5 is used.
    const double width = std::max(0.34 * r, 1.5);
    const QColor plus = QColor::fromRgba(kAttackPlusGreen);
    attackStroke(painter, centre - QPointF(arm, 0), centre + QPointF(arm, 0), plus, width);
    attackStroke(painter, centre - QPointF(0, arm), centre + QPointF(0, arm), plus, width);
}

void SoulAttackPainter::paintTargets(QPainter& painter, const SoulScreenFit& screen) {
    // A white dot at opacity 0.75 marks what is left of a target that takes more than one hit.
    constexpr uint32_t kTargetHealthDot = 0xBFFFFFFF;
    for (const SoulTarget& target : m_sim.activeTargets()) {
        const double r = target.radius * screen.scale;
        const QPointF centre = _toScreen(screen, target.pos);
        m_stamps.draw(painter, SoulStamp::target, centre, r, target.color);
        // The dot shrinks with the hit points: 1 of 4 left at radius 20 gives 0.5 * 20 * 0.25 =
        // 2.5. Targets that take one hit have none.
        if (target.maxHp >= 2) {
            const double left =
                std::clamp(static_cast<double>(target.hp) / static_cast<double>(target.maxHp), 0.0, 1.0);
            m_stamps.draw(painter, SoulStamp::dot, centre, 0.5 * r * left, kTargetHealthDot);
        }
    }
}

void SoulAttackPainter::paintShots(QPainter& painter, const SoulScreenFit& screen) {
    for (const SoulShot& shot : m_sim.activeShots()) {
        m_stamps.draw(painter, SoulStamp::shot, _toScreen(screen, shot.pos), shot.radius * screen.scale, kAttackGold);
    }
}

// Notes travel in a straight line towards the soul and are due when they reach the ring of radius
// 30 around it. Since the soul is the origin, ring and notes move along with it.
void SoulAttackPainter::paintNotes(QPainter& painter, QPointF soul) const {
    attackRing(painter, soul, 30, 2, attackTint(kAttackGold, 0.42));

    struct Shown {
        const SoulNoteDef* note;
        double untilSec;
    };
    std::vector<Shown> notes;
    for (const SoulPendingNote pending : m_sim.pendingNotes()) {
        notes.push_back({&pending.note, pending.untilSec});
    }
    // Latest first, so the note due soonest is drawn last, on top.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Shown& a, const Shown& b) { return a.untilSec > b.untilSec; });
    const double lead = m_sim.currentPhase().rhythm.leadSec;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // After the sort the last entry is the note due soonest; it alone gets full opacity, the
        // larger size, the white ring and the guide line.
        const bool next = i + 1 == notes.size();
        const QPointF d = noteDirection(notes[i].note->lane);
        const uint32_t color = noteColor(notes[i].note->lane);
        // How far the note still has to go, 1 at the full lead time and 0 when due. With a lead of
        // 2 s and 0.5 s to go it is 0.25, which puts the note 30 + 60 = 90 pixels out. Without a
        // lead time it sits on the ring at once.
        const double c = lead > 0 ? std::clamp(notes[i].untilSec / lead, 0.0, 1.0) : 0.0;
        const QPointF p = soul + d * (30 + 240 * c);
        // The waiting notes grow from radius 6 to 8 and from opacity 0.3 to 0.65 as they come
        // closer.
        const double a = next ? 1 : 0.3 + 0.35 * (1 - c);
        const double t = next ? 13 : 8 - 2 * c;
        attackDisc(painter, p, 1.9 * t, attackTint(color, 0.16 * a));
        attackDisc(painter, p, t, attackTint(color, a));
        if (next) {
            attackRing(painter, p, t + 3.5, 2, attackTint(kAttackWhite, 0.9));
            painter.setPen(QPen(attackTint(color, 0.32), 1.4));
            painter.drawLine(p - d * (t + 4), soul + d * 30);
        }
        // The direction given a quarter turn, used to spread the arrow's base. The tip lies 2t
        // outwards, so the arrow points to the side the note belongs to and not at the soul.
        const QPointF across(-d.y(), d.x());
        const QPointF base = p - d * (0.4 * t);
        const std::array<QPointF, 3> arrow{p + d * (2 * t), base + across * (0.9 * t), base - across * (0.9 * t)};
        painter.setPen(Qt::NoPen);
        painter.setBrush(attackTint(color, 0.9 * a));
        painter.drawPolygon(arrow.data(), static_cast<int>(arrow.size()));
    }

    // For 0.35 s after a note is judged, a ring spreads from radius 30 to 46 and fades out, green
    // for a hit and red for a miss. Halfway, k is 0.5, the radius 38 and the opacity 0.5.
    const double since = m_sim.phaseTime - m_sim.lastNoteAt;
    if (since >= 0 && since < 0.35) {
        const double k = 1 - since / 0.35;
        attackRing(painter, soul, 30 + 16 * (1 - k), 3,
                   attackTint(m_sim.lastNoteHit ? kAttackPickupGreen : kAttackMissRed, k));
    }
}

void SoulAttackPainter::paintSoul(QPainter& painter, const SoulScreenFit& screen, const QRectF& arena) const {
    const QPointF s = _toScreen(screen, m_sim.soulPos);
    const double radius = m_sim.def.soul.radius * screen.scale;
    const double c = 1.7 * radius;
    const std::string& mode = m_sim.soulMode();
    // Drawn before the blink test, so the shadow still marks the place while the soul is hidden.
    // In "spade" mode it lies on the arena's floor, otherwise level with the soul.
    SoulStageChrome::soulShadow(painter, s, mode == "spade" ? arena.bottom() : s.y(), c);
    if (soulHidden(m_sim.invulnLeft)) {
        return;
    }
    const uint32_t color = m_sim.def.soul.color;
    // A shape set in the definition wins over the suit of the current mode.
    const QPainterPath shape = SoulStageChrome::suitPath(m_sim.def.soul.shape.value_or(mode), s, c);
    attackDisc(painter, s, 1.5 * c, attackTint(color, 0.18));
    painter.fillPath(shape, QColor::fromRgba(color));
    painter.strokePath(shape, QPen(attackTint(kAttackWhite, 0.7), 1.2));
    attackDisc(painter, s, 0.5 * radius, attackTint(kAttackWhite, 0.45));
}

void SoulAttackPainter::paintHitPoints(QPainter& painter, QSizeF size, const QRectF& arena) const {
    // The row sits 40 pixels under the arena but at least 46 above the window's lower edge. At
    // height 600 with the arena ending at 530, 570 is too low and 554 is used, so the plate,
    // ending at y + 26, leaves 20 pixels free.
    const double y = std::min(size.height() - 46, arena.bottom() + 40);
    const double x0 = size.width() / 2 - 110;
    const QRectF bar(x0, y, 220, 16);
    const QFont label = attackFont(15, QFont::Bold);
    const QString hpText = QString::number(m_sim.hp) + " / " + QString::number(m_maxHp);
    const QFont hpFont = attackFont(16, QFont::Bold);
    const QString grazeText = "GRAZE " + QString::number(m_sim.grazeCount);

    // A plate under the whole row, over whatever the attack sends past it, so the row always reads.
    double right = x0 + 232 + QFontMetricsF(hpFont).horizontalAdvance(hpText);
    // The offsets 232 and 330 are those at which the two texts are drawn further down; move one
    // and the plate no longer fits its text.
    if (m_sim.grazeCount > 0) {
        right = std::max(right, x0 + 330 + QFontMetricsF(label).horizontalAdvance(grazeText));
    }
    // Phase dots sit above the bar at y - 12 with a halo of 6.5, so the plate has to begin higher
    // when they are shown.
    const bool phaseDots = m_sim.def.phases.size() >= 2;
    const QRectF plate(QPointF(x0 - 68, y - (phaseDots ? 22 : 10)), QPointF(right + 12, y + 26));
    painter.setPen(QPen(attackTint(kAttackGold, 0.22), 1));
    painter.setBrush(attackTint(kAttackNearBlack, 0.9));
    painter.drawRoundedRect(plate, 8, 8);

    attackText(painter, {x0 - 56, y - 2}, QStringLiteral("SOUL"), label, QColor::fromRgba(kAttackGold));

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kAttackBarGround));
    painter.drawRoundedRect(bar, 3, 3);
    // The hit points are clamped to the bar, so the fill cannot run past its ends, and a maximum
    // of 0 gives an empty bar instead of a division by zero. 15 of 20 fills 165 of the 220 pixels.
    const double share =
        m_maxHp > 0 ? std::clamp(static_cast<double>(m_sim.hp) / static_cast<double>(m_maxHp), 0.0, 1.0) : 0.0;
    if (share > 0) {
        QLinearGradient fill(0, bar.top(), 0, bar.bottom());
        fill.setColorAt(0, QColor::fromRgba(kAttackGold));
        fill.setColorAt(1, QColor::fromRgba(kAttackDarkGold));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * share, bar.height()), 3, 3);
    }
    // One mark for every 5 hit points, left out above 100 where they would crowd: at 100 they are
    // already 11 pixels apart. With 20 they stand at 5, 10 and 15, and the end of the bar gets
    // none.
    if (m_maxHp >= 1 && m_maxHp <= 100) {
        painter.setPen(QPen(attackTint(0xFF000000, 0.35), 1));
        for (int64_t tick = 5; tick < m_maxHp; tick += 5) {
            const double x = bar.left() + bar.width() * static_cast<double>(tick) / static_cast<double>(m_maxHp);
            painter.drawLine(QPointF(x, y + 2), QPointF(x, y + 14));
        }
    }
    // The outline comes after the fill and the marks so that neither covers it.
    painter.setPen(QPen(attackTint(kAttackGold, 0.75), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bar, 3, 3);

    attackText(painter, {x0 + 232, y - 2}, hpText, hpFont, QColor::fromRgba(kAttackWhite));
    if (m_sim.grazeCount > 0) {
        attackText(painter, {x0 + 330, y - 2}, grazeText, label, QColor::fromRgba(kAttackGrazeCyan));
    }

    const std::size_t phases = m_sim.def.phases.size();
    if (phases >= 2) {
        // Centres the dots over the bar: three phases put them 14 pixels left of the middle, on it
        // and 14 right of it.
        const double first = bar.center().x() - 14.0 * static_cast<double>(phases - 1) / 2;
        for (std::size_t i = 0; i < phases; ++i) {
            const QPointF centre(first + 14.0 * static_cast<double>(i), y - 12);
            // The phases already played and the current one are lit.
            if (static_cast<int64_t>(i) <= m_sim.phaseIndex) {
                attackDisc(painter, centre, 6.5, attackTint(kAttackGold, 0.22));
                attackDisc(painter, centre, 3.4, QColor::fromRgba(kAttackGold));
                attackRing(painter, centre, 3.4, 1, attackTint(kAttackGold, 0.9));
            } else {
                attackDisc(painter, centre, 3.4, QColor::fromRgba(kAttackBarGround));
                attackRing(painter, centre, 3.4, 1, attackTint(kAttackGold, 0.35));
            }
        }
    }
}

void SoulAttackPainter::paintBadge(QPainter& painter) const {
    const QString text = m_sim.revives == 0 ? QStringLiteral("TEST MODE · REVIVE ON")
                                            : "TEST MODE · REVIVES " + QString::number(m_sim.revives);
    const QFont font = attackFont(13, QFont::Bold, 1.2);
    const QFontMetricsF metrics(font);
    // The extra 20 and 10 are the margins on both sides of the text, which is why it starts at
    // (28, 23) in a plate at (18, 18).
    const QRectF plate(18, 18, metrics.horizontalAdvance(text) + 20, metrics.height() + 10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(attackTint(kAttackGold, 0.92));
    painter.drawRect(plate);
    attackText(painter, {28, 23}, text, font, QColor::fromRgba(kAttackNearBlack));
}

void SoulAttackPainter::paintClear(QPainter& painter, QSizeF size, double resultProgress) const {
    const QString text = m_sim.revives > 0 ? QStringLiteral("CLEAR (TEST)") : QStringLiteral("CLEAR");
    const QFont font = attackFont(42, QFont::Bold, 6);
    const QFontMetricsF metrics(font);
    const QPointF topLeft(size.width() / 2 - metrics.horizontalAdvance(text) / 2,
                          size.height() / 2 - metrics.height() / 2);
    // The eased progress is the opacity, so the word comes in slowly at first and is fully white
    // when the pause ends.
    attackText(painter, topLeft, text, font, attackTint(kAttackWhite, CubicEasing::easeIn.transform(resultProgress)));
}

// Breaks a text into at most two lines. Qt's layout finds where the first one wraps; all that is
// left goes on the second and ends in an ellipsis if it is too wide.
QStringList SoulAttackPainter::dialogueLines(const QString& text, double maxWidth) {
    const QFont font = attackFont(20, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        // The line has no usable length until its width is set. Its length can take in the space
        // at the break, hence the trimming.
        first.setLineWidth(maxWidth);
        lines << text.mid(first.textStart(), first.textLength()).trimmed();
        const QString rest = text.mid(first.textStart() + first.textLength()).trimmed();
        if (!rest.isEmpty()) {
            lines << metrics.elidedText(rest, Qt::ElideRight, maxWidth);
        }
    }
    layout.endLayout();
    return lines;
}

void SoulAttackPainter::paintDialogue(QPainter& painter, QSizeF size, const QRectF& arena) const {
    const SoulDialogueLine* line = m_sim.activeDialogue();
    if (!line) {
        return;
    }
    // Counted in UTF-32, so each step of the typing adds a whole code point and does not split a
    // surrogate pair.
    const std::u32string full = QString::fromStdString(line->text).toStdU32String();
    const std::size_t count = typedCount(m_sim.phaseTime, line->atSec, full.size());
    if (count == 0) {
        return;
    }
    const QString shown = QString::fromStdU32String(full.substr(0, count));
    const QFont font = attackFont(20, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double maxWidth = 0.7 * size.width();

    // Only the part typed so far is wrapped, anew on each paint. The plate therefore grows with
    // the text, and a word may move to the second line once it no longer fits on the first.
    const QStringList lines = dialogueLines(shown, maxWidth);
    double textWidth = 0;
    for (const QString& text : lines) {
        textWidth = std::max(textWidth, metrics.horizontalAdvance(text));
    }
    const double lineHeight = metrics.lineSpacing();
    const double textHeight = lineHeight * static_cast<double>(lines.size());
    const QRectF deck = SoulStageChrome::deckRect(size, arena);
    // Starts 60 pixels under the deck unless that is too low. In a window 720 high with 48 pixels
    // of text, the limit is 720 - 48 - 96 = 576. The plate then ends 88 pixels above the window's
    // edge, clear of a hit-point row pushed up by the same edge, whose plate starts at most 68
    // above it.
    const double top = std::min(size.height() - textHeight - 96, deck.bottom() + 60);
    const double left = size.width() / 2 - textWidth / 2;

    const QRectF plate(left - 16, top - 8, textWidth + 32, textHeight + 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(attackTint(0xFF000000, 0.82));
    painter.drawRect(plate);
    painter.setPen(QPen(attackTint(kAttackGold, 0.55), 1));
    painter.drawLine(plate.topLeft(), plate.topRight());
    painter.drawLine(plate.bottomLeft(), plate.bottomRight());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double width = metrics.horizontalAdvance(lines[i]);
        // Each line is centred by its own width, not by that of the widest.
        attackText(painter, {size.width() / 2 - width / 2, top + lineHeight * static_cast<double>(i)}, lines[i], font,
                   QColor::fromRgba(kAttackWhite));
    }
}

} // namespace zd
