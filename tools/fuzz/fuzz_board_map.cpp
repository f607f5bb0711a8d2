// A board map file's text through the map loader's reader (JSON, then the board's tiles).

#include "fuzz_support.h"
#include "services/map_loader.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zd::fuzz::readCatchingRefusals(
        [&] { (void)zd::MapLoader::readMap(zd::fuzz::textOf(data, size), "assets/maps/fuzz.json"); });
    return 0;
}
