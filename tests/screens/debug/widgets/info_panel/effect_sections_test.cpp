/*
 * Tests the chips that show buffs, debuffs, auras and shields on a unit, and the sections that
 * list them. Chip tests build an effect, make the chip without a parent and compare its labels,
 * marks and tooltip lines with a table row. Section tests put a section on a stage and reduce its
 * chips to a list of labels, so order and number are checked in one comparison. Effects are set up
 * completely before the widget is built from them, and optional labels that are missing are read
 * as empty text.
 */
#include "game/core/models/unit_on_board.h"
#include "info_panel_test_support.h"
#include "screens/debug/widgets/info_panel/aura_buff_chip.h"
#include "screens/debug/widgets/info_panel/aura_chip.h"
#include "screens/debug/widgets/info_panel/aura_effects_section.h"
#include "screens/debug/widgets/info_panel/buff_debuff_chip.h"
#include "screens/debug/widgets/info_panel/buffs_section.h"
#include "screens/debug/widgets/info_panel/debuffs_section.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "screens/debug/widgets/info_panel/shield_chip.h"
#include "screens/debug/widgets/info_panel/shields_section.h"
#include "support/test_cards.h"
#include "utils/unit_effect_lists.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// Makes a magical, permanent effect unless told otherwise, with an id derived from the name:
// "Rally" becomes "bd_Rally". The type is fixed to buff, so a test that needs a debuff has to
// change it afterwards.
BuffDebuffInstance instance(const std::string& name, BuffDebuffCategory category = BuffDebuffCategory::magical,
                            DurationMode mode = DurationMode::permanent, std::optional<int64_t> remaining = {}) {
    BuffDebuffInstance made("bd_" + name, BuffDebuffType::buff, category, name, mode, 1, 0);
    // Without an argument this stays empty, which is different from 0: the tooltip then shows "?"
    // for the modes that count down.
    made.remainingDuration = remaining;
    return made;
}

// Lets a row write "" for a label that should not exist. Qt treats a null and an empty string as
// equal, so the comparison works for both.
QString textOf(const InfoPanelLabel* label) { return label ? label->text() : QString(); }

// split keeps empty parts, so a stray blank line in a tooltip shows up as an extra entry and fails
// the comparison.
QStringList lines(const QWidget& widget) { return widget.toolTip().split(QLatin1Char('\n')); }

