/*
 * Appends a unit's listing to a scrollable column from top to bottom, so the order of statements
 * in addUnitPanelContent is the order on screen. Most of the optional sections add their gap
 * inside their own condition, so that a skipped one leaves no stray space. The content flags
 * decide which parts appear and whether the numbers come from the live unit or from its card. The
 * helpers above it choose the attack types and the suit symbol.
 */
#include "screens/debug/widgets/info_panel/unit_panel_content.h"

#include "screens/debug/widgets/info_panel/attack_types_display.h"
#include "screens/debug/widgets/info_panel/aura_effects_section.h"
#include "screens/debug/widgets/info_panel/buffs_section.h"
#include "screens/debug/widgets/info_panel/card_manifest_stats.h"
#include "screens/debug/widgets/info_panel/card_panel_parts.h"
#include "screens/debug/widgets/info_panel/core_stats_row.h"
#include "screens/debug/widgets/info_panel/debuffs_section.h"
#include "screens/debug/widgets/info_panel/description_section.h"
#include "screens/debug/widgets/info_panel/effects_section.h"
#include "screens/debug/widgets/info_panel/info_panel_name_header.h"
#include "screens/debug/widgets/info_panel/info_panel_portrait.h"
#include "screens/debug/widgets/info_panel/info_panel_scrollable.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "screens/debug/widgets/info_panel/item_slots_display.h"
#include "screens/debug/widgets/info_panel/karma_suit_row.h"
#include "screens/debug/widgets/info_panel/level_section.h"
#include "screens/debug/widgets/info_panel/night_vision_indicator.h"
#include "screens/debug/widgets/info_panel/scaled_spacer.h"
#include "screens/debug/widgets/info_panel/shields_section.h"
#include "screens/debug/widgets/info_panel/status_effects_display.h"
#include "screens/debug/widgets/info_panel/terrain_indicators.h"
#include "screens/debug/widgets/info_panel/unit_manifest_stats.h"
#include "screens/debug/widgets/info_panel/unit_subtypes_display.h"
#include "screens/debug/widgets/info_panel/zodiac_badge.h"
#include "utils/unit_effect_lists.h"

#include <QHBoxLayout>

