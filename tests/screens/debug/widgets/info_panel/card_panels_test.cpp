/*
 * Builds card info widgets from small JSON cards on an off-screen stage and checks what they show:
 * section order, texts, colours, icon names and pixel positions. In most tests a table row
 * supplies the card, a factory callback creates the widget under the stage's parent, and the
 * result is read back and compared with the row. For whole panels the reading goes through a
 * helper that turns the widget tree into a map of texts, so a missing item and an unexpected one
 * both fail the comparison. The viewed-card panel also needs a match state, which has to exist
 * before the panel and outlive it.
 */
#include "game/engine/game_manager.h"
#include "game/test_board.h"
#include "info_panel_test_support.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/info_panel/attack_types_display.h"
#include "screens/debug/widgets/info_panel/card_manifest_stats.h"
#include "screens/debug/widgets/info_panel/card_name_with_cost.h"
#include "screens/debug/widgets/info_panel/card_panel_parts.h"
#include "screens/debug/widgets/info_panel/card_type_label.h"
#include "screens/debug/widgets/info_panel/cast_cost_section.h"
#include "screens/debug/widgets/info_panel/core_stats_row.h"
#include "screens/debug/widgets/info_panel/hand_card_panel.h"
#include "screens/debug/widgets/info_panel/info_panel_card_icon.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_portrait.h"
#include "screens/debug/widgets/info_panel/karma_suit_row.h"
#include "screens/debug/widgets/info_panel/possessed_item_badge.h"
#include "screens/debug/widgets/info_panel/socket_type_badge.h"
#include "screens/debug/widgets/info_panel/viewing_card_panel.h"
#include "screens/debug/widgets/info_panel/viewing_card_source_banner.h"
#include "support/test_card_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// A match whose player 1 is named "One", for the viewed card's banner.
struct Match {
    // Declared ahead of state because members are built in declaration order and destroyed in
    // reverse, so the manager is still there while the state built from it goes away.
    GameManager manager;
    std::unique_ptr<DebugGameplayState> state;
    Match() {
        // The board goes in first, so the state's constructor runs with a game already in place.
        manager.gameState = test::openBoard(5);
        state = std::make_unique<DebugGameplayState>(
            manager, [] {}, false);
    }
};

// Turns each core stat badge into "label value", for example "HP 12". A panel without a core stats
// row gives an empty list, which seenIn then reports as no "core" entry at all.
std::vector<std::string> coreTexts(const QWidget* panel) {
    std::vector<std::string> texts;
    if (const auto* row = panel->findChild<CoreStatsRow*>()) {
        for (const StatBadgeWithModifier* badge : row->badges()) {
            texts.push_back(badge->label().toStdString() + " " + badge->valueLabel()->text().toStdString());
            // EXPECT works here where ASSERT would not compile, since ASSERT returns without a
            // value and this function returns a vector.
            EXPECT_EQ(badge->arrow(), nullptr) << "card mode has no arrows";
        }
    }
    return texts;
}

// What a panel shows of a card, read back from its widgets.
struct Seen {
    // Copied from the panel's own sectionNames(), unlike the texts below, which come from the
    // child widgets.
    std::vector<std::string> sections;
    // A key is present just when the matching widget shows something, so comparing whole maps also
    // proves that nothing else was shown.
    std::map<std::string, std::string> texts;
};

