// The shop's operations on the world map's hub: opening a shop, its offers and a purchase.

#include "screens/world/world_map_test_screen_state.h"

#include "screens/world/world_shop.h"

namespace zd {

namespace {

constexpr const char* kShopUnknownIcon = "\u2754";

} // namespace

// The shop counts as open while _shop holds a value, even an empty list; story events and the
// map's keys are held back until it is reset.
void WorldMapTestScreenState::_openShop(const std::vector<ShopEntry>& shop) {
    _shop = shop;
    if (playSpot) {
        playSpot("menu_open");
    }
    _rebuild();
}

std::vector<ShopOffer> WorldMapTestScreenState::_shopOffers() const {
    std::vector<ShopOffer> offers;
    if (!_shop) {
        return offers;
    }
    offers.reserve(_shop->size());
    for (const ShopEntry& entry : *_shop) {
        ShopOffer offer;
        offer.entry = entry;
        if (entry.kind == "card") {
            offer.card = _cardDef(entry.id);
            offer.name = offer.card ? offer.card->name : entry.id;
        } else {
            const auto item = _itemCatalog.find(entry.id);
            offer.name = item != _itemCatalog.end() ? item->second.name : entry.id;
            offer.icon = item != _itemCatalog.end() && !item->second.icon.empty() ? item->second.icon
                                                                                   : std::string(kShopUnknownIcon);
        }
        offers.push_back(std::move(offer));
    }
    return offers;
}

// Pays first, then hands over one piece and reports the gain. A balance equal to the price is
// enough: 50 held against a price of 50 leaves 0, while 49 shows the toast and changes nothing.
// There is no wait inside, so payment and goods land in the same call.
void WorldMapTestScreenState::_buyShopEntry(const ShopEntry& entry) {
    if (!_zone) {
        return;
    }
    const ZonePtr zone = _zone;
    const double* held = _wallet.find(zone->currencyId);
    // A currency that was never held counts as 0, so an entry with a price above that is refused.
    const double balance = held ? *held : 0.0;
    const auto price = static_cast<double>(entry.price);
    if (balance < price) {
        _toast("Not enough " + zone->currencyName + ".");
        return;
    }
    _wallet.set(zone->currencyId, balance - price);
    if (playSpot) {
        playSpot("item_equip");
    }
    if (entry.kind == "card") {
        _collection.add(entry.id, 1);
        CardModelPtr card = _cardDef(entry.id);
        std::string name = card ? card->name : entry.id;
        _notifyGain(1, std::move(name), std::move(card));
    } else {
        _world.addItem(entry.id, 1);
        const auto item = _itemCatalog.find(entry.id);
        std::string name = item != _itemCatalog.end() ? item->second.name : entry.id;
        std::string icon = item != _itemCatalog.end() && !item->second.icon.empty() ? item->second.icon
                                                                                    : std::string(kShopUnknownIcon);
        _notifyGain(1, std::move(name), nullptr, std::move(icon));
    }
    _rebuild();
}

} // namespace zd
