// A story episode file's text through the episode reader, then written and read again: what
// was written must read back as the same episode, and be written the same way again.

#include "fuzz_support.h"
#include "game/story/story_episode.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Unknown beat types warn on every read; no one reads those lines here.
    const zd::LogSilence quiet;
    zd::fuzz::readCatchingRefusals([&] {
        const auto episode = zd::StoryEpisode::fromJsonText(zd::fuzz::textOf(data, size), "fuzz.json");
        const zd::Json written = episode.toJson();
        try {
            const auto again = zd::StoryEpisode::fromJson(written);
            if (!(again == episode) || again.toJson() != written) {
                std::abort();
            }
        } catch (...) {
            // A written episode that its own reader refuses is a finding too.
            std::abort();
        }
    });
    return 0;
}