// Finds each part by its widget type anywhere below the panel. Parts that depend on the card are
// looked up with a null check; the type label and the suit row are expected in both kinds of
// panel.
Seen seenIn(const QWidget* panel, const std::vector<std::string>& sections) {
    Seen seen{sections, {}};
    if (const auto* banner = panel->findChild<ViewingCardSourceBanner*>()) {
        seen.texts["banner"] = banner->label()->text().toStdString();
    }
    // Read without a null check: a panel passed to this helper must contain a type label.
    seen.texts["type"] = panel->findChild<CardTypeLabel*>()->label()->text().toStdString();
    // A section that is absent and one that exists but shows nothing count the same: neither adds
    // a "cast_cost" entry.
    if (const auto* cost = panel->findChild<CastCostSection*>(); cost && !cost->showsNothing()) {
        seen.texts["cast_cost"] = cost->costLabel()->text().toStdString();
    }
    // The suit row itself must exist, as "karma_suit" is in every expected section list. Its
    // symbol label is null when the card has no suit, and then there is no "suit" entry.
    if (const auto* suit = panel->findChild<KarmaSuitRow*>(); suit->suitSymbolLabel()) {
        seen.texts["suit"] =
            suit->suitSymbolLabel()->text().toStdString() + " " + suit->suitNameLabel()->text().toStdString();
    }
    // Socket and possessed badges share one class, so the object name tells them apart and becomes
    // the key: "socket_badge" or "possessed_badge".
    for (const CardKindBadge* badge : panel->findChildren<CardKindBadge*>()) {
        if (!badge->showsNothing()) {
            seen.texts[badge->objectName().toStdString()] =
                badge->titleLabel()->text().toStdString() + " / " + badge->lineLabel()->text().toStdString();
        }
    }
    const std::vector<std::string> core = coreTexts(panel);
    std::string joined;
    for (const std::string& text : core) {
        // The separator goes in front of every text but the first, giving "HP 12, SPD 0, MOV 0,
        // VIS 5".
        joined += (joined.empty() ? "" : ", ") + text;
    }
    if (!joined.empty()) {
        seen.texts["core"] = joined;
    }
    if (const auto* attacks = panel->findChild<AttackTypesDisplay*>()) {
        // Only the first attack is read, so a display that exists must have at least one entry.
        seen.texts["attacks"] = AttackTypesDisplay::entryText(attacks->entries().front()).toStdString();
    }
    return seen;
}

// One card that fills nearly every section, used in both the hand and the viewed panel so that
// their differences stand out. It leaves out speed, move and vision, which is why the rows expect
// SPD 0, MOV 0 and VIS 5. Its suit "stars" has no symbol of its own and reads "? STARS". It has
// both a description and effects, and the rows expect the effects section without a description
// section.
const char* kHero = R"({"type": "unit", "name": "Sun Warden", "karma": "white", "cost": 4,
    "description": "Guards the dawn.", "flavor_text": "Ever watchful.",
    "effects": [{"trigger": "on_play", "effect": "heal", "description": "Heal 2."}],
    "stats": {"hp": 12, "isHeroUnit": true, "zodiacSign": "Leo", "suit": "stars", "fireAtk": 3,
              "basicAttackManifests": ["fire"], "item_slots": 2, "nightVision": true,
              "movementTerrain": ["water"]}})";

