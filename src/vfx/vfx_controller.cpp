#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

namespace zd {

QCoro::Task<int> VfxController::playCustomAbilitySequence(Position casterPosition, std::string defaultTargetEffectId,
                                                          std::string karma, Position targetPosition,
                                                          nlohmann::ordered_json configuration) {
    (void)casterPosition;
    (void)karma;
    (void)configuration;
    play(defaultTargetEffectId, targetPosition);
    co_return 0;
}

} // namespace zd
