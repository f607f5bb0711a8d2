/*
 * Reads alchemy recipes from JSON into a catalogue keyed by id. Each file's root becomes one
 * AlchemyRecipe, whose product is read by RecipeOutput::fromJson, and the first recipe with a
 * given id is kept.
 */
#include "game/story/alchemy_recipe.h"

#include "game/story/catalogue_files.h"
#include "game/story/story_json.h"

#include <nlohmann/json.hpp>

namespace zd {

// Absent keys fall back one by one, so an output with only an id means one material of that id.
RecipeOutput RecipeOutput::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields fields(json, path);
    RecipeOutput output;
    output.kind = fields.text("kind").value_or("material");
    output.id = fields.text("id").value_or("?");
    output.amount = fields.truncatedInteger("amount").value_or(1);
    return output;
}

AlchemyRecipe AlchemyRecipe::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields fields(json, path);
    AlchemyRecipe recipe;
    recipe.id = fields.text("id").value_or("?");
    recipe.name = fields.text("name").value_or("?");
    recipe.description = fields.text("description").value_or("");
    if (const auto cost = fields.find("cost")) {
        for (const auto& [material, amount] : storyjson::readObject(*cost.value, cost.path).items()) {
            // The child path puts the material's name into the error when its amount is of the
            // wrong kind.
            recipe.cost.set(material,
                            storyjson::readTruncatedInteger(amount, storyjson::childPath(cost.path, material)));
        }
    }
    // No output reads as an empty one: a material of unknown id.
    if (const auto output = fields.find("output")) {
        recipe.output = RecipeOutput::fromJson(*output.value, output.path);
    }
    return recipe;
}

QCoro::Task<InsertionOrderedMap<AlchemyRecipe>> loadRecipeCatalog() {
    InsertionOrderedMap<AlchemyRecipe> recipes;
    forEachCatalogueFile("assets/recipes/", [&](const Json& root) -> std::string {
        AlchemyRecipe recipe = AlchemyRecipe::fromJson(root);
        // Copied before the move below, since the id is returned whether or not the recipe was
        // stored.
        const std::string id = recipe.id;
        if (!recipes.contains(id)) {
            recipes.set(id, std::move(recipe));
        }
        return id;
    });
    co_return recipes;
}

} // namespace zd
