/*
 * Shows a unit's or card's main numbers as a row of badges, each a value over its name. The
 * CoreStatsRow constructor gathers text, colour, current value and base value for each badge into
 * m_inputs, and build() makes the badges from that list. Each badge compares its two values once
 * and takes its colour and arrow from the result. The unit is read only during construction, so
 * later changes to it do not reach an existing row.
 */
#include "screens/debug/widgets/info_panel/core_stats_row.h"

#include "game/core/models/unit_on_board.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

namespace zd {

namespace {
// Colours are alpha, red, green, blue; the leading FF makes them opaque.
constexpr QRgb kHp = 0xFFF44336;
constexpr QRgb kSpeed = 0xFF4CAF50;
constexpr QRgb kMove = 0xFF9C27B0;
constexpr QRgb kVision = 0xFF00BCD4;
constexpr QRgb kMana = 0xFF4FC3F7;
// A card that sets no vision range sees this far.
constexpr int64_t kStatsDefaultVision = 5;
} // namespace

// The standing is worked out once here from the numbers; the shown text plays no part in it.
StatBadgeWithModifier::StatBadgeWithModifier(QString label, QString text, QColor badgeColor,
                                             std::optional<int64_t> currentValue, std::optional<int64_t> baseValue,
                                             bool skipComparison, QWidget* parent)
    : InfoPanelSection(parent), m_label(std::move(label)), m_text(std::move(text)), m_badgeColor(badgeColor),
      m_standing(statModification(currentValue, baseValue, skipComparison)) {
    rebuild();
}

// Icon, value and name all take this colour, so they change together with the standing.
QColor StatBadgeWithModifier::color() const { return statModificationColor(m_standing, m_badgeColor); }

void StatBadgeWithModifier::build() {
    const InfoPanelSizes& z = sizes();
    const QColor colour = color();
    m_arrow = nullptr;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* value = new QHBoxLayout;
    value->setSpacing(0);
    value->addStretch(1);
    // Without an arrow m_arrow stays null and no gap is added, so the value alone is centred
    // between the stretches.
    if (const auto arrow = statModificationArrow(m_standing)) {
        m_arrow = new InfoPanelIcon(*arrow, z.icon(10), colour, this);
        value->addWidget(m_arrow, 0, Qt::AlignVCenter);
        addGap(value, z.paddingPx(1));
    }
    m_value = new InfoPanelLabel(m_text, infoPanelFont(z.font(14), true), colour, this);
    value->addWidget(m_value, 0, Qt::AlignVCenter);
    value->addStretch(1);
    column->addLayout(value);
    m_name = new InfoPanelLabel(m_label, infoPanelFont(z.font(8)), withOpacity(colour, 0.7), this);
    m_name->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_name);
}

CoreStatsRow::CoreStatsRow(CoreStatsTexts texts, std::optional<CardStats> stats, const UnitOnBoard* unit,
                           QWidget* parent)
    : InfoPanelSection(parent) {
    // Turns the 0 that stands in for a missing unit into "no value". A unit with 0 hit points
    // still gives 0, which differs from having no unit.
    const auto current = [unit](int64_t value) { return unit ? std::optional<int64_t>(value) : std::nullopt; };
    const CardStats* card = stats ? &*stats : nullptr;
    const std::optional<int64_t> baseHp = card ? std::optional<int64_t>(card->hp) : std::nullopt;
    // Unset speed and move stay empty, leaving no base to compare with, while an unset vision
    // range counts as 5. A unit that sees 6 on such a card is thus compared with 5.
    const std::optional<int64_t> baseSpeed = card ? card->speed : std::nullopt;
    const std::optional<int64_t> baseMove = card ? card->move : std::nullopt;
    const std::optional<int64_t> baseVision =
        card ? std::optional<int64_t>(card->visionRange.value_or(kStatsDefaultVision)) : std::nullopt;

    // The text comes from the caller and the numbers from the unit and stats, so the caller must
    // keep them in step. HP and MANA pass true for skipComparison; speed, move and vision pass
    // false.
    m_inputs.push_back({"HP", std::move(texts.hp), kHp, current(unit ? unit->currentHp : 0), baseHp, true});
    m_inputs.push_back(
        {"SPD", std::move(texts.speed), kSpeed, current(unit ? unit->effectiveSpeedWithItems() : 0), baseSpeed, false});
    m_inputs.push_back(
        {"MOV", std::move(texts.move), kMove, current(unit ? unit->effectiveMoveWithItems() : 0), baseMove, false});
    m_inputs.push_back({"VIS", std::move(texts.vision), kVision, current(unit ? unit->effectiveVisionWithItems() : 0),
                        baseVision, false});
    // The MANA badge needs a unit whose maximum is above 0. Its text is built here rather than by
    // the caller: 3 of 5 reads "3/5".
    if (unit && unit->maxMana() > 0) {
        const QString mana = QStringLiteral("%1/%2").arg(unit->currentMana).arg(unit->maxMana());
        m_inputs.push_back({"MANA", mana, kMana, unit->currentMana,
                            card ? std::optional<int64_t>(card->maximumMana) : std::nullopt, true});
    }
    rebuild();
}

// Compares the exact label, such as "SPD", and gives null for a badge the row lacks, such as
// "MANA" without a unit.
StatBadgeWithModifier* CoreStatsRow::badge(const QString& label) const {
    for (StatBadgeWithModifier* badge : m_badges) {
        if (badge->label() == label) {
            return badge;
        }
    }
    return nullptr;
}

void CoreStatsRow::build() {
    const InfoPanelSizes& z = sizes();
    // Emptied first so that the list holds only the badges made by this run, in the order of
    // m_inputs.
    m_badges.clear();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new InfoPanelBox(
        InfoPanelBoxStyle{withOpacity(Qt::black, 0.26), withOpacity(Qt::white, 0.08), 1.0, z.size(8)},
        QBoxLayout::LeftToRight, QMarginsF(z.padding(6), z.padding(8), z.padding(6), z.padding(8)), this);
    outer->addWidget(box);
    for (const BadgeInput& input : m_inputs) {
        auto* badge = new StatBadgeWithModifier(input.label, input.text, QColor::fromRgba(input.color), input.current,
                                                input.base, input.skip, box);
        // Equal shares of the row, whatever the texts ask for.
        badge->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The stretch of 1 splits the row into four equal parts, or five when there is a MANA
        // badge.
        box->content()->addWidget(badge, 1);
        m_badges.push_back(badge);
    }
}

} // namespace zd
