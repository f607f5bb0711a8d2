// A world data file's text through each of the world's readers: as a zone (with a small object
// catalog to resolve placements against), as a person and as an object type.

#include "fuzz_support.h"
#include "platform/log.h"
#include "screens/world/world_map_models.h"
#include "screens/world/world_map_zones.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const zd::LogSilence quiet;
    static const zd::ObjectCatalog catalog = [] {
        zd::ObjectDef crate;
        crate.id = "crate";
        crate.blocks = true;
        return zd::ObjectCatalog{{"crate", crate}};
    }();
    const std::string_view text = zd::fuzz::textOf(data, size);
    zd::fuzz::readCatchingRefusals([&] { (void)zd::Zone::fromJsonText(text, "assets/world_maps/fuzz.json", catalog); });
    zd::fuzz::readCatchingRefusals([&] { (void)zd::Npc::fromJsonText(text, "assets/npcs/fuzz.json"); });
    zd::fuzz::readCatchingRefusals([&] { (void)zd::ObjectDef::fromJsonText(text, "assets/objects/fuzz.json"); });
    return 0;
}
