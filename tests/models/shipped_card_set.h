#pragma once

#include "models/card_model.h"
#include "platform/asset_bundle.h"

#include <map>
#include <string>
#include <vector>

namespace zd {
struct HeadlessCardSet;
}

namespace zd::test {

// The assets the build copies beside the test programs.
const AssetBundle& shippedAssets();

struct ShippedCard {
    std::string path;
    std::string folder; // "major_arcana", "minor_arcana" or "tokens"
    CardModel card;
};

// Every card file of the three card folders, read once; a file that does not read fails the
// test that first asks for the set.
const std::vector<ShippedCard>& shippedCards();

// The shipped cards by id.
const std::map<std::string, const CardModel*>& shippedCardsById();

// The parsed JSON documents of every ".json" asset under a folder such as "assets/ai_decks/";
// a file that does not parse fails the test.
std::vector<std::pair<std::string, Json>> shippedJsonFiles(const std::string& prefix);

// The shipped cards as a headless match reads them, read once; a set that does not read fails
// the test that first asks for it.
const HeadlessCardSet& shippedHeadlessCards();

} // namespace zd::test
