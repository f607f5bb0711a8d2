/*
 * Checks which sections the own-unit and enemy-unit panels contain and which values they show,
 * without looking at pixels. The tests reach into a panel through its frame, where sections are
 * found by object name, or through its list of section names. For an own unit the content follows
 * the unit, its card and the owner's relation to the viewer. For an enemy it depends first on the
 * visibility state: live values when visible, the remembered snapshot when fogged, and the card
 * when unknown. Units and snapshots are therefore completed before the panel is built from them.
 */
#include "../board_test_match.h"
#include "info_panel_test_support.h"
#include "screens/debug/widgets/info_panel/attack_types_display.h"
#include "screens/debug/widgets/info_panel/core_stats_row.h"
#include "screens/debug/widgets/info_panel/enemy_unit_panel.h"
#include "screens/debug/widgets/info_panel/info_panel_name_header.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_scrollable.h"
#include "screens/debug/widgets/info_panel/own_unit_panel.h"
#include "screens/debug/widgets/info_panel/unit_panel_content.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::GridMatch;

// Null means either that no section has this name or that the first one with it is not a T, since
// qobject_cast checks the type at run time. Callers assert on the result before using it.
template <typename T> T* sectionNamed(InfoPanelScrollable* frame, const char* name) {
    for (QWidget* section : frame->sections()) {
        if (section->objectName() == QLatin1String(name)) {
            return qobject_cast<T*>(section);
        }
    }
    return nullptr;
}

bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A buff, a debuff, a shield and a status, all of which only a visible unit shows.
void burdened(UnitOnBoard& unit) {
    // Neither buff nor debuff names an aura as its source, so they belong in the plain boxes.
    BuffDebuffInstance rally("rally", BuffDebuffType::buff, BuffDebuffCategory::physical, "Rally",
                             DurationMode::permanent, 1, 0);
    BuffDebuffInstance slow("slow", BuffDebuffType::debuff, BuffDebuffCategory::magical, "Slow",
                            DurationMode::permanent, 1, 0);
    unit.buffs = {rally};
    unit.debuffs = {slow};
    unit.shields = {createPermanentShield(3, 0)};
    unit.statusEffects = {"hover"};
    // Healing on the aura layer is enough to bring up the aura effects section, with no buff from
    // an aura on the unit.
    unit.layer(StatLayerId::aura).healPerTurn = 1;
}

// The label is checked twice per row: straight from ownerRelationLabel, and as the subtitle the
// panel really shows. A failure in the second check alone points to the panel and not to the
// wording.
TEST(OwnUnitPanel, TheOwnerLabelNamesTheUnitsRelationToTheViewer) {
    struct Row {
        const char* what;
        std::optional<Player> owner;
        // Puts player2 on player1's team. With the same owner and name, that alone turns "Ana
        // (Enemy)" into "Ana (Ally)".
        bool allied;
        QString label;
    };
    // No owner is tested apart from an enemy owner, as it has a label without a name. Player3 has
    // no state in this match, so there is no name to look up and "Unknown" stands in for it.
    const std::vector<Row> rows = {
        {"no owner", std::nullopt, false, "Neutral Unit"},
        {"the local player's", Player::player1, false, "Your Unit"},
        {"an ally's", Player::player2, true, "Ana (Ally)"},
        {"an enemy's", Player::player2, false, "Ana (Enemy)"},
        {"an owner without a player state", Player::player3, false, "Unknown (Enemy)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        GridMatch m;
        m.game->player2.name = "Ana";
        if (row.allied) {
            m.game->player2.teamId = m.game->player1.teamId;
        }
        // The unit is handed straight to the panel and is not placed on the match's board, so the
        // label depends on the owner and the teams alone.
        auto unit = std::make_shared<UnitOnBoard>(test::plainCard("u"), "u", row.owner, Position(3, 3));
        EXPECT_EQ(ownerRelationLabel(*m.game, Player::player1, *unit), row.label);
        test::PanelStage stage(1.0, 250, [&](QWidget* p) { return new OwnUnitPanel(unit, *m.ui, p); });
        auto* panel = static_cast<OwnUnitPanel*>(stage.section);
        auto* header = sectionNamed<InfoPanelNameHeader>(panel->frame(), "name_header");
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->subtitleLabel()->text(), row.label);
        // Italics mark an enemy that is not in sight, so an own panel's subtitle stays upright.
        EXPECT_FALSE(header->subtitleLabel()->font().italic());
    }
}

