/*
 * Turns a card's stats into a vertical stack of rows. The constructor decides which rows apply and
 * in what order, and the build functions and the helpers above them make the single rows, parented
 * to the section or to their row. The static functions hold the rules for what is shown: which
 * subtypes, which range, which rank name. The widget reads the stats and the card only while it is
 * being built and keeps neither, so a changed card needs a new section.
 */
#include "screens/deck_builder/widgets/card_preview/stats_section.h"

#include "platform/number_format.h"
#include "screens/deck_builder/widgets/card_preview/item_slots_section.h"
#include "screens/deck_builder/widgets/card_preview/manifest_chip.h"
#include "screens/deck_builder/widgets/card_preview/preview_look.h"
#include "screens/deck_builder/widgets/card_preview/stat_item.h"
#include "screens/deck_builder/widgets/card_preview/zodiac_badge.h"
#include "widgets/flow_layout.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

namespace zd::card_preview {

namespace {

QString number(int64_t value) { return QString::fromStdString(formatNumber(value)); }

// A pill of structure facts: the colour at 20 % with an outline at 50 %, the icon in its shade
// 300 and the text in its shade 200.
QWidget* buildInfoChip(QRgb primary, char16_t icon, const QString& text, QWidget* parent) {
    // A colour that belongs to no swatch stands in for both lighter shades, so the chip still gets
    // an icon and a text colour.
    const MaterialSwatch* swatch = MaterialColors::swatchOf(primary);
    const QRgb light = swatch ? swatch->shade(300) : primary;
    const QRgb lighter = swatch ? swatch->shade(200) : primary;
    auto* chip = new TintedBox(withAlpha(primary, 0.2), withAlpha(primary, 0.5), parent);
    chip->setObjectName(QStringLiteral("infoChip"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(4);
    row->addWidget(iconLabel(icon, 12, QColor::fromRgba(light), chip));
    QLabel* label = textLabel(text.toUpper(), QColor::fromRgba(lighter), 11, false, false, false, chip);
    label->setObjectName(QStringLiteral("chipText"));
    // textLabel offers only normal or bold, so the in-between weight is set on a copy of the
    // label's font and put back.
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    row->addWidget(label);
    return chip;
}

// Picks the icon and colour for a structure's material. The names are compared exactly in lower
// case; another name gets the category icon in the same grey as metal, so those two differ by icon
// only.
std::pair<char16_t, QRgb> materialLook(const std::string& material) {
    using namespace MaterialColors;
    if (material == "wood") {
        return {MaterialIcons::park, brown.primary()};
    }
    if (material == "stone") {
        return {MaterialIcons::terrain, blueGrey.primary()};
    }
    if (material == "arcane") {
        return {MaterialIcons::autoFixHigh, purple.primary()};
    }
    if (material == "metal") {
        return {MaterialIcons::hardware, grey.primary()};
    }
    return {MaterialIcons::category, grey.primary()};
}

QWidget* heading(const QString& text, QRgb color, QWidget* parent) {
    return textLabel(text, QColor::fromRgba(color), 11, true, false, false, parent);
}

// Makes an empty wrapping row and hands its layout back through the pointer, which must not be
// null. Callers create the items with the row as parent and add them to that layout.
QWidget* flowRow(const QString& role, QWidget* parent, FlowLayout** layout) {
    auto* row = new QWidget(parent);
    row->setObjectName(role);
    *layout = new FlowLayout(row, 6, 6);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    return row;
}

// An icon and an italic line in a colour.
QWidget* iconLine(const QString& role, char16_t icon, const QString& text, QRgb color, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(role);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(iconLabel(icon, 16, QColor::fromRgba(color), line));
    // The stretch gives the text the rest of the line, so it wraps only when that width runs out.
    row->addWidget(textLabel(text, QColor::fromRgba(color), 12, false, true, true, line), 1);
    return line;
}

} // namespace

// The comparison uses a lower-case copy while the original spelling is returned: "Tower" is
// dropped and "Knight" comes back as "Knight". The order of the card's list is kept.
std::vector<std::string> StatsSection::shownUnitSubtypes(const CardModel& card) {
    std::vector<std::string> shown;
    for (const std::string& subtype : card.effectiveUnitSubtypes()) {
        std::string lower = subtype;
        // std::tolower is undefined for negative values other than EOF, so the characters go
        // through unsigned char, which matters for non-ASCII bytes where char is signed.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower != "structure" && lower != "tower" && lower != "castle" && lower != "building") {
            shown.push_back(subtype);
        }
    }
    return shown;
}

// A type outside the basic attack list has no range, and its chip shows the value alone. For a
// listed type, its own attack config comes first, then the unit's general attack range, then 1.
// With no config and a general range of 3 the result is 3; with neither it is 1.
std::optional<int64_t> StatsSection::attackRange(const CardStats& stats, const std::string& type) {
    const auto& basic = stats.basicAttackManifests;
    if (std::find(basic.begin(), basic.end(), type) == basic.end()) {
        return std::nullopt;
    }
    if (const auto config = stats.getAttackConfig(type)) {
        return config->range;
    }
    return stats.attackRange.value_or(1);
}

// An empty optional equals none of the strings, so a missing rank ends at "?" just like an unknown
// one. The comparison is case-sensitive: "King" also gives "?".
QString StatsSection::rankName(const std::optional<std::string>& heroRank) {
    if (heroRank == "jack") {
        return QStringLiteral("Jack");
    }
    if (heroRank == "queen") {
        return QStringLiteral("Queen");
    }
    if (heroRank == "king") {
        return QStringLiteral("King");
    }
    return QStringLiteral("?");
}

// The first chip is always there, reading "structure" when the subtype is missing or empty. The
// material chip needs a material, and the tower chip depends on highVision alone, whatever the
// subtype says. buildInfoChip puts the texts in capitals.
QWidget* StatsSection::buildStructureInfoDisplay(const CardStats& stats, const CardModel& card) {
    using namespace MaterialColors;
    FlowLayout* flow = nullptr;
    QWidget* row = flowRow(QStringLiteral("structureInfo"), this, &flow);
    const QString subtype =
        card.subtype && !card.subtype->empty() ? QString::fromStdString(*card.subtype) : QStringLiteral("structure");
    flow->addWidget(buildInfoChip(brown.primary(), MaterialIcons::accountBalance, subtype, row));
    if (card.material) {
        const auto [icon, color] = materialLook(*card.material);
        flow->addWidget(buildInfoChip(color, icon, QString::fromStdString(*card.material), row));
    }
    if (stats.highVision > 0) {
        flow->addWidget(buildInfoChip(teal.primary(), MaterialIcons::cellTower, QStringLiteral("tower"), row));
    }
    return row;
}

QWidget* StatsSection::buildUnitSubtypesDisplay(const CardModel& card) {
    FlowLayout* flow = nullptr;
    QWidget* row = flowRow(QStringLiteral("unitSubtypes"), this, &flow);
    for (const std::string& subtype : shownUnitSubtypes(card)) {
        QLabel* chip = pill(QString::fromStdString(subtype).toUpper(), MaterialColors::blueGrey.shade(300), row);
        chip->setObjectName(QStringLiteral("unitSubtype"));
        flow->addWidget(chip);
    }
    return row;
}

// Heroes and other units share this line. A hero gets amber, a medal icon, "Starting Level: " and
// the maximum at the right edge; another unit gets teal, a star outline and "Level: ". A missing
// level counts as 1.
QWidget* StatsSection::buildLevelDisplay(const CardStats& stats) {
    using namespace MaterialColors;
    const QString level = number(stats.level.value_or(1));
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("level"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QRgb color = stats.isHeroUnit ? amber.primary() : teal.primary();
    row->addWidget(iconLabel(stats.isHeroUnit ? MaterialIcons::militaryTech : MaterialIcons::starBorder, 16,
                             QColor::fromRgba(color), line));
    QLabel* text =
        textLabel(stats.isHeroUnit ? QStringLiteral("Starting Level: ") + level : QStringLiteral("Level: ") + level,
                  QColor::fromRgba(color), 12, true, false, false, line);
    text->setObjectName(QStringLiteral("levelText"));
    row->addWidget(text);
    row->addStretch(1);
    if (stats.isHeroUnit) {
        // The maximum is fixed text and is not read from the stats.
        QLabel* max = textLabel(QStringLiteral("Max Level: 5"), withAlpha(color, 0.8), 12, false, false, false, line);
        max->setObjectName(QStringLiteral("maxLevel"));
        row->addWidget(max);
    }
    return line;
}

QWidget* StatsSection::buildHeroLine(const CardStats& stats) {
    using namespace MaterialColors;
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("hero"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QColor color = QColor::fromRgba(amber.primary());
    row->addWidget(iconLabel(MaterialIcons::star, 16, color, line));
    QLabel* text =
        textLabel(QStringLiteral("Hero Unit (") + rankName(stats.heroRank) + ')', color, 12, true, false, false, line);
    text->setObjectName(QStringLiteral("heroText"));
    row->addWidget(text);
    // The stretch pushes the remark after it to the right edge, as in the level line.
    row->addStretch(1);
    row->addWidget(
        textLabel(QStringLiteral("Can level up"), withAlpha(amber.primary(), 0.8), 11, false, true, false, line));
    return line;
}

// The order of the addWidget calls is the order on screen, so moving a block moves its row. Rows
// that do not apply are never created, and code that looks up a child by name must expect it to be
// absent.
StatsSection::StatsSection(const CardStats& stats, const CardModel& card, QWidget* parent) : QWidget(parent) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("stats"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(heading(QStringLiteral("STATS"), grey.shade(400), this));
    if (stats.is_structure) {
        column->addWidget(buildStructureInfoDisplay(stats, card));
    }
    if (card.hasUnitSubtypes()) {
        column->addWidget(buildUnitSubtypesDisplay(card));
    }

    // These four are shown for every card. Missing speed and move read 0, while a missing vision
    // range reads 5.
    FlowLayout* base = nullptr;
    QWidget* baseRow = flowRow(QStringLiteral("baseStats"), this, &base);
    base->addWidget(new StatItem(MaterialIcons::favorite, QStringLiteral("HP"), number(stats.hp), baseRow));
    base->addWidget(
        new StatItem(MaterialIcons::speed, QStringLiteral("SPD"), number(stats.speed.value_or(0)), baseRow));
    base->addWidget(
        new StatItem(MaterialIcons::directionsWalk, QStringLiteral("MOV"), number(stats.move.value_or(0)), baseRow));
    base->addWidget(
        new StatItem(MaterialIcons::visibility, QStringLiteral("VIS"), number(stats.visionRange.value_or(5)), baseRow));
    column->addWidget(baseRow);

    if (stats.hasWaterMovement()) {
        column->addWidget(iconLine(QStringLiteral("waterMovement"), MaterialIcons::water,
                                   QStringLiteral("Water Movement Only"), cyan.shade(300), this));
    }
    if (stats.hasPlacementTerrain()) {
        column->addWidget(iconLine(QStringLiteral("placementTerrain"), MaterialIcons::anchor,
                                   QStringLiteral("Must be placed on water (requires builder)"), blue.shade(300),
                                   this));
    }
    // An empty list skips the heading together with its row, so no title stands over nothing. The
    // defence block below works the same way.
    const auto attacks = stats.manifestAtk();
    if (!attacks.empty()) {
        column->addWidget(heading(QStringLiteral("ATTACK MANIFESTS"), red.shade(300), this));
        FlowLayout* flow = nullptr;
        QWidget* row = flowRow(QStringLiteral("attackManifests"), this, &flow);
        for (const auto& [type, value] : attacks) {
            // The range is worked out per damage type, so one unit can have chips with and without
            // it.
            flow->addWidget(new ManifestChip(type, value, true, attackRange(stats, type), row));
        }
        column->addWidget(row);
    }
    const auto defences = stats.manifestDef();
    if (!defences.empty()) {
        column->addWidget(heading(QStringLiteral("DEFENSE MANIFESTS"), blue.shade(300), this));
        FlowLayout* flow = nullptr;
        QWidget* row = flowRow(QStringLiteral("defenseManifests"), this, &flow);
        for (const auto& [type, value] : defences) {
            flow->addWidget(new ManifestChip(type, value, false, std::nullopt, row));
        }
        column->addWidget(row);
    }
    // Whether the sign is known is learned by building the badge. An unknown one is deleted before
    // it reaches the layout, so it leaves neither a child nor an empty gap; deleting it also
    // removes it from its parent.
    if (stats.isHeroUnit && stats.zodiacSign) {
        auto* badge = new ZodiacBadge(*stats.zodiacSign, this);
        if (badge->isKnown()) {
            column->addWidget(badge, 0, Qt::AlignLeft);
        } else {
            delete badge;
        }
    }
    // The unit test and the hero test are separate, so a hero that is also a unit gets the level
    // line followed by the hero line.
    if (card.isUnit()) {
        column->addWidget(buildLevelDisplay(stats));
    }
    if (stats.isHeroUnit) {
        column->addWidget(buildHeroLine(stats));
    }
    if (stats.item_slots > 0) {
        column->addWidget(new ItemSlotsSection(stats, this));
    }
}

} // namespace zd::card_preview
