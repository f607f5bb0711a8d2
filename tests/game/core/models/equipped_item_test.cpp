/*
 * Checks how an equipped item's state is built from its card and how it moves on from there. Test
 * cards have their config or effects changed first and are then wrapped in an EquippedItem, whose
 * fields are read straight after construction. Later cases spend uses, start cooldowns or set the
 * counters by hand, then ask the item whether it may still activate or gain kill stacks. A value
 * of -1 stands for no limit, both for remaining uses and for the stack cap.
 */
#include "game/core/models/equipped_item.h"

#include "game/core/models/unit_cards.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

using test::itemCard;

TEST(EquippedItemTest, StartsFromTheItemConfig) {
    auto card = itemCard("lantern");
    card->item_config->uses = 2;
    card->item_config->possessed = true;
    card->item_config->possessed_hp = 6;
    EquippedItem item(card);
    EXPECT_EQ(item.remainingUses, 2);
    EXPECT_EQ(item.currentCooldown, 0);
    EXPECT_EQ(item.killStacks, 0);
    EXPECT_EQ(item.possessedHp, 6);
    EXPECT_EQ(item.getDestinationOnUnequip(), ItemDestination::hand);

    auto plain = itemCard("stick");
    plain->item_config->possessed_hp = 6;
    EquippedItem unlimited(plain);
    EXPECT_EQ(unlimited.remainingUses, -1);
    EXPECT_FALSE(unlimited.possessedHp) << "only a possessed item has possessed HP";
    EXPECT_EQ(unlimited.getDestinationOnUnequip(), ItemDestination::scrap);

    // The extra arguments are the cooldown, the kill stacks and the remaining uses, in that order;
    // the 9 wins over the 2 uses in the config.
    EquippedItem given(card, 1, 4, 9);
    EXPECT_EQ(given.currentCooldown, 1);
    EXPECT_EQ(given.killStacks, 4);
    EXPECT_EQ(given.remainingUses, 9);
}

TEST(EquippedItemTest, UseSpendsUsesAndStartsTheCooldown) {
    auto last = itemCard("flask");
    last->item_config->uses = 1;
    last->item_config->activate_cost = 1;
    EquippedItem flask(last);
    EXPECT_TRUE(flask.canActivate());
    EXPECT_TRUE(flask.use()) << "the last use uses the item up";
    EXPECT_EQ(flask.remainingUses, 0);
    EXPECT_FALSE(flask.canActivate());

    auto wand = itemCard("wand");
    wand->item_config->cooldown_turns = 2;
    wand->item_config->activate_cost = 0;
    EquippedItem item(wand);
    // With unlimited uses the item is not used up, so use() returns false and -1 is not counted
    // down. The cooldown goes from 0 to 2 and blocks activation until it is back at 0. An activate
    // cost of 0 still gives an activated ability, while having no cost gives none.
    EXPECT_FALSE(item.use());
    EXPECT_EQ(item.remainingUses, -1);
    EXPECT_EQ(item.currentCooldown, 2);
    EXPECT_FALSE(item.canActivate());
    item.currentCooldown = 1;
    EXPECT_FALSE(item.canActivate());
    item.currentCooldown = 0;
    EXPECT_TRUE(item.canActivate());

    auto potion = itemCard("potion");
    potion->item_config->consumable = true;
    EXPECT_TRUE(EquippedItem(potion).use()) << "a consumable is used up at once";
    EXPECT_FALSE(EquippedItem(potion).canActivate()) << "no activate cost, no activated ability";

    auto noConfig = std::make_shared<CardModel>();
    noConfig->type = "item";
    EXPECT_FALSE(EquippedItem(noConfig).use());
}

TEST(EquippedItemTest, KillStacksFollowTheFirstKillEffect) {
    auto blade = itemCard("blade");
    blade->effects = {test::effectOf("on_equipped_unit_kills", "grow")};
    EquippedItem item(blade);
    EXPECT_EQ(item.maxKillStacks(), -1);
    item.killStacks = 40;
    EXPECT_TRUE(item.canGainKillStacks()) << "no cap";

    auto capped = itemCard("capped");
    auto effect = test::effectOf("on_equipped_unit_kills", "grow");
    effect.max_stacks = 3;
    // The kill effect stands second, so the cap of 3 has to be found by trigger and not by
    // position. Starting at 2 stacks leaves room for one more.
    capped->effects = {test::effectOf("passive", "shine"), effect};
    EquippedItem cappedItem(capped, 0, 2);
    EXPECT_EQ(cappedItem.maxKillStacks(), 3);
    EXPECT_TRUE(cappedItem.canGainKillStacks());
    cappedItem.killStacks = 3;
    EXPECT_FALSE(cappedItem.canGainKillStacks());

    // Without a kill effect no stacks can be gained, unlike a kill effect without a cap.
    EXPECT_FALSE(EquippedItem(itemCard("plain")).canGainKillStacks());
}

} // namespace
} // namespace zd
