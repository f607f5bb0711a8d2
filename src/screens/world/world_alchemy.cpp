/*
 * Holds the table of materials and the rules that turn cards into materials and compare materials
 * with recipe costs. The ids that disenchantYield writes must match the table, since yieldSummary
 * looks names up there and falls back to the bare id.
 */
#include "screens/world/world_alchemy.h"

#include "models/card_model.h"

#include <algorithm>

namespace zd {

const std::vector<MaterialDef>& alchemyMaterials() {
    // Built on the first call and never changed afterwards, so the pointers findAlchemyMaterial
    // returns into it stay valid while the program runs.
    static const std::vector<MaterialDef> materials = {
        {"arcane_dust", "Arcane Dust", "\u2728"},
        {"radiant_essence", "Radiant Essence", "\u2600\uFE0F"},
        {"void_essence", "Void Essence", "\U0001F311"},
        {"gray_essence", "Gray Essence", "\u2696\uFE0F"},
        {"prismatic_shard", "Prismatic Shard", "\U0001F48E"},
    };
    return materials;
}

const MaterialDef* findAlchemyMaterial(const std::string& id) {
    const std::vector<MaterialDef>& materials = alchemyMaterials();
    const auto found = std::find_if(materials.begin(), materials.end(),
                                    [&](const MaterialDef& material) { return material.id == id; });
    return found == materials.end() ? nullptr : &*found;
}

std::string alchemyMaterialName(const std::string& id) {
    const MaterialDef* material = findAlchemyMaterial(id);
    return material ? material->name : id;
}

std::string alchemyMaterialIcon(const std::string& id) {
    const MaterialDef* material = findAlchemyMaterial(id);
    return material ? material->icon : std::string("\u2728");
}

// An epic card with black karma gives 3 arcane_dust, 1 void_essence and 1 prismatic_shard. An
// unlisted rarity gives 1 dust and no shard, and any karma other than white or black gives
// gray_essence.
InsertionOrderedMap<int64_t> disenchantYield(const CardModel& card) {
    InsertionOrderedMap<int64_t> yield;
    int64_t dust = 1;
    if (card.rarity == "rare") {
        dust = 2;
    } else if (card.rarity == "epic") {
        dust = 3;
    } else if (card.rarity == "legendary") {
        dust = 5;
    }
    yield.set("arcane_dust", dust);
    if (card.karma == "white") {
        yield.set("radiant_essence", 1);
    } else if (card.karma == "black") {
        yield.set("void_essence", 1);
    } else {
        yield.set("gray_essence", 1);
    }
    if (card.rarity == "rare" || card.rarity == "epic" || card.rarity == "legendary") {
        yield.set("prismatic_shard", 1);
    }
    return yield;
}

std::string yieldSummary(const InsertionOrderedMap<int64_t>& yield) {
    std::string summary;
    for (const auto& [id, amount] : yield) {
        // The separator goes before every entry but the first, so an empty yield gives an empty
        // string.
        if (!summary.empty()) {
            summary += ", ";
        }
        summary += "+" + std::to_string(amount) + " " + alchemyMaterialName(id);
    }
    return summary;
}

bool isCraftableOutput(const RecipeOutput& output) {
    return output.kind == "card" || output.kind == "item" || output.kind == "material";
}

bool affordable(const AlchemyRecipe& recipe, const InsertionOrderedMap<int64_t>& materials) {
    if (!isCraftableOutput(recipe.output)) {
        return false;
    }
    // Each cost is checked by itself: holding 2 against a need of 3 fails the whole recipe,
    // however much there is of the rest.
    return std::all_of(recipe.cost.begin(), recipe.cost.end(), [&](const auto& entry) {
        const int64_t* held = materials.find(entry.first);
        return (held ? *held : 0) >= entry.second;
    });
}

} // namespace zd
