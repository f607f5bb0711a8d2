/*
 * Builds StatsSection directly from a card and its stats, without an overlay, and checks which
 * rows appear and what they say. Each test starts from a unit with little more than hit points,
 * sets the fields its rows depend on, constructs the section and reads it back by object name. The
 * sections live on the stack and are never shown, so the checks concern the child widgets and
 * their texts, not pixels. Some static helpers of the section and of the manifest chip are also
 * called directly.
 */
#include "screens/deck_builder/widgets/card_preview/stats_section.h"

#include "screens/deck_builder/widgets/card_preview/manifest_chip.h"
#include "screens/deck_builder/widgets/card_preview/zodiac_badge.h"
#include "support/deck_builder_pool.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

using card_preview::StatsSection;

// A plain unit card with only hit points.
std::shared_ptr<CardModel> unitCard() {
    auto card = std::make_shared<CardModel>(*test::deckFixtureCard("u_ash_guard"));
    // Fresh stats replace the fixture's own, so whatever a test does not set shows the model's
    // default.
    card->stats = CardStats{};
    card->stats->hp = 6;
    card->unit_subtypes.reset();
    card->subtype.reset();
    card->material.reset();
    return card;
}

// Keeps the order in which findChildren() returns the labels; the attack chip test relies on it
// when it reads the chips by index.
QStringList texts(const QWidget& section, const char* name) {
    QStringList found;
    for (const QLabel* label : section.findChildren<QLabel*>(name)) {
        found << label->text();
    }
    return found;
}

// Each stat item has its own label named "value", so the search must start from the item and not
// from the section. A missing stat gives a null string.
QString valueOf(const QWidget& section, const char* stat) {
    const auto* item = section.findChild<QWidget*>(stat);
    return item ? item->findChild<QLabel*>("value")->text() : QString();
}

// Only the roles listed here are reported, so a new row has to be added to this list before the
// tests can notice it.
std::set<std::string> rowsOf(const QWidget& section) {
    std::set<std::string> found;
    for (const char* role : {"structureInfo", "unitSubtypes", "baseStats", "waterMovement", "placementTerrain",
                             "attackManifests", "defenseManifests", "zodiacBadge", "level", "hero", "itemSlots"}) {
        if (section.findChild<QWidget*>(role) != nullptr) {
            found.insert(role);
        }
    }
    return found;
}

TEST(CardPreviewStats, RowsAppearUnderTheirConditions) {
    auto plain = unitCard();
    auto structure = unitCard();
    structure->stats->is_structure = true;
    structure->stats->highVision = 3;
    auto water = unitCard();
    water->stats->movementTerrain = std::vector<std::string>{"water"};
    water->stats->placementTerrain = std::vector<std::string>{"water"};
    auto hero = unitCard();
    hero->stats->isHeroUnit = true;
    hero->stats->heroRank = "queen";
    hero->stats->zodiacSign = "LEO";
    hero->stats->level = 2;
    hero->stats->item_slots = 3;
    hero->stats->item_slot_types = {"weapon"};
    auto spell = unitCard();
    // The stats stay and only the type changes, which shows that the level row depends on the card
    // being a unit.
    spell->type = "spell";
    // Differs from the hero only in its sign, so the zodiac badge is the one row that may
    // disappear.
    auto unknownSign = std::make_shared<CardModel>(*hero);
    unknownSign->stats->zodiacSign = "Dragon";
    const struct {
        const char* label;
        CardModelPtr card;
        std::set<std::string> rows;
    } cases[] = {
        {"a plain unit", plain, {"baseStats", "level"}},
        {"a structure", structure, {"structureInfo", "baseStats", "level"}},
        {"water rules", water, {"baseStats", "waterMovement", "placementTerrain", "level"}},
        {"a hero", hero, {"baseStats", "zodiacBadge", "level", "hero", "itemSlots"}},
        {"a sign outside the twelve", unknownSign, {"baseStats", "level", "hero", "itemSlots"}},
        {"stats on a spell have no level", spell, {"baseStats"}},
    };
    for (const auto& c : cases) {
        const StatsSection section(*c.card->stats, *c.card);
        EXPECT_EQ(rowsOf(section), c.rows) << c.label;
    }
}