// Covers both panels with one table. The section list is compared in order, so a section that
// moves fails the test just as a missing one does.
TEST(CardPanels, SectionsAppearInOrderWithTheirTexts) {
    struct Row {
        const char* name;
        std::string json;
        // Chooses the panel: true builds the hand panel, false the viewed one.
        bool hand;
        // Used by the viewed panel alone. Without a value the banner reads "Card Preview"; with
        // "One" it reads "One's Card".
        std::optional<std::string> source;
        std::vector<std::string> sections;
        std::map<std::string, std::string> texts;
    };
    // Many rows differ from a neighbour in one respect, to pin down a single condition. A
    // possessed item with possessed_hp 4 reads "HP: 4 - Unique", while possessed_hp 0 gives
    // "Unique equipped item". A cast cost disappears both for type "none" and for count 0. A
    // visionRange of 99 is shown as infinity instead of a number, and a zodiac sign counts only on
    // a hero.
    const std::vector<Row> rows{
        {"a unit card without stats: no level, zodiac, unit block or suit cell",
         R"({"type": "unit", "karma": "black"})",
         true,
         std::nullopt,
         {"portrait", "name_with_cost", "type_label", "karma_suit"},
         {{"type", "UNIT"}}},
        {"a hero in the hand: flavour, item slots and only the effects",
         kHero,
         true,
         std::nullopt,
         {"portrait", "name_with_cost", "type_label", "karma_suit", "level", "zodiac", "core_stats", "terrain",
          "night_vision", "manifest_stats", "attack_types", "item_slots", "flavor_text", "effects"},
         {{"type", "UNIT"},
          {"suit", "? STARS"},
          {"core", "HP 12, SPD 0, MOV 0, VIS 5"},
          {"attacks", "Fire (3\u2694 Range 1)"}}},
        {"the same hero viewed: banner, its effects in the description's place as in the hand, no flavour or slots",
         kHero,
         false,
         std::nullopt,
         {"source_banner", "portrait", "name_with_cost", "type_label", "karma_suit", "level", "zodiac", "core_stats",
          "terrain", "night_vision", "manifest_stats", "attack_types", "effects"},
         {{"banner", "Card Preview"},
          {"type", "UNIT"},
          {"suit", "? STARS"},
          {"core", "HP 12, SPD 0, MOV 0, VIS 5"},
          {"attacks", "Fire (3\u2694 Range 1)"}}},
        {"far sight reads infinity; a hero without a sign has no zodiac badge",
         R"({"type": "unit", "unit_subtypes": ["beast"], "stats": {"hp": 7, "speed": 3, "move": 2,
             "visionRange": 99, "isHeroUnit": true, "suit": "hearts"}})",
         true,
         std::nullopt,
         {"portrait", "name_with_cost", "type_label", "karma_suit", "subtypes", "level", "core_stats"},
         {{"type", "UNIT"}, {"suit", "\u2665 HEARTS"}, {"core", "HP 7, SPD 3, MOV 2, VIS \u221E"}}},
        {"a non-hero with a zodiac sign shows none",
         R"({"type": "unit", "stats": {"hp": 3, "zodiacSign": "Leo"}})",
         false,
         "One",
         {"source_banner", "portrait", "name_with_cost", "type_label", "karma_suit", "level", "core_stats"},
         {{"banner", "One's Card"}, {"type", "UNIT"}, {"core", "HP 3, SPD 0, MOV 0, VIS 5"}}},
        {"a spell paying hit points, in the hand",
         R"({"description": "Burn it all.", "cast_cost": {"type": "pay_hp", "count": 3}, "suit": "spades"})",
         true,
         std::nullopt,
         {"portrait", "name_with_cost", "type_label", "cast_cost", "karma_suit", "description"},
         {{"type", "SPELL"}, {"cast_cost", "Pay 3 HP"}, {"suit", "\u2660 SPADES"}}},
        {"the same spell viewed from Neutral",
         R"({"cast_cost": {"type": "pay_hp", "count": 3}})",
         false,
         "Neutral",
         {"source_banner", "portrait", "name_with_cost", "type_label", "cast_cost", "karma_suit"},
         {{"banner", "Neutral's Card"}, {"type", "SPELL"}, {"cast_cost", "Pay 3 HP"}}},
        {"a free cast cost (none) shows no block, hand",
         R"({"cast_cost": {"type": "none"}})",
         true,
         std::nullopt,
         {"portrait", "name_with_cost", "type_label", "karma_suit"},
         {{"type", "SPELL"}}},
        {"a free cast cost (count 0) shows no block, viewed",
         R"({"cast_cost": {"type": "sacrifice_units", "count": 0}})",
         false,
         std::nullopt,
         {"source_banner", "portrait", "name_with_cost", "type_label", "karma_suit"},
         {{"banner", "Card Preview"}, {"type", "SPELL"}}},
        {"a socket card without a config triggers",
         R"({"type": "zerith_socket"})",
         true,
         std::nullopt,
         {"portrait", "name_with_cost", "type_label", "karma_suit", "socket_badge"},
         {{"type", "ZERITH SOCKET"}, {"socket_badge", "TRIGGER / One-shot activation"}}},
        {"a continuous socket, viewed",
         R"({"type": "socket", "socket_config": {"one_shot": false}})",
         false,
         "Rival",
         {"source_banner", "portrait", "name_with_cost", "type_label", "karma_suit", "socket_badge"},
         {{"banner", "Rival's Card"},
          {"type", "SOCKET"},
          {"socket_badge", "CONTINUOUS / Passive effect while socketed"}}},
        {"a possessed weapon with no hit points, in the hand",
         R"({"type": "item", "item_config": {"slot_type": "weapon", "possessed": true, "possessed_hp": 0}})",
         true,
         std::nullopt,
         {"portrait", "name_with_cost", "type_label", "karma_suit", "possessed_badge"},
         {{"type", "WEAPON ITEM"}, {"possessed_badge", "POSSESSED / Unique equipped item"}}},
        {"a possessed item with 4 hit points",
         R"({"type": "item", "item_config": {"possessed": true, "possessed_hp": 4}})",
         true,
         std::nullopt,
         {"portrait", "name_with_cost", "type_label", "karma_suit", "possessed_badge"},
         {{"type", "ITEM"}, {"possessed_badge", "POSSESSED / HP: 4 - Unique"}}},
        {"the viewed panel has no possessed badge",
         R"({"type": "item", "item_config": {"slot_type": "weapon", "possessed": true, "possessed_hp": 4}})",
         false,
         std::nullopt,
         {"source_banner", "portrait", "name_with_cost", "type_label", "karma_suit"},
         {{"banner", "Card Preview"}, {"type", "WEAPON ITEM"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CardModelPtr card = test::cardFromJson(row.json);
        // Made fresh for each row and declared before the stage, so the state whose pointer the
        // viewed panel receives is destroyed after that panel.
        Match match;
        // Filled by reference from inside the factory, which is where the panel's concrete type is
        // still known; it must therefore be declared before the stage.
        std::vector<std::string> sections;
        // The return type is spelled out because the two branches return different pointer types,
        // which a lambda cannot deduce by itself.
        test::PanelStage stage(1.0, 250, [&](QWidget* parent) -> QWidget* {
            if (row.hand) {
                auto* panel = new HandCardPanel(card, parent);
                sections = panel->sectionNames();
                return panel;
            }
            auto* panel = new ViewingCardPanel(card, row.source, match.state.get(), parent);
            sections = panel->sectionNames();
            return panel;
        });
        const Seen seen = seenIn(stage.section, sections);
        EXPECT_EQ(seen.sections, row.sections);
        EXPECT_EQ(seen.texts, row.texts);
    }
}

// Checks the banner's static functions with plain strings first, then the same rule through a real
// panel. Blue means the source equals player 1's name or there is no source. "Neutral" is red
// against "One" but blue when player 1 is called "Neutral", so the word itself has no special
// meaning.
TEST(CardPanels, TheBannerIsBlueForNoSourceAndForPlayerOnesNameAndRedOtherwise) {
    // QRgb is laid out as alpha, red, green, blue, so the leading FF makes both colours opaque.
    constexpr QRgb blue = 0xFF2196F3, red = 0xFFF44336;
    struct Row {
        std::optional<std::string> source;
        // Without a name to compare with, a given source counts as someone else's: "One" is then
        // red.
        std::optional<std::string> player1;
        const char* text;
        QRgb colour;
    };
    const std::vector<Row> rows{
        {std::nullopt, "One", "Card Preview", blue},
        {"One", "One", "One's Card", blue},
        {"Neutral", "One", "Neutral's Card", red},
        {"Neutral", "Neutral", "Neutral's Card", blue},
        {"Place Your Champion", "One", "Place Your Champion's Card", red},
        {"One", std::nullopt, "One's Card", red},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ViewingCardSourceBanner::bannerText(row.source), row.text);
        EXPECT_EQ(ViewingCardSourceBanner::bannerColor(row.source, row.player1).rgba(), row.colour);
    }
    // Player 1's name comes from the match.
    Match match;
    // Set before the panel is built, and equal to the source passed below. If the panel did not
    // take the name from the match, "Neutral" would differ from "One" and the banner would be red.
    match.manager.gameState->player1.name = "Neutral";
    test::PanelStage stage(1.0, 250, [&](QWidget* parent) {
        return new ViewingCardPanel(test::cardFromJson("{}"), "Neutral", match.state.get(), parent);
    });
    EXPECT_EQ(stage.section->findChild<ViewingCardSourceBanner*>()->color().rgba(), blue);
    EXPECT_TRUE(stage.section->findChild<ViewingCardSourceBanner*>()->label()->elides());
}

