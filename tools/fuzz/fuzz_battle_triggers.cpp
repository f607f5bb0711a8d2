// A scenario file's text through the battle trigger reader, then the triggers fired.

#include "fuzz_support.h"
#include "game/engine/battle_trigger_controller.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zd::fuzz::readCatchingRefusals([&] {
        std::string error;
        auto triggers = zd::battleTriggersFromScenarioText(zd::fuzz::textOf(data, size), "fuzz.json", &error);
        if (!triggers) {
            return;
        }
        (void)zd::battleTriggersToJson(*triggers).dump(-1, ' ', false, zd::Json::error_handler_t::replace);
        zd::BattleTriggerCallbacks callbacks;
        // The triggers are moved into the controller, so writing them out has to come first.
        zd::BattleTriggerController controller(callbacks, std::move(*triggers));
        // All three calls go to one controller, so whatever state battle start leaves in it
        // carries into the two turn starts, (1, 0) and then (2, 1).
        controller.onBattleStart();
        controller.onTurnStart(1, 0);
        controller.onTurnStart(2, 1);
    });
    return 0;
}