// Each row lists only the sections it is about. Others may be present without failing it, so a new
// section does not break unrelated rows.
TEST(OwnUnitPanel, AttacksDescriptionAndEffectsFollowTheUnitAndItsCard) {
    struct Row {
        const char* what;
        std::function<void(CardModel&)> card;
        std::function<void(UnitOnBoard&)> unit;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // The rows capture this effect by reference, so it has to outlive the loop that calls them.
    CardEffect effect;
    effect.trigger = "on_play";
    effect.description = "Does a thing.";
    const std::vector<Row> rows = {
        {"an empty basic-attack list still lists attacks for ATK above 0",
         [](CardModel& c) { c.stats->fireAtk = 3; },
         [](UnitOnBoard& u) { u.basicAttackManifests.clear(); },
         {"attack_types"},
         {}},
        {"neither basic attacks nor ATK: no attack list",
         nullptr,
         [](UnitOnBoard& u) { u.basicAttackManifests.clear(); },
         {},
         {"attack_types"}},
        {"a description without effects shows the description",
         [](CardModel& c) { c.description = "Plain words."; },
         nullptr,
         {"description"},
         {"effects"}},
        {"a description with effects shows only the effects",
         [&](CardModel& c) {
             // Both are set to show which one wins: with an effect on the card, the effects
             // section replaces the plain description.
             c.description = "Plain words.";
             c.effects = {effect};
         },
         nullptr,
         {"effects"},
         {"description"}},
        {"a hero without a zodiac sign has no badge",
         [](CardModel& c) { c.stats->isHeroUnit = true; },
         [](UnitOnBoard& u) { u.zodiacSign.reset(); },
         {"level"},
         {"zodiac"}},
        {"a hero with a sign shows it",
         [](CardModel& c) { c.stats->isHeroUnit = true; },
         [](UnitOnBoard& u) { u.zodiacSign = "Leo"; },
         {"zodiac", "item_slots"},
         {}},
        {"a non-hero with a sign shows none",
         nullptr,
         [](UnitOnBoard& u) { u.zodiacSign = "Leo"; },
         {},
         {"zodiac", "item_slots"}},
        {"what acts on the unit is listed",
         nullptr,
         burdened,
         {"statuses", "shields", "aura_effects", "buffs", "debuffs"},
         {}},
        {"an aura's only buff gives aura effects but no buffs box",
         nullptr,
         [](UnitOnBoard& u) {
             BuffDebuffInstance warmth("w", BuffDebuffType::buff, BuffDebuffCategory::magical, "Warmth",
                                       DurationMode::permanent, 1, 0);
             // The "aura:" source moves the buff out of the buffs box. As it is the unit's only
             // buff, the box would be empty and is left out altogether.
             warmth.sourceCardId = "aura:brazier";
             u.buffs = {warmth};
         },
         {"aura_effects"},
         {"buffs"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        GridMatch m;
        // Each row edits a copy of the plain card.
        auto card = std::make_shared<CardModel>(*test::plainCard("u"));
        if (row.card) {
            row.card(*card);
        }
        // The card is changed before the unit is made from it, and the unit afterwards. In this
        // order a row's change to the unit has the last word over anything taken from the card.
        auto unit = std::make_shared<UnitOnBoard>(card, "u", Player::player1, Position(3, 3));
        if (row.unit) {
            row.unit(*unit);
        }
        test::PanelStage stage(1.0, 250, [&](QWidget* p) { return new OwnUnitPanel(unit, *m.ui, p); });
        // Names are enough here, since this test asks which sections exist and not what they
        // contain.
        const auto names = static_cast<OwnUnitPanel*>(stage.section)->sectionNames();
        for (const auto& name : row.present) {
            EXPECT_TRUE(has(names, name)) << name;
        }
        for (const auto& name : row.absent) {
            EXPECT_FALSE(has(names, name)) << name;
        }
    }
    UnitOnBoard bare(test::plainCard("u"), "u", Player::player1, Position(0, 0));
    bare.basicAttackManifests.clear();
    // With no basic attacks, the types with ATK above 0 are used: slash at 0 drops out, fire at 2
    // and void at 1 stay, which gives fire, void.
    bare.manifestAtk = {{"slash", 0}, {"fire", 2}, {"void", 1}};
    EXPECT_EQ(getEffectiveAttackManifests(bare), (std::vector<std::string>{"fire", "void"}));
    // A filled list wins over the ATK values: crush is returned although the unit has no crush
    // ATK, and fire and void are no longer listed.
    bare.basicAttackManifests = {"crush"};
    EXPECT_EQ(getEffectiveAttackManifests(bare), (std::vector<std::string>{"crush"}));
}

// Player1's scout at (6, 0) sees three cells around it on a 7 x 7 board; the enemy stands at
// (0, 6), out of its sight, or at (5, 1), in it.
TEST(EnemyUnitPanel, TheVisibilityStateDecidesWhatIsShown) {
    struct Row {
        const char* what;
        std::optional<Player> owner;
        Position cell;
        // Makes a snapshot of the unit as last seen.
        std::function<void(GridMatch&, UnitOnBoard&)> remember;
        std::function<void(CardModel&)> card;
        // The state the panel should settle on: "visible", "fogged" or "unknown". It also decides
        // the checks on shade, icon and attacks at the end of the loop.
        std::string state;
        QString subtitle;
        bool italic;
        QString hp;
        // The three texts in the order speed, movement, vision. Empty means that they are worked
        // out from the unit the panel displays; otherwise all three must be given, as they are
        // read by index.
        std::vector<QString> speedMoveVision;
        // Whether statuses, shields, aura effects, buffs and debuffs are shown. They come and go
        // together with the visible state.
        bool effects;
    };
    // Gives the copy 4 hit points and fire ATK 7, both unlike the live unit's 10 and 2, so the
    // panel's numbers reveal which of the two it read. It is stored under the live unit's id.
    const auto snapshot = [](GridMatch& m, UnitOnBoard& live) {
        auto seen = std::make_shared<UnitOnBoard>(live.copyForFog());
        seen->currentHp = 4;
        seen->manifestAtk = {{"fire", 7}};
        m.game->lastKnownUnits[live.instanceId] = seen;
    };
    const std::vector<Row> rows = {
        {"a visible neutral unit",
         std::nullopt,
         {5, 1},
         nullptr,
         nullptr,
         "visible",
         "Enemy (Visible)",
         false,
         "10/10",
         {},
         true},
        {"a visible enemy",
         Player::player2,
         {5, 1},
         nullptr,
         nullptr,
         "visible",
         "Two (Visible)",
         false,
         "10/10",
         {},
         true},
        {"a fogged enemy shows its snapshot",
         Player::player2,
         {0, 6},
         snapshot,
         nullptr,
         "fogged",
         "Two (Last Known)",
         true,
         "4/10",
         {},
         false},
        {"an unknown unit whose card has no stats",
         Player::player2,
         {0, 6},
         nullptr,
         [](CardModel& c) { c.stats.reset(); },
         "unknown",
         "Two (Unknown)",
         true,
         "?",
         {"?", "?", "?"},
         false},
        {"an unknown unit with stats shows the card's",
         Player::player2,
         {0, 6},
         nullptr,
         [](CardModel& c) {
             // Speed 4 appears as it is, a vision of 120 appears as the infinity sign, and the
             // movement, which this row leaves alone, is expected as "?".
             c.stats->hp = 9;
             c.stats->speed = 4;
             c.stats->visionRange = 120;
         },
         "unknown",
         "Two (Unknown)",
         true,
         "9",
         {"4", "?", "\u221E"},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        GridMatch m;
        m.game->player2.name = "Two";
        // Gives player1 its sight; without a unit of its own near (5, 1), the visible rows would
        // have nothing to see from.
        m.unit("scout", Player::player1, {6, 0});
        auto enemy = m.unit("raider", row.owner, row.cell, [](CardModel& c) { c.stats->fireAtk = 2; });
        // Every enemy carries effects, hidden ones too. Their absence in the fogged and unknown
        // rows is therefore the panel's doing and not a lack of anything to show.
        burdened(*enemy);
        if (row.card) {
            // The unit is already on the board when its card changes. The row without stats clears
            // them only now, so the panel meets a live unit whose card has a null stats pointer.
            row.card(const_cast<CardModel&>(*enemy->card));
        }
        if (row.remember) {
            // Comes after the unit has its effects, so the snapshot is copied from the finished
            // unit.
            row.remember(m, *enemy);
        }
        test::PanelStage stage(1.0, 250, [&](QWidget* p) { return new EnemyUnitPanel(enemy, *m.ui, p); });
        auto* panel = static_cast<EnemyUnitPanel*>(stage.section);
        EXPECT_EQ(panel->view().state, row.state);
        auto* header = sectionNamed<InfoPanelNameHeader>(panel->frame(), "name_header");
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->subtitleLabel()->text(), row.subtitle);
        EXPECT_EQ(header->subtitleLabel()->font().italic(), row.italic);
        auto* stats = sectionNamed<CoreStatsRow>(panel->frame(), "core_stats");
        ASSERT_NE(stats, nullptr);
        EXPECT_EQ(stats->badge("HP")->valueLabel()->text(), row.hp);
        std::vector<QString> expected = row.speedMoveVision;
        // Only the visible and fogged rows come here, and in those the view has a displayed unit
        // to read. The unknown rows bring their own three texts, so the pointer is not followed
        // for them.
        if (expected.empty()) {
            const UnitOnBoard& shown = *panel->view().displayed;
            expected = {QString::number(shown.effectiveSpeedWithItems()),
                        QString::number(shown.effectiveMoveWithItems()),
                        QString::number(shown.effectiveVisionWithItems())};
        }
        EXPECT_EQ(stats->badge("SPD")->valueLabel()->text(), expected[0]);
        EXPECT_EQ(stats->badge("MOV")->valueLabel()->text(), expected[1]);
        EXPECT_EQ(stats->badge("VIS")->valueLabel()->text(), expected[2]);
        const auto names = panel->sectionNames();
        for (const char* name : {"statuses", "shields", "aura_effects", "buffs", "debuffs"}) {
            // One flag is compared with all five names, so a single section that leaks out of the
            // fog fails the row.
            EXPECT_EQ(has(names, name), row.effects) << name;
        }
        EXPECT_FALSE(has(names, "level"));
        EXPECT_FALSE(has(names, "item_slots"));
        // The shade has to exist exactly when the enemy is out of sight; a visible one has none.
        EXPECT_EQ(panel->shade() != nullptr, row.state != "visible");
        if (row.state == "unknown") {
            // An unknown unit is covered with black at 50 %, a heavier shade than the 30 % drawn
            // over a fogged one.
            EXPECT_EQ(panel->view().shade, test::at(0xFF000000, 0.5));
            EXPECT_EQ(panel->view().shadeIcon, "help_outline");
            // The stats box is there even for the card without stats, not just for the one that
            // has them.
            EXPECT_EQ(has(names, "manifest_stats"), true);
        }
        if (row.state == "fogged") {
            EXPECT_EQ(panel->view().shadeIcon, "visibility_off");
            // The snapshot's ATK, not the live unit's.
            auto* attacks = sectionNamed<AttackTypesDisplay>(panel->frame(), "attack_types");
            ASSERT_NE(attacks, nullptr);
            // Calling front() on an empty list is undefined, so an empty one ends the test first.
            ASSERT_FALSE(attacks->entries().empty());
            EXPECT_EQ(attacks->entries().front().attack, 7);
        }
    }
}

// What the player has not seen must not leak. The live raider has fire ATK 9 and a second attack,
// void; its card has fire ATK 2 alone. The panel is expected to show the card's single entry, fire
// 2.
TEST(EnemyUnitPanel, AnUnknownUnitsAttacksComeFromItsCardNotTheLiveUnit) {
    GridMatch m;
    m.unit("scout", Player::player1, {6, 0});
    auto enemy = m.unit("raider", Player::player2, {0, 6}, [](CardModel& c) {
        c.stats->fireAtk = 2;
        c.stats->basicAttackManifests = {"fire"};
    });
    // Changed after the unit is on the board and without touching the card, which makes the two
    // sources disagree.
    enemy->manifestAtk = {{"fire", 9}};
    enemy->basicAttackManifests = {"fire", "void"};
    test::PanelStage stage(1.0, 250, [&](QWidget* p) { return new EnemyUnitPanel(enemy, *m.ui, p); });
    auto* panel = static_cast<EnemyUnitPanel*>(stage.section);
    // No snapshot was stored for the raider and (0, 6) is out of the scout's sight, which leaves
    // "unknown". In another state the checks below would be about a different source.
    ASSERT_EQ(panel->view().state, "unknown");
    auto* attacks = sectionNamed<AttackTypesDisplay>(panel->frame(), "attack_types");
    ASSERT_NE(attacks, nullptr);
    // Exactly one entry shows that the live unit's void attack was left out; the value 2 below
    // shows that its ATK of 9 was ignored as well.
    ASSERT_EQ(attacks->entries().size(), 1u);
    EXPECT_EQ(attacks->entries().front().manifest, "fire");
    EXPECT_EQ(attacks->entries().front().attack, 2);
}

} // namespace
} // namespace zd
