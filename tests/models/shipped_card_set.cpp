/*
 * Reads the card assets that lie beside the test executable and hands them out as parsed JSON, as
 * card models and as a headless card set. The bundle, the card list, the id index and the headless
 * set are function-local statics built on first use, while shippedJsonFiles parses again at each
 * call. Files that cannot be read are recorded as test failures and skipped, so the rest still
 * load.
 */
#include "models/shipped_card_set.h"

#include "game/sim/headless_match.h"

#include "platform/files.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zd::test {

const AssetBundle& shippedAssets() {
    static const AssetBundle bundle(executableFolder());
    return bundle;
}

std::vector<std::pair<std::string, Json>> shippedJsonFiles(const std::string& prefix) {
    std::vector<std::pair<std::string, Json>> out;
    for (const std::string& path : shippedAssets().list(prefix)) {
        // The length is tested first because path.size() - 5 would wrap round for a shorter path.
        if (path.size() < 5 || path.compare(path.size() - 5, 5, ".json") != 0)
            continue;
        const auto text = shippedAssets().loadString(path);
        if (!text) {
            ADD_FAILURE() << "cannot read " << path;
            continue;
        }
        try {
            out.emplace_back(path, Json::parse(*text));
        } catch (const std::exception& error) {
            ADD_FAILURE() << path << ": " << error.what();
        }
    }
    return out;
}

const std::vector<ShippedCard>& shippedCards() {
    static const std::vector<ShippedCard> cards = [] {
        std::vector<ShippedCard> out;
        for (const std::string folder : {"major_arcana", "minor_arcana", "tokens"}) {
            for (auto& [path, json] : shippedJsonFiles("assets/cards/" + folder + "/")) {
                try {
                    out.push_back({path, folder, CardModel::fromJson(json, path)});
                } catch (const std::exception& error) {
                    ADD_FAILURE() << path << ": " << error.what();
                }
            }
        }
        return out;
    }();
    return cards;
}

const std::map<std::string, const CardModel*>& shippedCardsById() {
    static const std::map<std::string, const CardModel*> byId = [] {
        std::map<std::string, const CardModel*> out;
        // emplace keeps the first card of an id and ignores later ones. The pointers stay valid
        // because the list is never changed once built.
        for (const ShippedCard& entry : shippedCards())
            out.emplace(entry.card.id, &entry.card);
        return out;
    }();
    return byId;
}

const HeadlessCardSet& shippedHeadlessCards() {
    static const HeadlessCardSet set = [] {
        std::string error;
        auto loaded = HeadlessCardSet::load(shippedAssets(), &error);
        EXPECT_TRUE(loaded.has_value()) << error;
        // A failed load still leaves a default set, so there is an object to refer to.
        return loaded.value_or(HeadlessCardSet{});
    }();
    return set;
}

} // namespace zd::test
