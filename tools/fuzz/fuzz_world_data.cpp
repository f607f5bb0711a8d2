// A world data file's text through each of the world's readers: as a zone (with a small object
// catalog to resolve placements against), as a person, as an object type, as an item type and as a
// story event; and
// as an equipment definition and as a confidant; and as a world save, which must read back equal
// once written again.

#include "fuzz_support.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "screens/world/equipment.h"
#include "screens/world/world_confidant_records.h"
#include "screens/world/world_map_models.h"
#include "screens/world/world_map_zones.h"
#include "screens/world/world_save_service.h"
#include "screens/world/world_state.h"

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
    zd::fuzz::readCatchingRefusals([&] { (void)zd::ItemDef::fromJsonText(text, "assets/items/fuzz.json"); });
    zd::fuzz::readCatchingRefusals([&] { (void)zd::StoryEvent::fromJsonText(text, "assets/story_events/fuzz.json"); });
    zd::fuzz::readCatchingRefusals([&] { (void)zd::Confidant::fromJsonText(text, "assets/confidants/fuzz.json"); });
    zd::fuzz::readCatchingRefusals([&] {
        (void)zd::EquipmentDef::fromJson(zd::parseJsonText(text, "assets/equipment/fuzz.json"),
                                         "assets/equipment/fuzz.json");
    });
    zd::fuzz::readCatchingRefusals([&] {
        const zd::WorldSaveData save = zd::WorldSaveService::decode(std::string(text));
        if (!(zd::WorldSaveService::decode(zd::WorldSaveService::encode(save)) == save)) {
            __builtin_trap();
        }
    });
    return 0;
}
