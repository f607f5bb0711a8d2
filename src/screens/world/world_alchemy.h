#pragma once

// The world map's alchemy: the materials cards break down into, what one card yields, and the
// recipes as the alchemy panel shows them.

#include "game/story/alchemy_recipe.h"
#include "game/story/insertion_ordered.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

struct CardModel;

struct MaterialDef {
    std::string id;
    std::string name;
    // The emoji shown as the material's picture.
    std::string icon;
};

// The known materials, in the order the panel lists them.
const std::vector<MaterialDef>& alchemyMaterials();
// The table's entry of that id, or none.
const MaterialDef* findAlchemyMaterial(const std::string& id);
// A material's name, or its id when the table does not know it.
std::string alchemyMaterialName(const std::string& id);
// A material's icon, or "✨" when the table does not know it.
std::string alchemyMaterialIcon(const std::string& id);

// What disenchanting one copy of the card gives: arcane dust by rarity, one essence by karma and
// a prismatic shard for rare and rarer cards, in that order.
InsertionOrderedMap<int64_t> disenchantYield(const CardModel& card);
// "+2 Arcane Dust, +1 Void Essence": each amount and the material's name (else its id).
std::string yieldSummary(const InsertionOrderedMap<int64_t>& yield);

// A learnt recipe with its product's name and icon (none for a card).
struct RecipeView {
    AlchemyRecipe recipe;
    std::string outputName;
    std::optional<std::string> outputIcon;
};

// Whether a recipe's product is one the crafting hands out: a card, an item or a material.
bool isCraftableOutput(const RecipeOutput& output);
// Whether the materials cover every cost of the recipe (absent counting 0) and its product is one
// that can be crafted. A recipe without a cost is always covered.
bool affordable(const AlchemyRecipe& recipe, const InsertionOrderedMap<int64_t>& materials);

} // namespace zd
