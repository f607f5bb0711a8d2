// A battle scenario file's text through the scenario reader, then written and read again:
// what was written must read back as the same scenario.

#include "fuzz_support.h"
#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zd::fuzz::readCatchingRefusals([&] {
        const auto scenario = zd::ScenarioDefinition::fromJsonText(zd::fuzz::textOf(data, size), "fuzz.json");
        const zd::Json written = scenario.toJson();
        const auto again = zd::ScenarioDefinition::fromJson(written);
        if (again.toJson() != written) {
            std::abort();
        }
    });
    return 0;
}