namespace zd {

namespace {

// A card that sets no vision range sees this far.
constexpr int64_t kDefaultVision = 5;

// Spacers enter the column as sections of their own, but without the name that the
// addCardPanelSection calls give.
void gap(InfoPanelScrollable* frame, double height) { frame->addSection(new ScaledSpacer(height, frame->column())); }

QString optionalNumber(const std::optional<int64_t>& value) {
    return value ? QString::number(*value) : QStringLiteral("?");
}

// The zodiac badge sits in the middle of its row.
QWidget* centred(QWidget* column, const std::string& sign) {
    auto* row = new QWidget(column);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Equal stretches on both sides share the free width, which keeps the badge in the middle when
    // the column changes width.
    layout->addStretch(1);
    layout->addWidget(new ZodiacBadge(sign, row));
    layout->addStretch(1);
    return row;
}

} // namespace

// The unit's own list wins as it stands, without the above-0 test, so it may name a type whose ATK
// is 0. Otherwise the map decides: fire 3, ice 0 gives only fire.
std::vector<std::string> getEffectiveAttackManifests(const UnitOnBoard& unit) {
    if (!unit.basicAttackManifests.empty()) {
        return unit.basicAttackManifests;
    }
    std::vector<std::string> result;
    for (const auto& [manifest, value] : unit.effectiveManifestAtk()) {
        if (value > 0) {
            result.push_back(manifest);
        }
    }
    return result;
}

// Follows the same rule as getEffectiveAttackManifests but reads only the card's stats, so no
// value of a live unit can enter the result.
std::vector<std::string> cardAttackManifests(const CardModel& card) {
    if (!card.stats) {
        return {};
    }
    if (!card.stats->basicAttackManifests.empty()) {
        return card.stats->basicAttackManifests;
    }
    std::vector<std::string> result;
    for (const auto& [manifest, value] : card.stats->manifestAtk()) {
        if (value > 0) {
            result.push_back(manifest);
        }
    }
    return result;
}

// The match is exact and case-sensitive: "hearts" gives the heart, while "Hearts" falls through to
// "?".
std::optional<std::string> unitSuitSymbol(const std::optional<std::string>& suit) {
    if (!suit) {
        return std::nullopt;
    }
    if (*suit == "diamonds") {
        return "\u2666";
    }
    if (*suit == "clubs") {
        return "\u2663";
    }
    if (*suit == "spades") {
        return "\u2660";
    }
    if (*suit == "hearts") {
        return "\u2665";
    }
    return "?";
}

// The unit and its card must both be set, as they are dereferenced straight away; the unit pointer
// in UnitPanelContent starts as null. The card's stats may be missing, and the parts that need
// them test for that.
void addUnitPanelContent(InfoPanelScrollable* frame, const UnitPanelContent& content) {
    const UnitOnBoard& unit = *content.unit;
    const CardModel& card = *unit.card;
    const std::optional<CardStats>& stats = card.stats;
    QWidget* column = frame->column();

    addCardPanelSection(frame,
                        new InfoPanelPortrait(content.teamColor,
                                              unit.category == UnitCategory::champion ? "star" : "person", card.art,
                                              column),
                        "portrait");
    gap(frame, 8);
    addCardPanelSection(frame,
                        new InfoPanelNameHeader(QString::fromStdString(card.name), content.subtitle,
                                                content.subtitleColor, content.subtitleItalic, column),
                        "name_header");
    gap(frame, 4);
    addCardPanelSection(frame, new KarmaSuitRow(card.karma, unit.suit, unitSuitSymbol(unit.suit), column),
                        "karma_suit");
    // This test has to come before the dereference of unit_subtypes in its block.
    if (card.hasUnitSubtypes()) {
        gap(frame, 6);
        addCardPanelSection(frame, new UnitSubtypesDisplay(*card.unit_subtypes, column), "subtypes");
    }
    // Unlike the other optional parts near it, the level section gets no gap from here.
    if (content.showLevelAndItems) {
        addCardPanelSection(frame, new LevelSection(unit, column), "level");
    }
    // The unit's sign alone is not enough: the card must also have stats that mark it as a hero
    // unit. The stats test stands first because the next one reads through it.
    if (stats && stats->isHeroUnit && unit.zodiacSign) {
        gap(frame, 8);
        addCardPanelSection(frame, centred(column, *unit.zodiacSign), "zodiac");
    }
    gap(frame, 8);

    // Missing speed or move gives "?", but a missing vision range counts as 5 as long as the card
    // has stats. Only a card without stats passes an empty value to getVisionDisplay.
    if (content.cardValuesOnly) {
        // Nothing live is known: the card's own values, and "?" where the card has none.
        CoreStatsTexts texts{
            stats ? QString::number(stats->hp) : QStringLiteral("?"),
            optionalNumber(stats ? stats->speed : std::nullopt), optionalNumber(stats ? stats->move : std::nullopt),
            QString::fromStdString(getVisionDisplay(
                stats ? std::optional<int64_t>(stats->visionRange.value_or(kDefaultVision)) : std::nullopt))};
        // The null in place of the unit keeps live values out of the row.
        addCardPanelSection(frame, new CoreStatsRow(std::move(texts), stats, nullptr, column), "core_stats");
    } else {
        // Hit points show the current and the highest value, such as "7/10"; the other three are
        // the unit's effective values with its items counted in.
        CoreStatsTexts texts{QString::number(unit.currentHp) + QStringLiteral("/") + QString::number(unit.maxHp()),
                             QString::number(unit.effectiveSpeedWithItems()),
                             QString::number(unit.effectiveMoveWithItems()),
                             QString::number(unit.effectiveVisionWithItems())};
        addCardPanelSection(frame, new CoreStatsRow(std::move(texts), stats, &unit, column), "core_stats");
    }
    // Terrain and night vision are read from the card in both modes, so withholding live values
    // does not hide them.
    if (stats) {
        addCardPanelSection(frame, new TerrainIndicators(*stats, column), "terrain");
        if (stats->nightVision) {
            addCardPanelSection(frame, new NightVisionIndicator(column), "night_vision");
        }
    }
    if (content.cardValuesOnly && stats) {
        addCardPanelSection(frame, new CardManifestStats(*stats, true, column), "manifest_stats");
    } else {
        addCardPanelSection(frame, new UnitManifestStats(unit, stats, column), "manifest_stats");
    }

    // With nothing live known, the attacks are the card's, so the unit's current values stay
    // hidden.
    const std::vector<std::string> attacks =
        content.cardValuesOnly ? cardAttackManifests(card) : getEffectiveAttackManifests(unit);
    // An empty list leaves out the heading gap along with the section.
    if (!attacks.empty()) {
        gap(frame, 8);
        // The unit is passed as null when live values are withheld, in line with the choice of
        // attacks above.
        addCardPanelSection(frame,
                            new AttackTypesDisplay(attacks, content.cardValuesOnly ? nullptr : &unit, stats, column),
                            "attack_types");
    }

    // One flag governs all five groups, and each then appears only if it has something to list.
    // The order is fixed: statuses, shields, auras, buffs, debuffs.
    if (content.showEffects) {
        if (!unit.statusEffects.empty()) {
            gap(frame, 8);
            addCardPanelSection(frame, new StatusEffectsDisplay(unit.statusEffects, column), "statuses");
        }
        if (!unit.shields.empty()) {
            gap(frame, 8);
            addCardPanelSection(frame, new ShieldsSection(unit.shields, column), "shields");
        }
        if (hasAuraEffects(unit)) {
            gap(frame, 8);
            addCardPanelSection(frame, new AuraEffectsSection(unit, column), "aura_effects");
        }
        // The list is made once, tested, and then moved into the section; its name ends with this
        // if, so the emptied list cannot be used later.
        if (auto buffs = getDisplayBuffs(unit); !buffs.empty()) {
            gap(frame, 8);
            addCardPanelSection(frame, new BuffsSection(std::move(buffs), column), "buffs");
        }
        if (auto debuffs = getNonAuraDebuffs(unit); !debuffs.empty()) {
            gap(frame, 8);
            addCardPanelSection(frame, new DebuffsSection(std::move(debuffs), column), "debuffs");
        }
    }
    // Asking for items is not enough: a unit with no slots gets neither the section nor its gap.
    if (content.showLevelAndItems && unit.itemSlotCount() > 0) {
        gap(frame, 8);
        addCardPanelSection(frame, new ItemSlotsDisplay(unit, column), "item_slots");
    }
    // Description and effects exclude each other. A card with both shows only its effects, and a
    // card with neither ends the listing above.
    if (!card.description.empty() && card.effects.empty()) {
        gap(frame, 8);
        addCardPanelSection(frame, new DescriptionSection(QString::fromStdString(card.description), column),
                            "description");
    }
    if (!card.effects.empty()) {
        gap(frame, 8);
        addCardPanelSection(frame, new EffectsSection(card.effects, column), "effects");
    }
}

} // namespace zd
