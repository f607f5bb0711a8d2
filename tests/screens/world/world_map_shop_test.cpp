// The world map's shop: what its offers show, how a purchase pays and hands out, the one money
// text, and when an object's shop opens, over a recording host.

#include "screens/world/world_shop.h"

#include "screens/world/world_map_hub_fixture.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {
namespace {

using test::WorldHubTest;

// The tests set up a zone, a wallet and a shop on the hub, buy through _buyShopEntry, and then
// read what changed. A purchase touches several places at once: the wallet, the card collection or
// the inventory, and the list of acquisitions shown as notices. Messages, sounds and change calls
// are recorded by the fixture in host.messages, spots and changes, so a refusal can be told from a
// sale. The opening of a shop goes through _interact, with _pendingShop holding the wares while a
// dialogue runs.
ZonePtr shopZone(const Json& json) { return std::make_shared<const Zone>(Zone::fromJson(json, {})); }

ShopEntry entryOf(std::string kind, std::string id, int64_t price) {
    ShopEntry entry;
    entry.kind = std::move(kind);
    entry.id = std::move(id);
    entry.price = price;
    return entry;
}

ItemDef shopItem(std::string id, std::string name, std::string icon) {
    ItemDef item;
    item.id = std::move(id);
    item.name = std::move(name);
    item.icon = std::move(icon);
    return item;
}

// A negative count of decimals acts like 0, so 5.4 becomes "G5". With one decimal 12.26 is rounded
// to "$12.3", and a whole amount is still filled up, 5 with two decimals giving "5.00".
TEST(WorldMoneyText, FollowsTheZonesDecimals) {
    const struct {
        std::string symbol;
        int64_t decimals;
        double amount;
        std::string text;
    } cases[] = {
        {"\u2726", 0, 5, "\u27265"},   {"G", 2, 5, "G5.00"},    {"G", -1, 5.4, "G5"},
        {"$", 1, 12.26, "$12.3"},      {"\u2726", 0, 0, "\u27260"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol + " " + std::to_string(c.decimals));
        EXPECT_EQ(worldMoneyText(c.symbol, c.decimals, c.amount), c.text);
    }
    // The status bar's amount is the same text without the symbol.
    const Zone zone = Zone::fromJson(Json{{"currency", {{"id", "gil"}, {"symbol", "G"}, {"decimals", 2}}}}, {});
    EXPECT_EQ(WorldMapTestScreenState::_moneyAmount(zone, 5), "5.00");
}

class WorldShopTest : public WorldHubTest {
protected:
    WorldShopTest() {
        auto card = test::namedCard("ember", "spell");
        card->name = "Ember Bolt";
        hub->_cardPool = {card};
        hub->_itemCatalog["herb"] = shopItem("herb", "Healing Herb", "\U0001F33F");
        hub->_itemCatalog["blank"] = shopItem("blank", "Blank Token", "");
        hub->_zone = shopZone(Json::object());
    }
    int64_t itemCount(const std::string& id) const {
        const int64_t* count = hub->_world.inventory.find(id);
        return count ? *count : 0;
    }
    // A currency that was never held gives nullopt, which is not the same as a balance of 0. The
    // purchase table relies on this to see whether a wallet entry was made.
    std::optional<double> balance(const std::string& currency = "credits") const {
        const double* held = hub->_wallet.find(currency);
        return held ? std::optional<double>(*held) : std::nullopt;
    }
};

TEST_F(WorldShopTest, OffersNameCardsAndItemsAndFallBackToTheirIds) {
    // The entry of kind "relic" is still found in the item catalog: whatever is not a card is
    // looked up as an item. The ids "ghost" and "nothing" are in neither the pool nor the catalog.
    hub->_shop = std::vector<ShopEntry>{entryOf("card", "ember", 5), entryOf("card", "ghost", 3),
                                        entryOf("item", "herb", 2), entryOf("relic", "blank", 1),
                                        entryOf("item", "nothing", 0)};
    const std::vector<ShopOffer> offers = hub->_shopOffers();
    ASSERT_EQ(offers.size(), 5U);
    // A card offer has no icon, even when the card is unknown and only its id can be shown. An
    // item without an icon of its own gets the question mark, whether or not the catalog knows it.
    const struct {
        std::string name;
        std::optional<std::string> icon;
        bool card;
    } expected[] = {{"Ember Bolt", std::nullopt, true},
                    {"ghost", std::nullopt, false},
                    {"Healing Herb", "\U0001F33F", false},
                    {"Blank Token", "\u2754", false},
                    {"nothing", "\u2754", false}};
    for (size_t i = 0; i < offers.size(); ++i) {
        SCOPED_TRACE(i);
        // Offers keep the order of the shop's entries, so index i means the same ware in both
        // lists.
        EXPECT_EQ(offers[i].entry, (*hub->_shop)[i]);
        EXPECT_EQ(offers[i].name, expected[i].name);
        EXPECT_EQ(offers[i].icon, expected[i].icon);
        EXPECT_EQ(offers[i].card != nullptr, expected[i].card);
    }
    hub->_shop.reset();
    EXPECT_TRUE(hub->_shopOffers().empty());
}

TEST_F(WorldShopTest, APurchasePaysAndHandsOutOrIsRefused) {
    // An empty "held" means no wallet entry at all. Paying is a plain subtraction, 3.5 less 2
    // leaving 1.5, and a price equal to the balance is enough. A free ware is sold without any
    // entry and leaves one of 0, while a refusal leaves the wallet as it was, with no entry made.
    // Unknown ids are still sold and counted under that id.
    const struct {
        const char* label;
        std::optional<double> held;
        ShopEntry entry;
        std::optional<double> after;
        int64_t cards;
        int64_t items;
        std::string notice;
        std::optional<std::string> icon;
        bool toast;
    } cases[] = {
        {"exact balance", 5, entryOf("card", "ember", 5), 0, 1, 0, "Ember Bolt", std::nullopt, false},
        {"unknown card", 10, entryOf("card", "ghost", 4), 6, 1, 0, "ghost", std::nullopt, false},
        {"known item", 3.5, entryOf("item", "herb", 2), 1.5, 0, 1, "Healing Herb", "\U0001F33F", false},
        {"unknown item", 1, entryOf("gem", "opal", 1), 0, 0, 1, "opal", "\u2754", false},
        {"free without a wallet", std::nullopt, entryOf("item", "herb", 0), 0, 0, 1, "Healing Herb", "\U0001F33F",
         false},
        {"too dear", 4, entryOf("card", "ember", 5), 4, 0, 0, "", std::nullopt, true},
        {"nothing held", std::nullopt, entryOf("item", "herb", 1), std::nullopt, 0, 0, "", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a new hub, so the card and the item set up by the constructor have to be
        // entered again. The tokens left by one purchase cannot reach the next.
        makeHub();
        auto ember = test::namedCard("ember", "spell");
        ember->name = "Ember Bolt";
        hub->_cardPool = {ember};
        hub->_itemCatalog["herb"] = shopItem("herb", "Healing Herb", "\U0001F33F");
        hub->_zone = shopZone(Json::object());
        hub->_collection = CardCollection();
        hub->_world.inventory = {};
        hub->_wallet = {};
        if (c.held) {
            hub->_wallet.set("credits", *c.held);
        }
        hub->_shop = std::vector<ShopEntry>{c.entry};
        // These records belong to the fixture and not to the hub, so a new hub does not empty
        // them. They are cleared last, after the setup, so that they hold the purchase alone.
        host.messages.clear();
        spots.clear();
        changes = 0;

        hub->_buyShopEntry(c.entry);

        EXPECT_EQ(balance(), c.after);
        // Both counts are asked for the same id, so an item that landed among the cards, or a card
        // in the bag, would show.
        EXPECT_EQ(hub->_collection.countOf(c.entry.id), c.cards);
        EXPECT_EQ(itemCount(c.entry.id), c.items);
        // The shop stays open after a sale as well as after a refusal.
        ASSERT_TRUE(hub->_shop.has_value());
        if (c.toast) {
            ASSERT_EQ(host.messages.size(), 1U);
            // The refusal names the default currency, as the zone defines none. Nothing else may
            // happen with it: no notice, no sound and no change call.
            EXPECT_EQ(host.messages[0].first, "Not enough Credits.");
            EXPECT_TRUE(hub->_acquisitions.empty());
            EXPECT_TRUE(spots.empty());
            EXPECT_EQ(changes, 0);
            continue;
        }
        EXPECT_TRUE(host.messages.empty());
        ASSERT_FALSE(spots.empty());
        EXPECT_EQ(spots[0], "item_equip");
        ASSERT_EQ(hub->_acquisitions.size(), 1U);
        const Acquisition& gain = hub->_acquisitions[0];
        EXPECT_EQ(gain.amount, 1);
        EXPECT_EQ(gain.name, c.notice);
        // The notice carries a card only if the pool knows it; the unknown card is named by its id
        // alone.
        EXPECT_EQ(gain.card != nullptr, c.entry.kind == "card" && c.entry.id == "ember");
        EXPECT_EQ(gain.icon, c.icon);
        EXPECT_GE(changes, 1);
    }
}

TEST_F(WorldShopTest, TheZonesCurrencyPaysAndNamesTheRefusal) {
    hub->_zone = shopZone(Json{{"currency", {{"id", "gil"}, {"symbol", "G"}, {"name", "Gil"}, {"decimals", 2}}}});
    // The 100 credits would easily cover the price of 3, so the refusal shows that only the zone's
    // own currency is counted.
    hub->_wallet.set("credits", 100);
    hub->_wallet.set("gil", 2);
    hub->_buyShopEntry(entryOf("item", "herb", 3));
    ASSERT_EQ(host.messages.size(), 1U);
    EXPECT_EQ(host.messages[0].first, "Not enough Gil.");
    EXPECT_EQ(balance("credits"), 100);
    EXPECT_EQ(balance("gil"), 2);

    // Twice the same item: two in the bag and two notices.
    hub->_wallet.set("gil", 6);
    hub->_buyShopEntry(entryOf("item", "herb", 3));
    hub->_buyShopEntry(entryOf("item", "herb", 3));
    EXPECT_EQ(itemCount("herb"), 2);
    EXPECT_EQ(hub->_acquisitions.size(), 2U);
    EXPECT_EQ(balance("gil"), 0);
    EXPECT_EQ(balance("credits"), 100);
}

TEST_F(WorldShopTest, WithoutAZoneNothingIsBought) {
    hub->_zone.reset();
    // The wallet could pay, so it is the absent zone alone that stops the purchase, and it does so
    // without a message or a sound.
    hub->_wallet.set("credits", 10);
    hub->_buyShopEntry(entryOf("item", "herb", 1));
    EXPECT_EQ(balance(), 10);
    EXPECT_EQ(itemCount("herb"), 0);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(spots.empty());
}

TEST_F(WorldShopTest, AnObjectsShopOpensAtOnceOrWhenItsDialogueEnds) {
    const std::vector<ShopEntry> wares{entryOf("item", "herb", 2)};
    auto stall = std::make_shared<Interactable>();
    stall->shop = wares;
    // The stall has no dialogue, so its shop opens within this call.
    hub->_interact(stall);
    EXPECT_EQ(hub->_shop, wares);
    EXPECT_EQ(spots, (std::vector<std::string>{"selection_confirm", "menu_open"}));

    hub->_shop.reset();
    spots.clear();
    auto keeper = std::make_shared<Interactable>();
    keeper->shop = wares;
    StoryBeat line;
    line.text = "Welcome, traveller.";
    keeper->dialogue.add(std::move(line));
    hub->_interact(keeper);
    EXPECT_FALSE(hub->_shop.has_value());
    // The wares wait here while the beat is shown, and the shop itself stays closed.
    EXPECT_EQ(hub->_pendingShop, wares);
    ASSERT_NE(hub->_currentBeat(), nullptr);
    // The dialogue has a single beat, so one step ends it and moves the waiting wares into the
    // open shop.
    hub->_advanceBeat();
    EXPECT_EQ(hub->_shop, wares);
    EXPECT_FALSE(hub->_pendingShop.has_value());
    // The shop that waited for the dialogue opens without the opening sound.
    EXPECT_EQ(std::count(spots.begin(), spots.end(), "menu_open"), 0);
}

} // namespace
} // namespace zd
