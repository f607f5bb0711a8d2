// A content catalogue file's text through both catalogue readers, the computer deck's and the
// alchemy recipe's, as their loaders read it: each may refuse the text with a reason, nothing else.
// A deck that reads also rolls its rewards, with draws that cycle through [0, 1).

#include "fuzz_support.h"
#include "game/story/ai_deck.h"
#include "game/story/alchemy_recipe.h"
#include "game/story/story_json.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const zd::LogSilence quiet;
    zd::fuzz::readCatchingRefusals([&] {
        const zd::Json root = zd::storyjson::parseObjectText(zd::fuzz::textOf(data, size), "fuzz.json");
        zd::fuzz::readCatchingRefusals([&] {
            const zd::AiDeck deck = zd::AiDeck::fromJson(root);
            if (deck.rewards) {
                int draw = 0;
                deck.rewards->roll([&] { return (draw++ % 10) / 10.0; });
            }
        });
        zd::fuzz::readCatchingRefusals([&] { zd::AlchemyRecipe::fromJson(root); });
    });
    return 0;
}