// The type is matched with its case: "spell" gets its own icon, while "Spell" falls back to
// "help_outline" like the unknown "trap". A unit gets the star just when its stats mark it as a
// hero; without stats it is an ordinary person.
TEST(CardPanels, CardIconByKind) {
    struct Row {
        const char* json;
        const char* icon;
    };
    const std::vector<Row> rows{
        {R"({"type": "unit", "stats": {"hp": 1, "isHeroUnit": true}})", "star"},
        {R"({"type": "unit", "stats": {"hp": 1}})", "person"},
        {R"({"type": "unit"})", "person"},
        {R"({"type": "spell"})", "auto_fix_high"},
        {R"({"type": "Spell"})", "help_outline"},
        {R"({"type": "zerith_socket"})", "offline_bolt"},
        {R"({"type": "equipment"})", "inventory_2"},
        {R"({"type": "trap"})", "help_outline"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        const CardModelPtr card = test::cardFromJson(row.json);
        EXPECT_EQ(infoPanelCardIcon(*card), row.icon);
        // The icon name is tested on the function above; the panel is built to show that a
        // portrait is there for each of these types, the unknown ones included.
        test::PanelStage stage(1.0, 250, [&](QWidget* parent) { return new HandCardPanel(card, parent); });
        EXPECT_NE(stage.section->findChild<InfoPanelPortrait*>(), nullptr);
    }
}

// Each cost type has one colour, used for fill, border and text at different strengths. A type
// outside the three known ones, here "bargain", is still shown, with yellow, a warning icon and
// the raw type and count as "bargain: 2".
TEST(CastCostSection, ColourAndIconByCostType) {
    struct Row {
        const char* type;
        QRgb colour;
        const char* icon;
        const char* text;
    };
    const std::vector<Row> rows{
        {"sacrifice_units", 0xFFF44336, "group_remove", "Tribute 2 units"},
        {"discard_cards", 0xFFFF9800, "delete_outline", "Discard 2 cards"},
        {"pay_hp", 0xFFE91E63, "favorite", "Pay 2 HP"},
        {"bargain", 0xFFFFEB3B, "warning", "bargain: 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // The type is spliced between two raw string pieces, giving for example {"cast_cost":
        // {"type": "pay_hp", "count": 2}}. The count of 2 brings out the plural in "units" and
        // "cards".
        const CardModelPtr card =
            test::cardFromJson(std::string(R"({"cast_cost": {"type": ")") + row.type + R"(", "count": 2}})");
        test::PanelStage stage(1.0, 250, [&](QWidget* parent) { return new CastCostSection(*card, parent); });
        // The stage hands back a general widget pointer; the cast holds because the factory one
        // line up made exactly this type.
        auto* section = static_cast<CastCostSection*>(stage.section);
        // ASSERT rather than EXPECT, so that the row stops here instead of reading the box and
        // labels of a section that shows nothing.
        ASSERT_FALSE(section->showsNothing());
        EXPECT_EQ(section->box()->style().fill, test::at(row.colour, 0.15));
        EXPECT_EQ(section->box()->style().border, test::at(row.colour, 0.5));
        EXPECT_EQ(section->icon()->name(), row.icon);
        EXPECT_EQ(section->titleLabel()->text(), "CAST COST");
        EXPECT_EQ(section->costLabel()->text().toStdString(), row.text);
        EXPECT_EQ(section->costLabel()->color(), test::at(row.colour, 0.9));
    }
    // Fixed sizes: the same at the smallest scale.
    const CardModelPtr card = test::cardFromJson(R"({"cast_cost": {"type": "pay_hp", "count": 1}})");
    // If the title followed the scale, 9 pixels would shrink to about 7.65 and the checks below
    // would fail.
    test::PanelStage small(0.85, 250, [&](QWidget* parent) { return new CastCostSection(*card, parent); });
    EXPECT_EQ(static_cast<CastCostSection*>(small.section)->titleLabel()->font().pixelSize(), 9);
    EXPECT_EQ(static_cast<CastCostSection*>(small.section)->icon()->pixelSize(), 14);
}

// Looks at which rows appear, what they contain and where the first one sits. The case with
// effectiveness alone matters most for the position: the absent ATK and DEF rows must not leave
// their spacing above EFF. It also expects "Healing: 2" before "Fire: 1", which is the order in
// the JSON and not the alphabetical one.
TEST(CardManifestStats, RowsOnlyForMapsWithValuesAndNoGapBeforeTheFirst) {
    struct Row {
        const char* name;
        const char* stats;
        std::vector<std::string> labels;
        std::vector<std::vector<std::string>> entries;
    };
    const std::vector<Row> rows{
        {"only effectiveness: the EFF row alone",
         R"({"hp": 5, "healingEffectiveness": 2, "fireEffectiveness": 1})",
         {"EFF"},
         {{"Healing: 2", "Fire: 1"}}},
        {"all three",
         R"({"hp": 5, "fireAtk": 3, "slashDef": 2, "weaponEffectiveness": 1})",
         {"ATK", "DEF", "EFF"},
         {{"Fire: 3"}, {"Slash: 2"}, {"Weapon: 1"}}},
        {"no values: no box", R"({"hp": 5})", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Parsed straight from a stats object, so no card is needed around it.
        const CardStats stats = CardStats::fromJson(Json::parse(row.stats));
        test::PanelStage stage(1.0, 250, [&](QWidget* parent) { return new CardManifestStats(stats, parent); });
        auto* section = static_cast<CardManifestStats*>(stage.section);
        EXPECT_EQ(section->showsNothing(), row.labels.empty());
        std::vector<std::string> labels;
        std::vector<std::vector<std::string>> entries;
        for (const ManifestRow* manifestRow : section->rows()) {
            labels.push_back(manifestRow->label().toStdString());
            std::vector<std::string> texts;
            for (const InfoPanelLabel* label : manifestRow->entryLabels()) {
                texts.push_back(label->text().toStdString());
            }
            entries.push_back(texts);
        }
        EXPECT_EQ(labels, row.labels);
        EXPECT_EQ(entries, row.entries);
        // Without rows there is no box to measure, and front() on an empty vector would be
        // undefined.
        if (!section->rows().empty()) {
            // Must use the same scale as the stage above, otherwise the expected paddings would
            // not match the laid-out ones.
            const InfoPanelSizes z(1.0);
            const QWidget* box = section->rows().front()->parentWidget();
            // y() is relative to the parent, so this is the distance from the box's own top edge;
            // the check on the box below is relative to the box's parent in turn.
            EXPECT_EQ(section->rows().front()->y(), static_cast<int>(std::lround(z.padding(8))))
                << "the first row sits at the box's inset, with no gap above it";
            EXPECT_EQ(box->y(), z.paddingPx(8)) << "the top margin";
        }
    }
}

TEST(CardNameWithCost, TheCostSitsInABlueDiscBesideTheName) {
    const CardModelPtr card = test::cardFromJson(R"({"name": "Ember Drake", "cost": 7})");
    test::PanelStage stage(1.0, 250, [&](QWidget* parent) { return new CardNameWithCost(*card, parent); });
    auto* section = static_cast<CardNameWithCost*>(stage.section);
    EXPECT_EQ(section->costLabel()->text(), "7");
    EXPECT_EQ(section->nameLabel()->text(), "Ember Drake");
    EXPECT_EQ(section->disc()->size(), QSize(28, 28));
    EXPECT_EQ(section->nameLabel()->font().pixelSize(), 16);
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to reach the disc's
    // outer edge, and 8 is the gap. With a disc from 0 to 27 the name would begin at 36.
    EXPECT_EQ(stage.rectOf(section->nameLabel()).left(), stage.rectOf(section->disc()).right() + 1 + 8);
    // Kept as the measure of a single line, so the wrapped name below can be checked without
    // assuming a font height.
    const int oneLine = section->nameLabel()->height();

    // A long name in a narrow panel wraps beside the disc instead of running past the edge.
    const CardModelPtr longName = test::cardFromJson(R"({"name": "Keeper of the Seventh Drowned Lantern"})");
    test::PanelStage narrow(1.0, 160, [&](QWidget* parent) { return new CardNameWithCost(*longName, parent); });
    auto* wrapped = static_cast<CardNameWithCost*>(narrow.section);
    EXPECT_GT(wrapped->nameLabel()->height(), oneLine);
    // A panel 160 wide has pixels 0 to 159, so 159 is the last one the label may reach.
    EXPECT_LE(narrow.rectOf(wrapped->nameLabel()).right(), 159);
}

} // namespace
} // namespace zd
