// The world map's alchemy: disenchanting cards into materials, learning recipes and crafting.

#include "screens/world/world_map_test_screen_state.h"

#include "screens/world/world_map_host.h"

#include <limits>

namespace zd {

namespace {

// Counts held to the 64-bit range instead of wrapping.
int64_t alchemySaturatingAdd(int64_t held, int64_t delta) {
    // The limit is moved by delta instead of the sum being tested, because the sum itself could
    // overflow. With held at kMax - 2 and delta 5, held exceeds kMax - 5 and the result is kMax.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    if (delta > 0 && held > kMax - delta) {
        return kMax;
    }
    if (delta < 0 && held < kMin - delta) {
        return kMin;
    }
    return held + delta;
}

// Adds delta to a count of the map; a count of 0 or less leaves it.
void alchemyAddCount(InsertionOrderedMap<int64_t>& counts, const std::string& id, int64_t delta) {
    // A missing id counts as 0. Taking 3 from a held 3 gives 0 and erases the entry, so whatever
    // this function leaves under the id is positive.
    const int64_t* held = counts.find(id);
    const int64_t count = alchemySaturatingAdd(held ? *held : 0, delta);
    if (count > 0) {
        counts.set(id, count);
    } else {
        counts.erase(id);
    }
}

} // namespace

// Views follow the order of _recipes, and an id the catalog lacks is skipped. Each view starts
// with the raw output id and a placeholder icon, which the branch for the output's kind then
// replaces where it knows better.
std::vector<RecipeView> WorldMapTestScreenState::_knownRecipes() const {
    std::vector<RecipeView> views;
    for (const std::string& id : _recipes) {
        const AlchemyRecipe* recipe = _recipeCatalog.find(id);
        if (recipe == nullptr) {
            continue;
        }
        const RecipeOutput& output = recipe->output;
        RecipeView view{*recipe, output.id, std::string("\u2754")};
        if (output.kind == "item") {
            const auto item = _itemCatalog.find(output.id);
            if (item != _itemCatalog.end()) {
                view.outputName = item->second.name;
                // An item without an icon keeps the placeholder.
                if (!item->second.icon.empty()) {
                    view.outputIcon = item->second.icon;
                }
            }
        } else if (output.kind == "card") {
            const CardModelPtr card = _cardDef(output.id);
            view.outputName = card ? card->name : output.id;
            // Cards show no icon, so the placeholder has to be cleared, not merely left alone.
            view.outputIcon = std::nullopt;
        } else if (output.kind == "material") {
            view.outputName = alchemyMaterialName(output.id);
            view.outputIcon = alchemyMaterialIcon(output.id);
        }
        views.push_back(std::move(view));
    }
    return views;
}

// The card is taken by value so that the coroutine keeps it alive while the dialog is open. The
// checks before the dialog spare the player a pointless question.
QCoro::Task<void> WorldMapTestScreenState::_disenchant(CardModelPtr card) {
    if (!card) {
        co_return;
    }
    if (card->isRelic()) {
        _toast("Relics cannot be disenchanted.");
        co_return;
    }
    if (_collection.countOf(card->id) <= 0) {
        co_return;
    }
    // This copy lives in the coroutine, so it can still be read after the wait when the screen
    // itself is gone.
    const std::shared_ptr<bool> alive = m_alive;
    // Worked out once before the dialog, so the amounts the player agrees to are the amounts
    // booked.
    const InsertionOrderedMap<int64_t> yield = disenchantYield(*card);
    const std::string summary = yieldSummary(yield);
    const bool yes = co_await m_host.confirm("Disenchant " + card->name + "?",
                                             "This destroys one copy and yields:\n" + summary, "Cancel", "Disenchant");
    // The map ran on while the dialog was open: the copy may have gone meanwhile.
    if (!*alive || !yes || _collection.countOf(card->id) <= 0) {
        co_return;
    }
    // Nothing suspends from here on, so the card's removal and the materials' arrival cannot be
    // split by another action.
    _collection.add(card->id, -1);
    for (const auto& [id, amount] : yield) {
        alchemyAddCount(_materials, id, amount);
    }
    if (playSpot) {
        playSpot("card_discard");
    }
    _toast("Disenchanted " + card->name + " \u2192 " + summary);
    _rebuild();
}

void WorldMapTestScreenState::_craft(const AlchemyRecipe& recipe) {
    // A product of another kind would take the cost and give nothing.
    if (!isCraftableOutput(recipe.output)) {
        _toast("Nothing can be crafted from " + recipe.name + ".");
        return;
    }
    // The whole cost is checked before any of it is taken. With 5 of one material and 1 of
    // another, a cost of 2 and 3 stops at the second and leaves the first at 5.
    for (const auto& [id, need] : recipe.cost) {
        const int64_t* held = _materials.find(id);
        if ((held ? *held : 0) < need) {
            _toast("Not enough " + alchemyMaterialName(id) + ".");
            return;
        }
    }
    for (const auto& [id, need] : recipe.cost) {
        // The lowest 64-bit value has no positive counterpart, and negating it would overflow, so
        // the highest value stands in.
        alchemyAddCount(_materials, id,
                        need == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -need);
    }
    const RecipeOutput& output = recipe.output;
    if (output.kind == "card") {
        _collection.add(output.id, output.amount);
        const CardModelPtr card = _cardDef(output.id);
        _notifyGain(output.amount, card ? card->name : output.id, card);
    } else if (output.kind == "item") {
        // An item missing from the catalog is still added to the inventory; only its notice falls
        // back to the id and the placeholder icon.
        alchemyAddCount(_world.inventory, output.id, output.amount);
        const auto item = _itemCatalog.find(output.id);
        const bool known = item != _itemCatalog.end();
        _notifyGain(output.amount, known ? item->second.name : output.id, nullptr,
                    known && !item->second.icon.empty() ? item->second.icon : std::string("\u2754"));
    } else {
        // Any kind that passed isCraftableOutput and is neither card nor item is booked as a
        // material. The cost is already gone by now, so an output may be a material that was also
        // spent.
        alchemyAddCount(_materials, output.id, output.amount);
        _toast("Crafted " + std::to_string(output.amount) + "\u00D7 " + alchemyMaterialName(output.id));
    }
    if (playSpot) {
        playSpot("spell_buff");
    }
    _rebuild();
}

void WorldMapTestScreenState::_learnRecipe(const ItemDef& item) {
    if (!item.grantsRecipe) {
        return;
    }
    // A known recipe leaves the set as it is and only shows a toast; both outcomes end in a
    // rebuild.
    if (_recipes.contains(*item.grantsRecipe)) {
        _toast("Recipe already known: " + item.name);
    } else {
        _recipes.insert(*item.grantsRecipe);
        _notifyGain(1, item.name, nullptr, item.icon, std::string("RECIPE LEARNED"), false);
    }
    _rebuild();
}

} // namespace zd
