/*
 * Walks the shipped card JSON, gathers the image paths it names at whatever depth, and requires
 * the art loader to return a picture for each.
 */
#include "platform/asset_bundle.h"
#include "widgets/art_loader.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

void collectImagePaths(const nlohmann::ordered_json& value, std::vector<std::string>& paths) {
    if (value.is_object()) {
        for (const auto& [key, inner] : value.items()) {
            // An imagePath that is not a string goes to the recursive call, where a null or a
            // number adds nothing.
            if (key == "imagePath" && inner.is_string()) {
                paths.push_back(inner.get<std::string>());
            } else {
                collectImagePaths(inner, paths);
            }
        }
    } else if (value.is_array()) {
        for (const auto& inner : value) {
            collectImagePaths(inner, paths);
        }
    }
}

// Every picture a shipped card names is in the built assets and decodes.
TEST(ShippedCardArt, EveryImagePathLoads) {
    clearArtCache();
    std::vector<std::string> paths;
    for (const std::string& file : AssetBundle::instance().list("assets/cards/")) {
        // The size test comes first because size() - 5 would wrap around for a shorter name.
        if (file.size() < 5 || file.compare(file.size() - 5, 5, ".json") != 0) {
            continue;
        }
        const auto text = AssetBundle::instance().loadString(file);
        ASSERT_TRUE(text.has_value()) << file;
        // With exceptions off, text that does not parse gives a discarded value, neither object
        // nor array, so it adds no paths.
        collectImagePaths(nlohmann::ordered_json::parse(*text, nullptr, false), paths);
    }
    // With no paths the loop below would pass without checking anything.
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths) {
        EXPECT_FALSE(loadArtImage(path).isNull()) << path;
    }
}

} // namespace
} // namespace zd
