/*
 * Checks what the stat widgets of the info panel decide to show: texts, colours, arrows, and
 * whether they appear at all. It reads the widgets' accessors and compares no pixels. Most tests
 * walk a table of cases, build the unit or stats for each, stage one widget and compare what it
 * reports with the expected entries. The common thread is the comparison of a current value with
 * the card's base, which picks the raised, lowered or unmarked look. Cards are changed before the
 * unit is made from them, and the unit before the widget is built.
 */
#include "game/core/models/buff_debuff_instance.h"
#include "info_panel_test_support.h"
#include "screens/debug/widgets/info_panel/attack_types_display.h"
#include "screens/debug/widgets/info_panel/core_stats_row.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/night_vision_indicator.h"
#include "screens/debug/widgets/info_panel/stat_modification.h"
#include "screens/debug/widgets/info_panel/status_effects_display.h"
#include "screens/debug/widgets/info_panel/terrain_indicators.h"
#include "screens/debug/widgets/info_panel/unit_manifest_stats.h"
#include "screens/debug/widgets/info_panel/unit_subtypes_display.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// The colours expected for a raised and a lowered value; both also appear as badge colours in the
// core stats cases.
constexpr QRgb kGreen = 0xFF81C784;
constexpr QRgb kRed = 0xFFE57373;
// A badge colour unlike the two above, so a result that falls back to the badge's own colour
// cannot be mistaken for a mark.
constexpr QRgb kBadge = 0xFF123456;

// A section built alone under a holder at the scale 1.0.
template <typename Section> struct Staged {
    // PanelStage calls the lambda while it is being constructed, which fills section. The
    // assignment is in the constructor body on purpose: section is declared after stage, so with
    // stage in an initialiser list the default null would be written over the pointer afterwards.
    template <typename Make> explicit Staged(Make make, int width = 250) {
        stage = std::make_unique<test::PanelStage>(1.0, width, [&](QWidget* parent) {
            section = make(parent);
            return section;
        });
    }
    // Gives direct access to the widget's accessors. The pointer is usable for as long as this
    // object, and with it the stage, exists.
    Section* operator->() const { return section; }
    std::unique_ptr<test::PanelStage> stage;
    Section* section = nullptr;
};