TEST(CardPreviewStats, TheRowsReadTheStatsAsWritten) {
    auto plain = unitCard();
    {
        const StatsSection section(*plain->stats, *plain);
        EXPECT_EQ(valueOf(section, "statHP"), "6");
        EXPECT_EQ(valueOf(section, "statSPD"), "0");
        EXPECT_EQ(valueOf(section, "statMOV"), "0");
        // Nothing sets the vision, so 5 is the default shown, while speed and movement default to
        // 0 and the level to 1.
        EXPECT_EQ(valueOf(section, "statVIS"), "5");
        EXPECT_EQ(texts(section, "levelText"), QStringList{"Level: 1"});
    }
    auto hero = unitCard();
    hero->stats->isHeroUnit = true;
    hero->stats->level = 2;
    hero->stats->zodiacSign = "LEO";
    {
        const StatsSection section(*hero->stats, *hero);
        EXPECT_EQ(texts(section, "levelText"), QStringList{"Starting Level: 2"});
        EXPECT_EQ(texts(section, "maxLevel"), QStringList{"Max Level: 5"});
        // No heroRank is set, so the rank reads "?". The sign "LEO" is found despite its capitals
        // and shown as "Leo".
        EXPECT_EQ(texts(section, "heroText"), QStringList{"Hero Unit (?)"});
        EXPECT_EQ(texts(section, "zodiacName"), QStringList{"Leo"});
    }
    auto structure = unitCard();
    structure->stats->is_structure = true;
    // "Castle", "TOWER" and "building" are left out whatever their case, because the structure
    // chip stands for them. Only "Knight" remains, shown in capitals.
    structure->unit_subtypes = std::vector<std::string>{"Castle", "Knight", "TOWER", "building"};
    {
        const StatsSection section(*structure->stats, *structure);
        QStringList chips;
        for (const QWidget* chip : section.findChildren<QWidget*>("infoChip")) {
            chips << chip->findChild<QLabel*>("chipText")->text();
        }
        EXPECT_EQ(chips, QStringList{"STRUCTURE"});
        EXPECT_EQ(texts(section, "unitSubtype"), QStringList{"KNIGHT"});
    }
    EXPECT_EQ(StatsSection::rankName("king"), QStringLiteral("King"));
    EXPECT_EQ(StatsSection::rankName(std::nullopt), QStringLiteral("?"));
}

TEST(CardPreviewStats, AttackChipsShowARangeOnlyForTheBasicAttack) {
    auto card = unitCard();
    card->stats->slashAtk = 2;
    card->stats->fireAtk = 1;
    card->stats->basicAttackManifests = {"slash"};
    card->stats->attackRange = 3;
    {
        const StatsSection section(*card->stats, *card);
        QStringList chips = texts(section, "attackChip");
        // Stops the test here if the count is wrong, since the next lines index the list.
        ASSERT_EQ(chips.size(), 2);
        // Compares only the ending because an icon comes before the text. Slash is the basic
        // attack and takes the range 3; fire is not, so its chip ends after the value.
        EXPECT_TRUE(chips[0].endsWith("slash: 2 (Range 3)")) << chips[0].toStdString();
        EXPECT_TRUE(chips[1].endsWith("fire: 1")) << chips[1].toStdString();
        EXPECT_TRUE(texts(section, "defenseChip").isEmpty());
        EXPECT_EQ(section.findChild<QWidget*>("defenseManifests"), nullptr);
    }
    EXPECT_EQ(StatsSection::attackRange(*card->stats, "fire"), std::nullopt);
    // A configured attack's own range wins over the stats' range.
    OrderedStringMap<ManifestAttackConfig> configs;
    ManifestAttackConfig slash;
    slash.range = 1;
    configs.set("slash", slash);
    card->stats->manifestAttackConfigs = configs;
    // The stats still say 3, but the slash configuration says 1, and 1 is returned.
    EXPECT_EQ(StatsSection::attackRange(*card->stats, "slash"), 1);
    EXPECT_EQ(card_preview::ManifestChip::getManifestIcon("slash"), QString::fromUtf8("\u2694\uFE0F"));
    // A manifest without an icon of its own gets the question mark.
    EXPECT_EQ(card_preview::ManifestChip::getManifestIcon("ice"), QString::fromUtf8("\u2753"));
}

TEST(CardPreviewStats, ItemSlotsTakeTheirTypesInOrderThenAny) {
    auto card = unitCard();
    card->stats->item_slots = 3;
    // One type for three slots: the first slot takes "weapon" and the two left over read "Any".
    card->stats->item_slot_types = {"weapon"};
    const StatsSection section(*card->stats, *card);
    QStringList tips;
    for (const QWidget* slot : section.findChildren<QWidget*>("slot")) {
        tips << slot->toolTip();
    }
    EXPECT_EQ(tips, (QStringList{"Weapon", "Any", "Any"}));
}

} // namespace
} // namespace zd
