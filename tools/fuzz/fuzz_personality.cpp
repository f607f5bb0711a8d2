// A personality file's text through the personality reader; an accepted personality must also
// read back the same from what the writer makes of it.

#include "fuzz_support.h"
#include "game/ai/ai_personality_manager.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zd::fuzz::readCatchingRefusals([&] {
        auto personality = zd::AIPersonalityManager::readPersonality(zd::fuzz::textOf(data, size),
                                                                     "assets/ai_personalities/fuzz.json");
        const std::string stamp = "2026-01-01T00:00:00.000";
        const auto again = zd::AIPersonality::fromJson(personality.toJson(stamp));
        // The writer always writes the current version and stamps a missing creation time.
        personality.version = 2;
        personality.createdAt = personality.createdAt.value_or(stamp);
        if (!(again == personality)) {
            std::abort();
        }
    });
    return 0;
}
