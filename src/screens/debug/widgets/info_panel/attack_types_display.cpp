/*
 * Works out one value entry per damage type and draws the entries as a wrapping run of items below
 * a heading. The constructor computes the entries once through entriesFor and then calls
 * rebuild(); build() reads only m_entries and the current sizes, so a later change to the unit is
 * not picked up by an existing widget. entryHead is shared by entryText and build(), which keeps
 * the plain text and the drawn labels in step.
 */
#include "screens/debug/widgets/info_panel/attack_types_display.h"

#include "game/core/models/unit_on_board.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "widgets/flow_layout.h"
#include "widgets/material_colors.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

namespace zd {

namespace {

constexpr QRgb kEntry = 0xFFFFB74D;
constexpr QRgb kRetaliate = 0xFF4DD0E1;

// Leaves the parenthesis open so that the callers can put the shield before it: "fire" with attack
// 3 and range 2 gives "Fire (3⚔ Range 2".
QString entryHead(const AttackTypeEntry& entry) {
    return QString::fromStdString(capitalize(entry.manifest)) + QStringLiteral(" (") + QString::number(entry.attack) +
           QStringLiteral("\u2694 Range ") + QString::number(entry.range);
}

QFont entryFont(double pixelSize) {
    QFont font = infoPanelFont(pixelSize);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

AttackTypesDisplay::AttackTypesDisplay(std::vector<std::string> manifests, const UnitOnBoard* unit,
                                       std::optional<CardStats> stats, QWidget* parent)
    : InfoPanelSection(parent), m_entries(entriesFor(manifests, unit, stats)) {
    // Has to run in this body: m_entries is filled by now, and a virtual call made from the base
    // constructor would not reach this class's build().
    rebuild();
}

std::vector<AttackTypeEntry> AttackTypesDisplay::entriesFor(const std::vector<std::string>& manifests,
                                                            const UnitOnBoard* unit,
                                                            const std::optional<CardStats>& stats) {
    // Null as soon as one link is missing (unit, card or stats). It points into the unit's card
    // and is used only within this call.
    const CardStats* unitStats = unit && unit->card && unit->card->stats ? &*unit->card->stats : nullptr;
    // The ranges (and the retaliation type) come from the unit's card when it has stats.
    const CardStats* rangeSource = unitStats ? unitStats : (stats ? &*stats : nullptr);
    // The fallback is separate from the one for ranges: if the unit's card has stats but names no
    // retaliation type, the one in the stats argument counts, while the ranges still come from the
    // unit's card.
    std::optional<std::string> retaliation;
    if (unitStats && unitStats->retaliateManifest) {
        retaliation = unitStats->retaliateManifest;
    } else if (stats) {
        retaliation = stats->retaliateManifest;
    }
    // Without stats the map is empty, so the lookups below miss and the attack stays at 0.
    const OrderedStringMap<int64_t> cardAtk = stats ? stats->manifestAtk() : OrderedStringMap<int64_t>{};

    std::vector<AttackTypeEntry> entries;
    for (const std::string& manifest : manifests) {
        AttackTypeEntry entry;
        entry.manifest = manifest;
        // A unit's value is final even when it is 0; the card's value is read only when there is
        // no unit.
        if (unit) {
            entry.attack = unit->getEffectiveManifestAtk(manifest);
        } else if (const int64_t* value = cardAtk.find(manifest)) {
            entry.attack = *value;
        }
        if (rangeSource) {
            if (const auto config = rangeSource->getAttackConfig(manifest)) {
                entry.range = config->range;
            }
        }
        // An exact string comparison, so a type listed twice gives two entries that both
        // retaliate.
        entry.retaliates = retaliation && *retaliation == manifest;
        entries.push_back(std::move(entry));
    }
    return entries;
}

QString AttackTypesDisplay::entryText(const AttackTypeEntry& entry) {
    return entryHead(entry) + (entry.retaliates ? QStringLiteral(" )") : QStringLiteral(")"));
}

void AttackTypesDisplay::build() {
    const InfoPanelSizes& z = sizes();
    // Cleared first so that a repeated build does not append to the earlier labels, and so that
    // the shield stays null when no entry retaliates.
    m_labels.clear();
    m_shield = nullptr;
    const QColor orange = QColor::fromRgba(kEntry);
    const QColor lightGrey = QColor::fromRgba(MaterialColors::grey.shade(300));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(0);
    m_headingIcon = new InfoPanelIcon("gps_fixed", z.icon(12), orange, this);
    heading->addWidget(m_headingIcon, 0, Qt::AlignVCenter);
    addGap(heading, z.paddingPx(4));
    heading->addWidget(new InfoPanelLabel(QStringLiteral("Attacks:"), infoPanelFont(z.font(10), true), lightGrey, this),
                       0, Qt::AlignVCenter);
    heading->addStretch(1);
    column->addLayout(heading);
    addGap(column, z.paddingPx(4));

    auto* run = new QWidget(this);
    auto* flow = new FlowLayout(run, z.paddingPx(8), z.paddingPx(4));
    const QFont font = entryFont(z.font(10));
    for (const AttackTypeEntry& entry : m_entries) {
        // One widget per entry keeps its label, shield and closing parenthesis together when the
        // run wraps.
        auto* item = new QWidget(run);
        auto* line = new QHBoxLayout(item);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        // A retaliating entry is drawn in three pieces: "Fire (3⚔ Range 2 ", the shield, then ")".
        const QString head = entryHead(entry) + (entry.retaliates ? QStringLiteral(" ") : QStringLiteral(")"));
        auto* label = new InfoPanelLabel(head, font, orange, item);
        line->addWidget(label, 0, Qt::AlignVCenter);
        // Added once per entry and in the same order, so a label's index is also its index in
        // m_entries.
        m_labels.push_back(label);
        if (entry.retaliates) {
            auto* shield = new InfoPanelIcon("shield", z.icon(12), QColor::fromRgba(kRetaliate), item);
            shield->setToolTip(QString::fromLatin1(kRetaliateTooltip));
            line->addWidget(shield, 0, Qt::AlignVCenter);
            line->addWidget(new InfoPanelLabel(QStringLiteral(")"), font, orange, item), 0, Qt::AlignVCenter);
            // Keeps the first shield when several entries retaliate.
            if (!m_shield) {
                m_shield = shield;
            }
        }
        flow->addWidget(item);
    }
    column->addWidget(run);
}

} // namespace zd