// The expected tooltip begins with the name and ends with the duration; description, source,
// stacks, damage over time and modifiers come between, each left out when it has nothing to say.
TEST(BuffDebuffChip, FacesAndTooltipsFollowTheInstance) {
    struct Row {
        const char* what;
        // A function rather than a finished instance, so a row can adjust fields beyond those the
        // helper takes.
        std::function<BuffDebuffInstance()> make;
        bool isBuff;
        QString badge;    // empty: no badge
        QString duration; // empty: no label
        bool dot;
        QStringList tooltip;
    };
    // The short duration depends on the mode as well as the number: 3 turns give "3T", 2 battles
    // "2B", but a last battle gives "EOC" and the tooltip says "End of Cycle". An until-action
    // effect with 1 left reads "ACT". Permanent effects, and those without a remaining duration,
    // have no short label, though the tooltip still has its duration line.
    const std::vector<Row> rows = {
        {"a plain permanent buff",
         [] { return instance("Rally"); },
         true,
         "",
         "",
         false,
         {"Rally", "Duration: Permanent"}},
        {"a turn-based buff with description, source and stats",
         [] {
             auto b = instance("Haste", BuffDebuffCategory::spiritual, DurationMode::turnBased, 3);
             b.description = "Moves faster.";
             b.sourceName = "Wind Mage";
             // Covers the three signs at once: a positive value gets a plus, a negative one keeps
             // its minus, and the zero for vision is dropped, leaving "+2 Speed, -1 Move".
             b.statModifiers = {{"speed", 2}, {"move", -1}, {"vision", 0}};
             return b;
         },
         true,
         "",
         "3T",
         false,
         {"Haste", "Moves faster.", "Source: Wind Mage", "Stats: +2 Speed, -1 Move", "Duration: 3 (turns)"}},
        {"a battle-based buff with 1 remaining ends with the cycle",
         [] { return instance("Guard", BuffDebuffCategory::physical, DurationMode::battleBased, 1); },
         true,
         "",
         "EOC",
         false,
         {"Guard", "Duration: End of Cycle"}},
        {"a battle-based buff with 2 remaining",
         [] { return instance("Guard", BuffDebuffCategory::physical, DurationMode::battleBased, 2); },
         true,
         "",
         "2B",
         false,
         {"Guard", "Duration: 2 (battle phases)"}},
        {"an end-of-turn buff without remaining duration has no label",
         [] { return instance("Focus", BuffDebuffCategory::magical, DurationMode::endOfTurn); },
         true,
         "",
         "",
         false,
         {"Focus", "Duration: ? (end of turn)"}},
        {"an until-action buff without remaining duration",
         [] { return instance("Ready", BuffDebuffCategory::magical, DurationMode::untilAction); },
         true,
         "",
         "",
         false,
         {"Ready", "Duration: ? (until action)"}},
        {"an end-of-turn and an until-action buff with a count",
         [] { return instance("Ready", BuffDebuffCategory::magical, DurationMode::untilAction, 1); },
         true,
         "",
         "ACT",
         false,
         {"Ready", "Duration: 1 (until action)"}},
        {"a stacking buff",
         [] { return instance("Fury", BuffDebuffCategory::curse, DurationMode::stacking, 2); },
         true,
         "",
         "2T",
         false,
         {"Fury", "Duration: 2 (stacking)"}},
        {"a poison debuff with 3 stacks deals 6 a turn",
         [] {
             auto d = instance("Venom", BuffDebuffCategory::poison, DurationMode::turnBased, 2);
             // The helper made a buff, so the type is corrected to agree with the row's isBuff of
             // false.
             d.type = BuffDebuffType::debuff;
             d.stacks = 3;
             d.maxStacks = 5;
             // Damage is per stack, so 2 with the 3 stacks above is shown as "DOT: 6/turn". A
             // value here also makes the dot mark appear.
             d.dotDamage = 2;
             d.manifestDefModifiers = {{"poison", -1}};
             return d;
         },
         false,
         "x3",
         "2T",
         true,
         {"Venom", "Stacks: 3/5", "DOT: 6/turn", "DEF Mods: -1 poison", "Duration: 2 (turns)"}},
        {"zero modifiers leave their lines out and stacks without a maximum show alone",
         [] {
             auto b = instance("Still");
             // No maximum is set, so the tooltip reads "Stacks: 2" without a slash, while the
             // badge is still "x2".
             b.stacks = 2;
             // Maps that hold nothing but zeros must behave like empty ones: no "Stats" or "ATK
             // Mods" line, not even a bare heading.
             b.statModifiers = {{"atk", 0}};
             b.manifestAtkModifiers = {{"fire", 0}};
             // An empty description counts as none and must not add a blank tooltip line.
             b.description = "";
             return b;
         },
         true,
         "x2",
         "",
         false,
         {"Still", "Stacks: 2", "Duration: Permanent"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const BuffDebuffInstance effect = row.make();
        // No parent is given, so the chip belongs to this scope and is destroyed at the end of
        // each round.
        BuffDebuffChip chip(effect, row.isBuff, nullptr);
        EXPECT_EQ(textOf(chip.nameLabel()), QString::fromStdString(effect.name));
        EXPECT_EQ(textOf(chip.badgeLabel()), row.badge);
        // Rows hold the bare text, such as "3T"; the chip puts it in brackets, and without a
        // duration there must be no empty pair of brackets.
        EXPECT_EQ(textOf(chip.durationText()), row.duration.isEmpty() ? QString() : "(" + row.duration + ")");
        EXPECT_EQ(chip.dotMark() != nullptr, row.dot);
        // The expected icon and colour come from the shared lookups, so these two checks prove
        // that the chip uses them for its category, not which icon a category has.
        EXPECT_EQ(chip.categoryMark()->name(), BuffDebuffChip::categoryIcon(effect.category));
        EXPECT_EQ(chip.categoryMark()->color(), getCategoryColor(effect.category));
        EXPECT_EQ(lines(chip), row.tooltip);
    }
}

// Follows a buff that is not stored but derived from the unit's passive. With 3 gold per stack, 12
// gold gives 12 / 3 = 4 stacks, shown as "x4" and "Stacks: 4/5". With 3 gold there is one stack,
// and both the badge and the stacks line disappear. The ATK line stays "+1 fire" in both rows
// because it is the amount per stack, not the total.
TEST(BuffDebuffChip, TheHoardersGreedBuffShowsItsStacksAgainstTheMaximum) {
    CardEffect passive;
    passive.trigger = "passive";
    passive.effect = "gold_scaling_atk";
    passive.value_map = nlohmann::ordered_json{{"manifest", "fire"}, {"gold_per_atk", 3}, {"max_atk_bonus", 5}};
    // A copy of the plain card, so that the new name and effects do not change the card the helper
    // returned.
    auto card = std::make_shared<CardModel>(*test::plainCard("hoarder"));
    card->name = "Goblin Hoarder";
    card->effects = {passive};
    struct Row {
        int64_t gold;
        QString badge;
        QStringList tooltip;
    };
    const std::vector<Row> rows = {
        {12,
         "x4",
         {"Hoarder's Greed", "+1 fire ATK per stack (1 stack per 3 Gold).", "Source: Goblin Hoarder", "Stacks: 4/5",
          "ATK Mods: +1 fire", "Duration: Permanent"}},
        {3,
         "",
         {"Hoarder's Greed", "+1 fire ATK per stack (1 stack per 3 Gold).", "Source: Goblin Hoarder",
          "ATK Mods: +1 fire", "Duration: Permanent"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.gold);
        UnitOnBoard unit(card, "u1", Player::player1, Position(0, 0));
        // Has to come before the buffs are derived, since the stacks are to reflect this row's
        // gold.
        unit.refreshGoldScalingBonuses(row.gold);
        const auto derived = synthesizeDerivedBuffs(unit);
        // Stops the test when nothing was derived, because front() on an empty vector would be
        // undefined.
        ASSERT_EQ(derived.size(), 1u);
        BuffDebuffChip chip(derived.front(), true, nullptr);
        EXPECT_EQ(textOf(chip.badgeLabel()), row.badge);
        EXPECT_EQ(chip.categoryMark()->name(), "fitness_center");
        EXPECT_EQ(lines(chip), row.tooltip);
    }
}

// The label is chosen in three steps: non-zero modifiers first, then an amount taken from the
// description, then the name. Each row changes one base effect called "Ward", so "Ward" in the
// result means that both earlier steps found nothing.
TEST(AuraBuffChip, TheLabelNamesTheModifiersElseTheDescribedAmountElseTheName) {
    struct Row {
        const char* what;
        std::function<void(BuffDebuffInstance&)> change;
        QString label;
    };
    // "+2 HP per turn from Cleric" is shortened to "+2 HP/turn", dropping the source. The same
    // words after "Gain" do not count, because the text has to begin with the plus, and "Less
    // damage taken" has no amount to show. Both fall back to the name.
    const std::vector<Row> rows = {
        {"modifiers: ATK, then DEF, then stats, zeros left out",
         [](BuffDebuffInstance& b) {
             // Speed and move are stats, so they come last although they are set first here; the
             // zero for move is dropped.
             b.statModifiers = {{"speed", 1}, {"move", 0}};
             b.manifestDefModifiers = {{"slash", -1}};
             b.manifestAtkModifiers = {{"fire", 2}};
         },
         "+2 Fire ATK, -1 Slash DEF, +1 Speed"},
        {"a healing aura's description", [](BuffDebuffInstance& b) { b.description = "+2 HP per turn from Cleric"; },
         "+2 HP/turn"},
        {"a protection aura's description",
         [](BuffDebuffInstance& b) { b.description = "-1 damage taken from Paladin"; }, "-1 DMG taken"},
        {"a heal text that does not begin with +", [](BuffDebuffInstance& b) { b.description = "Gain +2 HP per turn"; },
         "Ward"},
        {"a damage text without an amount", [](BuffDebuffInstance& b) { b.description = "Less damage taken"; }, "Ward"},
        {"no description", [](BuffDebuffInstance&) {}, "Ward"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        BuffDebuffInstance effect = instance("Ward");
        row.change(effect);
        EXPECT_EQ(AuraBuffChip::labelFor(effect), row.label);
    }
    BuffDebuffInstance sourced = instance("Healing Aura");
    sourced.sourceName = "Cleric";
    // The effect's own type is buff, yet the arrow is expected to point down: the flag passed here
    // decides the direction.
    AuraBuffChip chip(sourced, false, nullptr);
    EXPECT_EQ(chip.toolTip(), "Healing Aura\nFrom: Cleric");
    EXPECT_EQ(chip.arrow()->name(), "arrow_downward");
    // Without a source the line break after the name remains, so the tooltip ends in an empty
    // second line.
    EXPECT_EQ(AuraBuffChip::tooltipFor(instance("Plain")), "Plain\n");
}

// Value and duration on the face, and the tooltip lines, are checked for the three shield types.
// The duration appears on the face alone; no row expects it in the tooltip.
TEST(ShieldChip, FacesAndTooltipsFollowTheShield) {
    struct Row {
        const char* what;
        ShieldInstance shield;
        QString value;
        QString duration;
        bool filter;
        QStringList tooltip;
    };
    ShieldInstance timed = createTimedShield(5, 0, 2, ShieldOptions{"Barrier"});
    // Lowered below the full 5 so that current and maximum differ and "3/5" shows which one comes
    // first.
    timed.currentValue = 3;
    ShieldInstance permanent = createPermanentShield(4, 0, ShieldOptions{"Bulwark"});
    // Set on purpose although the shield is permanent: the missing label must follow from the
    // type, not from an empty field.
    permanent.remainingDuration = 3;
    ShieldOptions warded{"Ward"};
    // The tooltip keeps this order, "Slash, Fire", which is not alphabetical.
    warded.manifestFilter = std::vector<std::string>{"slash", "fire"};
    const ShieldInstance filtered = createDecayingShield(6, 0, warded);
    ShieldOptions openFilter;
    // A filter that is present but empty, as opposed to no filter at all. It is expected to show
    // neither the mark nor a "Blocks" line.
    openFilter.manifestFilter = std::vector<std::string>{};
    const ShieldInstance unnamed = createPermanentShield(2, 0, openFilter);
    // Each row copies its shield, so the changes above have to be finished before this table is
    // built.
    const std::vector<Row> rows = {
        {"a timed shield with 2 remaining",
         timed,
         "3/5",
         "(2T)",
         false,
         {"Shield: 3/5", "Type: Timed", "Source: Barrier"}},
        {"a permanent shield never shows a duration",
         permanent,
         "4/4",
         "",
         false,
         {"Shield: 4/4", "Type: Permanent", "Source: Bulwark"}},
        {"a shield limited to slash and fire",
         filtered,
         "6/6",
         "",
         true,
         {"Shield: 6/6", "Type: Decaying", "Blocks: Slash, Fire", "Source: Ward"}},
        {"an empty filter and no name", unnamed, "2/2", "", false, {"Shield: 2/2", "Type: Permanent"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ShieldChip chip(row.shield, nullptr);
        EXPECT_EQ(chip.valueLabel()->text(), row.value);
        EXPECT_EQ(textOf(chip.durationText()), row.duration);
        EXPECT_EQ(chip.filterMark() != nullptr, row.filter);
        // Compares against the same lookup the chip is meant to use; the fixed names after the
        // loop pin down the lookup itself.
        EXPECT_EQ(chip.typeMark()->name(), ShieldChip::typeIcon(row.shield.type));
        EXPECT_EQ(lines(chip), row.tooltip);
    }
    EXPECT_EQ(ShieldChip::typeIcon(ShieldType::timed), "timer");
    EXPECT_EQ(ShieldChip::typeIcon(ShieldType::decaying), "trending_down");
    EXPECT_EQ(ShieldChip::typeIcon(ShieldType::permanent), "all_inclusive");
}

// The chips' labels in order, whatever their kind.
QStringList chipLabels(const std::vector<QWidget*>& chips) {
    QStringList result;
    for (QWidget* chip : chips) {
        // qobject_cast gives null for a different class, so the chain tries one kind after
        // another. A chip of some other kind adds nothing, which makes the list shorter than
        // expected and fails the caller's comparison.
        if (auto* plain = qobject_cast<AuraChip*>(chip)) {
            result << plain->label()->text();
        } else if (auto* aura = qobject_cast<AuraBuffChip*>(chip)) {
            result << aura->label()->text();
        } else if (auto* effect = qobject_cast<BuffDebuffChip*>(chip)) {
            result << effect->nameLabel()->text();
        } else if (auto* shield = qobject_cast<ShieldChip*>(chip)) {
            result << shield->valueLabel()->text();
        }
    }
    return result;
}

// A unit's aura bonus can reach the section twice, as a number in its aura layer and as a buff
// that explains it. The rows check that it is shown once: heal 2 together with the healing buff
// gives one "+2 HP/turn", and heal 2 without the buff gives the same text from a plain chip. An
// ordinary buff is not listed here.
TEST(AuraEffectsSection, PlainChipsStandOnlyForBonusesNoAuraBuffShows) {
    struct Row {
        const char* what;
        int64_t heal;
        int64_t reduction;
        std::vector<BuffDebuffInstance> buffs;
        std::vector<BuffDebuffInstance> debuffs;
        QStringList chips;
    };
    BuffDebuffInstance healing = instance("Healing Aura");
    // The "aura:" at the start of the source id marks this as an aura's effect; "Rally" below has
    // an id without it and is left out of the expected chips.
    healing.sourceCardId = "aura:cleric_1";
    healing.description = "+2 HP per turn from Cleric";
    BuffDebuffInstance dread = instance("Dread");
    dread.sourceCardId = "aura:lich_1";
    dread.statModifiers = {{"atk", -1}};
    BuffDebuffInstance ordinary = instance("Rally");
    ordinary.sourceCardId = "card_rally";
    // In the last row the heal bonus is 0 but the healing buff is still listed, so its chip
    // depends on the buff and not on the number. The reduction of 1 has no buff to explain it and
    // gets the plain chip in front.
    const std::vector<Row> rows = {
        {"nothing takes no room", 0, 0, {ordinary}, {}, {}},
        {"a heal bonus with its aura buff gives one chip from the buff", 2, 0, {healing}, {}, {"+2 HP/turn"}},
        {"a heal bonus without the buff gives the plain chip", 2, 0, {}, {}, {"+2 HP/turn"}},
        {"plain chips first, then aura buffs, then aura debuffs",
         0,
         1,
         {healing, ordinary},
         {dread},
         {"-1 DMG taken", "+2 HP/turn", "-1 Atk"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        UnitOnBoard unit(test::plainCard(), "u1", Player::player1, Position(0, 0));
        // Written straight into the aura layer, with no neighbouring unit needed to produce the
        // bonus. This and the lists below must be set before the section is built from the unit.
        unit.layer(StatLayerId::aura).healPerTurn = row.heal;
        unit.layer(StatLayerId::aura).damageReduction = row.reduction;
        unit.buffs = row.buffs;
        unit.debuffs = row.debuffs;
        test::PanelStage stage(1.0, 250, [&](QWidget* parent) { return new AuraEffectsSection(unit, parent); });
        auto* section = static_cast<AuraEffectsSection*>(stage.section);
        EXPECT_EQ(chipLabels(section->chips()), row.chips);
        if (row.chips.isEmpty()) {
            // An empty section still exists as a widget; a maximum height of 0 is what keeps it
            // from taking room in the panel.
            EXPECT_EQ(section->maximumHeight(), 0);
        } else {
            EXPECT_EQ(section->titleLabel()->text(), "AURA EFFECTS");
            // Counts the chips shown, so the ordinary buff in the last row does not add to it:
            // three chips, count 3.
            EXPECT_EQ(section->countLabel()->text(), QString::number(row.chips.size()));
        }
    }
}

// One table covers the three list sections, filled and empty. The factories return the common base
// class, so the loop has to find out the real type before it can reach the chips and labels.
TEST(EffectSections, EachListsItsChipsUnderItsTitleAndCountAndAnEmptyListTakesNoRoom) {
    BuffDebuffInstance venom = instance("Venom", BuffDebuffCategory::poison);
    venom.type = BuffDebuffType::debuff;
    const ShieldInstance shield = createPermanentShield(3, 0);
    struct Row {
        const char* what;
        std::function<InfoPanelSection*(QWidget*)> make;
        QString title;
        QStringList chips;
    };
    // The lambdas that capture refer to venom and shield above, which live until the end of the
    // test and so outlast every call.
    const std::vector<Row> rows = {
        {"buffs",
         [](QWidget* p) {
             return new BuffsSection({instance("Rally"), instance("Haste")}, p);
         },
         "BUFFS",
         {"Rally", "Haste"}},
        {"debuffs", [&](QWidget* p) { return new DebuffsSection({venom}, p); }, "DEBUFFS", {"Venom"}},
        {"shields", [&](QWidget* p) { return new ShieldsSection({shield}, p); }, "SHIELDS", {"3/3"}},
        {"no buffs", [](QWidget* p) { return new BuffsSection({}, p); }, "", {}},
        {"no debuffs", [](QWidget* p) { return new DebuffsSection({}, p); }, "", {}},
        {"no shields", [](QWidget* p) { return new ShieldsSection({}, p); }, "", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        test::PanelStage stage(1.0, 250, row.make);
        // These stay empty and null if no cast below succeeds, so a filled row would then fail on
        // its chips.
        std::vector<QWidget*> chips;
        InfoPanelLabel* title = nullptr;
        InfoPanelLabel* count = nullptr;
        // The accessors are read from each concrete class in turn, since the stage's pointer does
        // not offer them.
        if (auto* buffs = qobject_cast<BuffsSection*>(stage.section)) {
            chips = buffs->chips();
            title = buffs->titleLabel();
            count = buffs->countLabel();
        } else if (auto* debuffs = qobject_cast<DebuffsSection*>(stage.section)) {
            chips = debuffs->chips();
            title = debuffs->titleLabel();
            count = debuffs->countLabel();
        } else if (auto* shields = qobject_cast<ShieldsSection*>(stage.section)) {
            chips = shields->chips();
            title = shields->titleLabel();
            count = shields->countLabel();
        }
        EXPECT_EQ(chipLabels(chips), row.chips);
        if (row.chips.isEmpty()) {
            EXPECT_EQ(stage.section->maximumHeight(), 0);
            // An empty section is expected to have no title label at all, not one with empty text.
            EXPECT_EQ(title, nullptr);
        } else {
            // Ends the test before the title is read through a null pointer.
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->text(), row.title);
            EXPECT_EQ(count->text(), QString::number(row.chips.size()));
        }
    }
}

} // namespace
} // namespace zd
