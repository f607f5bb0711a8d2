// A card file's text through the card reader, as the card import and the stored rows read it.

#include "fuzz_support.h"
#include "models/card_model.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zd::fuzz::readCatchingRefusals([&] {
        const zd::CardModel card = zd::CardModel::fromJsonText(zd::fuzz::textOf(data, size), "fuzz.json");
        // What the game does with a card it has read: write it out, read that back, ask it.
        const zd::CardModel again = zd::CardModel::fromJson(card.toJson(), "again");
        (void)card.toJson().dump(-1, ' ', false, zd::Json::error_handler_t::replace);
        for (const auto& effect : again.effects) {
            (void)effect.effectiveCosts();
            (void)effect.effectiveIntValue();
            (void)effect.effectiveValue();
        }
    });
    return 0;
}