// Three outcomes come from two optional numbers and a flag. The flag wins over the numbers, and a
// missing number on either side gives no mark, since there is nothing to compare. A base of 0 is a
// real value, however: -1 against 0 counts as lowered.
TEST(StatModification, TheStandingFollowsTheTwoValuesUnlessTheComparisonIsSkipped) {
    struct Row {
        const char* name;
        std::optional<int64_t> current;
        std::optional<int64_t> base;
        bool skipped;
        StatModification standing;
        QRgb colour;
        std::optional<std::string_view> arrow;
    };
    const std::vector<Row> rows{
        {"above the base", 4, 3, false, StatModification::buffed, kGreen, "arrow_upward"},
        {"below the base", 1, 3, false, StatModification::debuffed, kRed, "arrow_downward"},
        {"equal", 3, 3, false, StatModification::none, kBadge, std::nullopt},
        {"no current value", std::nullopt, 3, false, StatModification::none, kBadge, std::nullopt},
        {"no base value", 4, std::nullopt, false, StatModification::none, kBadge, std::nullopt},
        {"skipped though above", 9, 3, true, StatModification::none, kBadge, std::nullopt},
        {"skipped though below", 0, 3, true, StatModification::none, kBadge, std::nullopt},
        {"negative below zero", -1, 0, false, StatModification::debuffed, kRed, "arrow_downward"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The standing is worked out once and then fed to both the colour and the arrow lookup, so
        // the two cannot disagree about a value.
        const StatModification standing = statModification(row.current, row.base, row.skipped);
        EXPECT_EQ(standing, row.standing);
        // The second argument is the colour to fall back on when the standing is none; the raised
        // and lowered cases ignore it.
        EXPECT_EQ(statModificationColor(standing, QColor::fromRgba(kBadge)).rgba(), row.colour);
        EXPECT_EQ(statModificationArrow(standing), row.arrow);
    }
}

// A unit card that sets speed 2, move 3 and no vision range.
std::shared_ptr<CardModel> statsCard() {
    // The expected tables below rely on these numbers: SPD 2 and MOV 3 are the unmarked values,
    // and a case that changes the unit is measured against them.
    auto card = test::movingUnitCard("stat_unit");
    card->stats->speed = 2;
    card->stats->move = 3;
    return card;
}

// Builds the strings that the row displays, from the effective values with items, buffs and
// statuses applied. The row gets them ready-made, so they have to be taken after the unit has been
// changed.
CoreStatsTexts textsOf(const UnitOnBoard& unit) {
    return {QStringLiteral("%1/%2").arg(unit.currentHp).arg(unit.maxHp()),
            QString::number(unit.effectiveSpeedWithItems()), QString::number(unit.effectiveMoveWithItems()),
            QString::number(unit.effectiveVisionWithItems())};
}

// A plain snapshot of one badge. The defaulted comparison covers all four fields, so a whole row
// of badges can be compared in one expectation, order included.
struct BadgeSeen {
    std::string label;
    std::string text;
    QRgb colour;
    std::optional<std::string> arrow;
    bool operator==(const BadgeSeen&) const = default;
};

// Turns the badges into snapshots and checks on the way what should hold for each one: arrow and
// value share the badge's colour, the value is bold and the name label shows the badge's label. It
// uses EXPECT because ASSERT needs a function that returns void.
std::vector<BadgeSeen> badgesOf(const CoreStatsRow& row) {
    std::vector<BadgeSeen> seen;
    for (const StatBadgeWithModifier* badge : row.badges()) {
        std::optional<std::string> arrow;
        // No arrow is a valid state and becomes an empty optional, which the tables write as {}.
        if (badge->arrow()) {
            arrow = badge->arrow()->name();
            EXPECT_EQ(badge->arrow()->color(), badge->color());
        }
        EXPECT_EQ(badge->valueLabel()->color(), badge->color());
        EXPECT_TRUE(badge->valueLabel()->font().bold());
        EXPECT_EQ(badge->nameLabel()->text(), badge->label());
        seen.push_back(
            {badge->label().toStdString(), badge->valueLabel()->text().toStdString(), badge->color().rgba(), arrow});
    }
    return seen;
}

// SPD, MOV and VIS take green or red when they differ from the card, while HP and MANA keep their
// own colour whatever their value. In the first case VIS 5 stays unmarked because the card names
// no range, so there is no base to compare with.
TEST(CoreStatsRow, UnitValuesAreMarkedAgainstTheCardButHitPointsAndManaNeverAre) {
    constexpr QRgb hp = 0xFFF44336, spd = 0xFF4CAF50, mov = 0xFF9C27B0, vis = 0xFF00BCD4, mana = 0xFF4FC3F7;
    struct Row {
        const char* name;
        std::function<void(CardModel&)> card;
        std::function<void(UnitOnBoard&)> unit;
        bool withUnit;
        std::vector<BadgeSeen> expected;
    };
    const std::vector<Row> rows{
        {"unchanged: vision 5 against a card without a range",
         [](CardModel&) {},
         [](UnitOnBoard&) {},
         true,
         {{"HP", "10/10", hp, {}}, {"SPD", "2", spd, {}}, {"MOV", "3", mov, {}}, {"VIS", "5", vis, {}}}},
        {"a speed buff raises SPD",
         [](CardModel&) {},
         [](UnitOnBoard& u) {
             auto haste = BuffDebuffInstance("haste", BuffDebuffType::buff, BuffDebuffCategory::magical, "Haste",
                                             DurationMode::permanent, 1, 0);
             // Speed 2 + 1 = 3 against the card's 2, so SPD turns green with an upward arrow and
             // the other badges stay as they were.
             haste.statModifiers.insert_or_assign("speed", 1);
             u.addBuff(haste);
         },
         true,
         {{"HP", "10/10", hp, {}}, {"SPD", "3", kGreen, "arrow_upward"}, {"MOV", "3", mov, {}}, {"VIS", "5", vis, {}}}},
        {"waterlogged caps MOV at 1",
         [](CardModel&) {},
         [](UnitOnBoard& u) { u.statusEffects.push_back("waterlogged"); },
         true,
         {{"HP", "10/10", hp, {}}, {"SPD", "2", spd, {}}, {"MOV", "1", kRed, "arrow_downward"}, {"VIS", "5", vis, {}}}},
        {"HP above the card's carries no arrow",
         [](CardModel&) {},
         [](UnitOnBoard& u) { u.currentHp = 14; },
         true,
         {{"HP", "14/10", hp, {}}, {"SPD", "2", spd, {}}, {"MOV", "3", mov, {}}, {"VIS", "5", vis, {}}}},
        {"a card with vision 3 marks vision 5 as raised",
         [](CardModel& c) { c.stats->visionRange = 3; },
         [](UnitOnBoard& u) { u.visionRange = 5; },
         true,
         {{"HP", "10/10", hp, {}}, {"SPD", "2", spd, {}}, {"MOV", "3", mov, {}}, {"VIS", "5", kGreen, "arrow_upward"}}},
        {"mana above the card's maximum, the capacity raised by equipment: unmarked",
         [](CardModel& c) { c.stats->maximumMana = 3; },
         [](UnitOnBoard& u) {
             // Current mana 4 is above the card's maximum of 3, and equipment raises the capacity
             // to 3 + 2 = 5, so the badge reads 4/5. Both numbers exceed the card's, yet the badge
             // keeps its own colour.
             u.currentMana = 4;
             u.layer(StatLayerId::equipment).mana = 2;
         },
         true,
         {{"HP", "10/10", hp, {}},
          {"SPD", "2", spd, {}},
          {"MOV", "3", mov, {}},
          {"VIS", "5", vis, {}},
          {"MANA", "4/5", mana, {}}}},
        {"mana capacity 3 with 1 mana reads 1/3",
         [](CardModel& c) { c.stats->maximumMana = 3; },
         [](UnitOnBoard& u) { u.currentMana = 1; },
         true,
         {{"HP", "10/10", hp, {}},
          {"SPD", "2", spd, {}},
          {"MOV", "3", mov, {}},
          {"VIS", "5", vis, {}},
          {"MANA", "1/3", mana, {}}}},
        {"card mode: no arrows and no MANA",
         [](CardModel& c) { c.stats->maximumMana = 3; },
         [](UnitOnBoard& u) { u.statusEffects.push_back("waterlogged"); },
         false,
         {{"HP", "10/10", hp, {}}, {"SPD", "2", spd, {}}, {"MOV", "1", mov, {}}, {"VIS", "5", vis, {}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto card = statsCard();
        // The order matters: the card is adjusted first, so that the unit is made from a card that
        // already has its mana or vision range. Only then is the unit itself changed.
        row.card(*card);
        UnitOnBoard unit = test::panelUnit(card);
        row.unit(unit);
        // Taken from the unit even in card mode. That case can thus show MOV 1 from the
        // waterlogged status, against the card's 3, and still expect no arrow.
        const CoreStatsTexts texts = textsOf(unit);
        // A null unit selects card mode. The strings are still shown, but the comparison is
        // skipped and the MANA badge is left out even though the card has a maximum of 3.
        Staged<CoreStatsRow> staged(
            [&](QWidget* p) { return new CoreStatsRow(texts, *card->stats, row.withUnit ? &unit : nullptr, p); });
        EXPECT_EQ(badgesOf(*staged.section), row.expected);
    }
}

TEST(CoreStatsRow, BadgesShareTheRowEquallyAndAUnitWithoutManaCapacityHasNoManaBadge) {
    auto card = statsCard();
    UnitOnBoard unit = test::panelUnit(card);
    unit.currentMana = 2; // mana without capacity is not shown
    Staged<CoreStatsRow> staged([&](QWidget* p) { return new CoreStatsRow(textsOf(unit), *card->stats, &unit, p); });
    // The count is asserted before the widths are compared, as it stops the test when a badge is
    // missing or an extra one appears.
    ASSERT_EQ(staged->badges().size(), 4u);
    EXPECT_EQ(staged->badge("MANA"), nullptr);
    for (const StatBadgeWithModifier* badge : staged->badges()) {
        // One pixel of difference is allowed because the width need not divide evenly: 250 over 4
        // badges would be 62.5 each, which comes out as 62 or 63.
        EXPECT_NEAR(badge->width(), staged->badges().front()->width(), 1) << badge->label().toStdString();
    }
}

// Keeps the tables short. The order of the pairs matters: a case below expects void before slash,
// as written and not sorted by name.
ManifestValues vals(std::initializer_list<std::pair<std::string, int64_t>> entries) { return ManifestValues(entries); }

// Unlike the core stats, a manifest with no base counts as raised, whether its key is missing or
// the whole base map is. A current value of 0 or less drops out altogether: slash at 0 against a
// base of 4 is not shown as lowered.
TEST(ManifestRowWithModifiers, EntriesAbove0AreComparedWithTheBaseMap) {
    using S = StatModification;
    struct Row {
        const char* name;
        ManifestValues current;
        std::optional<ManifestValues> base;
        std::vector<ManifestRowEntry> expected;
    };
    const std::vector<Row> rows{
        {"at the base: no arrow", vals({{"fire", 3}}), vals({{"fire", 3}}), {{"fire", 3, S::none}}},
        {"only a bonus gives it: raised",
         vals({{"fire", 3}, {"shock", 2}}),
         vals({{"fire", 3}}),
         {{"fire", 3, S::none}, {"shock", 2, S::buffed}}},
        {"lowered by a debuff", vals({{"slash", 1}}), vals({{"slash", 4}}), {{"slash", 1, S::debuffed}}},
        {"brought to 0 or below: left out",
         vals({{"slash", 0}, {"stab", -2}, {"fire", 5}}),
         vals({{"slash", 4}, {"stab", 1}, {"fire", 5}}),
         {{"fire", 5, S::none}}},
        {"without a base map every value is raised",
         vals({{"crush", 2}, {"void", 1}}),
         std::nullopt,
         {{"crush", 2, S::buffed}, {"void", 1, S::buffed}}},
        {"map order kept",
         vals({{"void", 1}, {"slash", 2}}),
         vals({}),
         {{"void", 1, S::buffed}, {"slash", 2, S::buffed}}},
        {"nothing above 0", vals({{"fire", 0}}), vals({{"fire", 2}}), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same expectation is tried on the free function first and then on the widget, which
        // tells a wrong comparison apart from a wrong display.
        EXPECT_EQ(manifestRowEntries(row.current, row.base), row.expected);
        Staged<ManifestRowWithModifiers> staged([&](QWidget* p) {
            return new ManifestRowWithModifiers("ATK", row.current, QColor(0xFFFF9800), row.base, p);
        });
        // Asserted because the loop below uses the expected index on the labels and arrows. A
        // mismatch ends the whole test, including the cases still to come.
        ASSERT_EQ(staged->entryLabels().size(), row.expected.size());
        EXPECT_EQ(staged->showsNothing(), row.expected.empty());
        for (std::size_t i = 0; i < row.expected.size(); ++i) {
            const ManifestRowEntry& entry = row.expected[i];
            EXPECT_EQ(staged->entryLabels()[i]->text(), manifestEntryText(entry.key, entry.value));
            const auto arrow = statModificationArrow(entry.standing);
            // The list of arrows has one place for each entry, null where the entry is unmarked,
            // so one index serves both the labels and the arrows.
            EXPECT_EQ(staged->entryArrows()[i] != nullptr, arrow.has_value());
            if (arrow) {
                EXPECT_EQ(staged->entryArrows()[i]->name(), *arrow);
            }
            // An unmarked entry takes the row's own colour at 90 % opacity; a marked one takes the
            // full green or red. Black is a mere placeholder here, since the fallback is not used
            // for a marked standing.
            const QColor expected = entry.standing == S::none ? test::at(0xFFFF9800, 0.9)
                                                              : statModificationColor(entry.standing, Qt::black);
            EXPECT_EQ(staged->entryLabels()[i]->color(), expected);
        }
    }
    EXPECT_EQ(manifestEntryText("fire", 3), "Fire: 3");
}

TEST(UnitManifestStats, RowsFollowTheUnitsMapsAndTheCardsBase) {
    auto card = statsCard();
    card->stats->fireAtk = 3;
    card->stats->slashDef = 2;
    UnitOnBoard unit = test::panelUnit(card);
    // The three changes reach the rows in different ways. Shock 2 has no base on the card and is
    // raised, slash defence 2 - 2 = 0 disappears, and healing 2 has no base either. Fire stays at
    // the card's 3 and is unmarked.
    unit.layer(StatLayerId::item).manifestAtk.insert_or_assign("shock", 2);
    unit.layer(StatLayerId::buff).manifestDef.insert_or_assign("slash", -2);
    unit.effectiveness.insert_or_assign("healing", 2);

    Staged<UnitManifestStats> staged([&](QWidget* p) { return new UnitManifestStats(unit, card->stats, p); });
    // A row with nothing to show keeps its place in the list, so the indexes 0, 1 and 2 remain
    // ATK, DEF and EFF even though DEF is empty here.
    ASSERT_EQ(staged->rows().size(), 3u);
    EXPECT_EQ(staged->rows()[0]->label(), "ATK");
    EXPECT_EQ(staged->rows()[0]->entries(), (std::vector<ManifestRowEntry>{{"fire", 3, StatModification::none},
                                                                           {"shock", 2, StatModification::buffed}}));
    EXPECT_EQ(staged->rows()[1]->label(), "DEF");
    EXPECT_TRUE(staged->rows()[1]->showsNothing()) << "a DEF brought to 0 is left out";
    EXPECT_EQ(staged->rows()[2]->label(), "EFF");
    EXPECT_EQ(staged->rows()[2]->entries(), (std::vector<ManifestRowEntry>{{"healing", 2, StatModification::buffed}}));

    // The same unit without a base: fire 3, unmarked a moment ago, now counts as raised.
    Staged<UnitManifestStats> noStats([&](QWidget* p) { return new UnitManifestStats(unit, std::nullopt, p); });
    EXPECT_EQ(noStats->rows()[0]->entries()[0].standing, StatModification::buffed)
        << "without card stats every positive value counts as raised";

    UnitOnBoard bare = test::panelUnit(test::plainCard());
    Staged<UnitManifestStats> empty([&](QWidget* p) { return new UnitManifestStats(bare, bare.card->stats, p); });
    // Showing nothing is not enough for a stacked layout, so the maximum height is checked too: it
    // has to be 0 for the neighbours to close up.
    EXPECT_TRUE(empty->showsNothing());
    EXPECT_EQ(empty->maximumHeight(), 0) << "takes no room";
}

// An entry joins a type from the given list with its attack, its range and the retaliation flag.
// Types with attack 0 are still listed here, unlike in the manifest rows, because the list decides
// what is shown.
TEST(AttackTypesDisplay, EntriesReadAttackAndRangeAndOnlyTheRetaliationTypeCarriesTheShield) {
    auto card = statsCard();
    card->stats->fireAtk = 3;
    card->stats->slashAtk = 2;
    card->stats->basicAttackManifests = {"fire", "slash"};
    card->stats->retaliateManifest = "slash";
    ManifestAttackConfig fire;
    // Only fire gets attack settings. Slash has none and so shows the default range of 1.
    fire.range = 2;
    card->stats->manifestAttackConfigs = OrderedStringMap<ManifestAttackConfig>{{"fire", fire}};
    UnitOnBoard unit = test::panelUnit(card);
    // Separates the two sources of attack values: with the unit, fire reads 3 + 1 = 4, while the
    // case built from card stats alone still reads 3.
    unit.layer(StatLayerId::buff).manifestAtk.insert_or_assign("fire", 1);

    struct Row {
        const char* name;
        std::vector<std::string> list;
        const UnitOnBoard* unit;
        std::optional<CardStats> stats;
        std::vector<AttackTypeEntry> expected;
        std::vector<std::string> texts;
    };
    const std::vector<Row> rows{
        {"a unit: its current attack, its card's ranges",
         {"fire", "slash"},
         &unit,
         std::nullopt,
         {{"fire", 4, 2, false}, {"slash", 2, 1, true}},
         {"Fire (4\u2694 Range 2)", "Slash (2\u2694 Range 1 )"}},
        {"card stats only",
         {"fire", "slash"},
         nullptr,
         card->stats,
         {{"fire", 3, 2, false}, {"slash", 2, 1, true}},
         {"Fire (3\u2694 Range 2)", "Slash (2\u2694 Range 1 )"}},
        {"a type without attack settings has range 1 and attack 0",
         {"void"},
         nullptr,
         card->stats,
         {{"void", 0, 1, false}},
         {"Void (0\u2694 Range 1)"}},
        {"no stats at all: range 1",
         {"fire"},
         nullptr,
         std::nullopt,
         {{"fire", 0, 1, false}},
         {"Fire (0\u2694 Range 1)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Staged<AttackTypesDisplay> staged(
            [&](QWidget* p) { return new AttackTypesDisplay(row.list, row.unit, row.stats, p); });
        EXPECT_EQ(staged->entries(), row.expected);
        std::vector<std::string> texts;
        for (const AttackTypeEntry& entry : staged->entries()) {
            // The full text of an entry. For the retaliating type it has a blank before the
            // closing bracket, at the place where the widget puts the shield.
            texts.push_back(AttackTypesDisplay::entryText(entry).toStdString());
        }
        EXPECT_EQ(texts, row.texts);
        // Looks at the last entry only, so a case with a retaliating type has to list it last.
        // Otherwise the test would expect no shield.
        const bool retaliates = !row.expected.empty() && row.expected.back().retaliates;
        ASSERT_EQ(staged->retaliateMark() != nullptr, retaliates);
        if (retaliates) {
            EXPECT_EQ(staged->retaliateMark()->name(), "shield");
            EXPECT_EQ(staged->retaliateMark()->color().rgba(), 0xFF4DD0E1u);
            EXPECT_EQ(staged->retaliateMark()->toolTip(), "Auto-retaliate");
            // The last label stops before the closing bracket, as the shield has to fit between
            // the two. The literal text works because each retaliating case in the table ends with
            // slash at attack 2 and range 1.
            EXPECT_EQ(staged->entryLabels().back()->text().toStdString(), "Slash (2\u2694 Range 1 ");
        }
        EXPECT_EQ(staged->entryLabels().front()->color().rgba(), 0xFFFFB74Du);
        EXPECT_EQ(staged->entryLabels().front()->font().weight(), QFont::Medium);
        EXPECT_EQ(staged->headingIcon()->name(), "gps_fixed");
    }
}

// An absent list and an empty one both mean no note. The wording is fixed and does not depend on
// the names: lava and sky give the same movement text as water.
TEST(TerrainIndicators, NotesFollowWhetherTheListsNameAnyTerrain) {
    struct Row {
        const char* name;
        std::optional<std::vector<std::string>> movement;
        std::optional<std::vector<std::string>> placement;
        bool movementShown;
        bool placementShown;
    };
    const std::vector<Row> rows{
        {"neither", std::nullopt, std::nullopt, false, false},
        {"both empty", std::vector<std::string>{}, std::vector<std::string>{}, false, false},
        {"movement of any names", std::vector<std::string>{"lava", "sky"}, std::nullopt, true, false},
        {"placement only", std::nullopt, std::vector<std::string>{"water"}, false, true},
        {"both", std::vector<std::string>{"water"}, std::vector<std::string>{"coast"}, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CardStats stats;
        stats.movementTerrain = row.movement;
        stats.placementTerrain = row.placement;
        Staged<TerrainIndicators> staged([&](QWidget* p) { return new TerrainIndicators(stats, p); });
        // The section counts as empty only when both notes are missing; a single note is enough to
        // keep it visible.
        EXPECT_EQ(staged->showsNothing(), !row.movementShown && !row.placementShown);
        // The two assertions compare presence both ways, so an unwanted label fails as well, and
        // they guard the pointers used in the blocks below.
        ASSERT_EQ(staged->movementLabel() != nullptr, row.movementShown);
        ASSERT_EQ(staged->placementLabel() != nullptr, row.placementShown);
        if (row.movementShown) {
            EXPECT_EQ(staged->movementLabel()->text(), "Water Movement Only");
            EXPECT_TRUE(staged->movementLabel()->font().italic());
            EXPECT_EQ(staged->movementLabel()->color().rgba(), 0xFF4DD0E1u);
        }
        if (row.placementShown) {
            EXPECT_EQ(staged->placementLabel()->text(), "Must be placed on water (requires builder)");
            EXPECT_EQ(staged->placementLabel()->color().rgba(), 0xFF64B5F6u);
            EXPECT_TRUE(staged->placementLabel()->wordWrap());
        }
    }
}

TEST(UnitSubtypesAndStatuses, SubtypesAreUpperCasedAndStatusesShownAsStored) {
    Staged<UnitSubtypesDisplay> subtypes([](QWidget* p) {
        return new UnitSubtypesDisplay({"beast", "Sea Serpent"}, p);
    });
    ASSERT_EQ(subtypes->pillLabels().size(), 2u);
    EXPECT_EQ(subtypes->pillLabels()[0]->text(), "BEAST");
    // A name of several words is raised as a whole and keeps its blank.
    EXPECT_EQ(subtypes->pillLabels()[1]->text(), "SEA SERPENT");
    EXPECT_EQ(subtypes->pillLabels()[0]->color().rgba(), 0xFFB0BEC5u);
    // With an empty list the section hides itself and gives up its height, as the manifest section
    // does.
    Staged<UnitSubtypesDisplay> none([](QWidget* p) { return new UnitSubtypesDisplay({}, p); });
    EXPECT_TRUE(none->showsNothing());
    EXPECT_EQ(none->maximumHeight(), 0);

    Staged<StatusEffectsDisplay> statuses([](QWidget* p) {
        return new StatusEffectsDisplay({"waterlogged", "Flying"}, p);
    });
    ASSERT_EQ(statuses->pillLabels().size(), 2u);
    EXPECT_EQ(statuses->pillLabels()[0]->text(), "waterlogged");
    // The capital letter survives and "waterlogged" stays in lower case, so statuses skip the
    // conversion that subtypes go through.
    EXPECT_EQ(statuses->pillLabels()[1]->text(), "Flying");

    Staged<NightVisionIndicator> night([](QWidget* p) { return new NightVisionIndicator(p); });
    EXPECT_EQ(night->label()->text(), "Night Vision");
    EXPECT_EQ(night->label()->color().rgba(), 0xFF7986CBu);
}

} // namespace
} // namespace zd
