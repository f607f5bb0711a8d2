// An effect or sound file's text through the effect and sound record readers, and each record
// read through its writer and back: what is written must read back as the same record.

#include "fuzz_support.h"
#include "platform/json_text.h"
#include "vfx/sfx_definition.h"
#include "vfx/vfx_definition.h"

#include <cstdlib>

namespace {

template <typename Record> void readBack(const Record& record) {
    const auto again = Record::fromJson(zd::parseJsonText(record.toJson().dump(), "written"));
    if (!(again == record)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zd::fuzz::readCatchingRefusals([&] {
        const auto document = zd::parseJsonText(zd::fuzz::textOf(data, size), "assets/vfx/fuzz.json");
        if (!document.is_object()) {
            return;
        }
        if (const auto effects = document.find("effects"); effects != document.end() && effects->is_array()) {
            for (const auto& effect : *effects) {
                readBack(zd::VfxDefinition::fromJson(effect, "effect"));
            }
        }
        if (const auto sounds = document.find("sounds"); sounds != document.end() && sounds->is_array()) {
            for (const auto& sound : *sounds) {
                readBack(zd::SfxDefinition::fromJson(sound, "sound"));
            }
        }
    });
    return 0;
}
