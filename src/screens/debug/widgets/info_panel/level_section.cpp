/*
 * Shows a unit's level in a tinted box and, for a hero that can still rise, the experience towards
 * the next level. LevelSection copies the numbers it needs from the unit, and its build() hands
 * experience and goal to an ExpBar. That section turns them into a text line and a fraction, which
 * its inner Bar paints. The values are fixed at construction, so a unit that gains experience
 * needs a new section.
 */
#include "screens/debug/widgets/info_panel/level_section.h"

#include "game/core/models/unit_on_board.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "widgets/material_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace zd {

// Paints the track and its filled part. The fraction is expected within 0 to 1, which
// ExpBar::fillFraction ensures, since paintEvent multiplies the width by it unchecked.
class ExpBar::Bar : public QWidget {
public:
    Bar(double fraction, QColor color, double radius, QWidget* parent)
        : QWidget(parent), m_fraction(fraction), m_color(color), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(rect());
        QPainterPath shape;
        shape.addRoundedRect(track, m_radius, m_radius);
        painter.fillPath(shape, withOpacity(m_color, 0.2));
        // At 0 only the pale track shows. On a track 100 pixels wide, a fraction of 0.25 paints a
        // filled part 25 pixels wide.
        if (m_fraction > 0.0) {
            // The filled part is the track's own shape cut at the fraction, so its left end
            // keeps the rounding and its right end is rounded too.
            QPainterPath filled;
            filled.addRoundedRect(QRectF(track.left(), track.top(), track.width() * m_fraction, track.height()),
                                  m_radius, m_radius);
            painter.fillPath(filled, m_color);
        }
    }

private:
    double m_fraction;
    QColor m_color;
    double m_radius;
};

ExpBar::ExpBar(const UnitOnBoard& unit, QColor color, QWidget* parent)
    : ExpBar(unit.exp, unit.expForNextLevel(), color, parent) {}

ExpBar::ExpBar(int64_t exp, int64_t expForNextLevel, QColor color, QWidget* parent)
    : InfoPanelSection(parent), m_exp(exp), m_next(expForNextLevel), m_color(color) {
    rebuild();
}

// Works in doubles, as integer division would give 0 for each partly filled bar. For example 30 of
// 120 gives 0.25, 150 of 120 is clamped to 1, and a negative exp gives 0. The early return also
// keeps a goal of 0 from being divided by.
double ExpBar::fillFraction(int64_t exp, int64_t next) {
    if (next < 1) {
        return 1.0;
    }
    return std::clamp(static_cast<double>(exp) / static_cast<double>(next), 0.0, 1.0);
}

// The bar is a direct child of this section, so its geometry is already in the section's
// coordinates. The layout sets it, so it is meaningful only once the layout has run.
QRect ExpBar::barRect() const { return m_bar ? m_bar->geometry() : QRect(); }

void ExpBar::build() {
    const InfoPanelSizes& z = sizes();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    const QFont font = infoPanelFont(z.font(9));
    const QColor text = withOpacity(m_color, 0.8);
    m_expLabel = new InfoPanelLabel(QStringLiteral("EXP"), font, text, this);
    m_amountLabel = new InfoPanelLabel(QStringLiteral("%1 / %2").arg(m_exp).arg(m_next), font, text, this);
    row->addWidget(m_expLabel);
    row->addStretch(1);
    row->addWidget(m_amountLabel);
    column->addLayout(row);
    addGap(column, z.paddingPx(2));
    m_bar = new Bar(fraction(), m_color, z.size(2), this);
    // A floor of 1 pixel keeps the bar visible at very small scales.
    m_bar->setFixedHeight(std::max(1, z.sizePx(6)));
    column->addWidget(m_bar);
}

// m_isHero is computed from m_hasStats, so m_hasStats must stay declared before it in the class:
// members are initialised in declaration order. The && then keeps the stats from being read when
// the card or its stats are missing.
LevelSection::LevelSection(const UnitOnBoard& unit, QWidget* parent)
    : InfoPanelSection(parent), m_hasStats(unit.card && unit.card->stats.has_value()),
      m_isHero(m_hasStats && unit.card->stats->isHeroUnit), m_level(unit.level), m_exp(unit.exp),
      m_next(unit.expForNextLevel()) {
    rebuild();
}

QColor LevelSection::color() const {
    return QColor::fromRgba(m_isHero ? MaterialColors::amber.primary() : MaterialColors::teal.primary());
}

void LevelSection::build() {
    // The paths below may skip some of these widgets, and the getters promise null for those that
    // are not built.
    m_levelLabel = nullptr;
    m_maxLabel = nullptr;
    m_expBar = nullptr;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (!m_hasStats) {
        // The height cap makes the section take no vertical room in its parent's layout. It is
        // never lifted, which is fine because m_hasStats does not change after construction.
        setMaximumHeight(0);
        return;
    }
    const InfoPanelSizes& z = sizes();
    const QColor colour = color();
    // The gap above the box belongs to the section itself, so it disappears along with the box
    // when there are no stats.
    outer->setContentsMargins(0, z.paddingPx(8), 0, 0);
    const double inset = z.padding(8);
    auto* box = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(colour, 0.1), withOpacity(colour, 0.3), 1.0, z.size(6)},
                                 QBoxLayout::TopToBottom, QMarginsF(inset, inset, inset, inset), this);
    outer->addWidget(box);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(new InfoPanelIcon(m_isHero ? "military_tech" : "grade", z.icon(16), colour, box), 0,
                   Qt::AlignVCenter);
    addGap(row, z.paddingPx(6));
    m_levelLabel =
        new InfoPanelLabel(QStringLiteral("Level: %1").arg(m_level), infoPanelFont(z.font(12), true), colour, box);
    row->addWidget(m_levelLabel, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (m_isHero) {
        m_maxLabel =
            new InfoPanelLabel(QStringLiteral("Max: 5"), infoPanelFont(z.font(10)), withOpacity(colour, 0.7), box);
        row->addWidget(m_maxLabel, 0, Qt::AlignVCenter);
    }
    box->content()->addLayout(row);

    // A hero at level 5 keeps the "Max: 5" label but gets no bar. The 5 here and the one in that
    // label are separate literals and have to be changed together.
    if (m_isHero && m_level < 5) {
        addGap(box->content(), z.paddingPx(6));
        m_expBar = new ExpBar(m_exp, m_next, colour, box);
        box->content()->addWidget(m_expBar);
    }
}

} // namespace zd
