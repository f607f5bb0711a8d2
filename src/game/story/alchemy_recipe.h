#pragma once

// What the world map's alchemy can make: a recipe's cost in materials and its product. Immutable
// values, read from "assets/recipes/".

#include "game/story/insertion_ordered.h"
#include "models/json_value.h"

#include <QCoroTask>

#include <cstdint>
#include <string>

namespace zd {

struct RecipeOutput {
    // "card", "item" or "material", as the crafting knows them.
    std::string kind = "material";
    std::string id = "?";
    int64_t amount = 1;

    // Throws StoryScriptError naming the key's path.
    static RecipeOutput fromJson(const Json& json, const std::string& path = {});
    bool operator==(const RecipeOutput&) const = default;
};

struct AlchemyRecipe {
    std::string id = "?";
    std::string name = "?";
    std::string description;
    // Material id to amount, in file order.
    InsertionOrderedMap<int64_t> cost;
    RecipeOutput output;

    // Strict about kinds; throws StoryScriptError naming the key's path.
    static AlchemyRecipe fromJson(const Json& json, const std::string& path = {});
    bool operator==(const AlchemyRecipe&) const = default;
};

// Every recipe under "assets/recipes/" (sub-folders too) by id; a file that cannot be read, or
// whose id an earlier file gave, is left out and told once (forEachCatalogueFile). Read afresh on
// every call.
QCoro::Task<InsertionOrderedMap<AlchemyRecipe>> loadRecipeCatalog();

} // namespace zd
