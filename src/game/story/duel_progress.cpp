#include "game/story/duel_progress.h"

#include "game/story/stored_integer.h"
#include "platform/preferences.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

namespace zd {

namespace {

// Every level from this one on costs the same.
constexpr int64_t kDuelFlatCostLevel = 100;

} // namespace

QCoro::Task<DuelProgress> DuelProgress::load() {
    DuelProgress progress;
    try {
        const Preferences& prefs = Preferences::instance();
        DuelProgress read;
        read.level = std::clamp<int64_t>(storedCampaignInteger(prefs, kLevelKey, 1), 1, kMaxStoredLevel);
        read.exp = std::clamp<int64_t>(storedCampaignInteger(prefs, kExpKey, 0), 0, kMaxStoredExp);
        progress = read;
    } catch (const std::exception&) {
        progress = DuelProgress{};
    }
    co_return progress;
}

QCoro::Task<void> DuelProgress::save() const {
    try {
        Preferences& prefs = Preferences::instance();
        prefs.setInt(kLevelKey, level);
        prefs.setInt(kExpKey, exp);
    } catch (const std::exception&) {
        // A failed save keeps the values stored before.
    }
    co_return;
}

int64_t DuelProgress::expForLevel(int64_t level) {
    const int64_t n = std::clamp<int64_t>(level - 1, 0, kDuelFlatCostLevel - 1);
    return std::llround(100.0 * std::pow(1.1, static_cast<double>(n)));
}

int64_t DuelProgress::addExp(int64_t amount) {
    if (amount < 1) {
        return 0;
    }
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    exp = exp > kMax - amount ? kMax : exp + amount;
    int64_t gained = 0;
    while (level < kDuelFlatCostLevel && exp >= expForLevel(level)) {
        exp -= expForLevel(level);
        ++level;
        ++gained;
    }
    if (level >= kDuelFlatCostLevel && exp >= expForLevel(level)) {
        // One level's cost per round would take billions of rounds for a large reward; the
        // levels past the flat cost come in one division, with the same result.
        const int64_t cost = expForLevel(level);
        const int64_t levels = std::min(exp / cost, kMax - level);
        level += levels;
        exp -= levels * cost;
        gained = gained > kMax - levels ? kMax : gained + levels;
    }
    return gained;
}

} // namespace zd
