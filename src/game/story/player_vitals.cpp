/*
 * Loads, saves and refills a record of hit points and mana kept under four separate preference
 * keys. Loading and saving both limit the current values to their maxima. The restore methods
 * change only the record in memory, so their effect lasts only once save is called.
 */
#include "game/story/player_vitals.h"

#include "game/story/stored_integer.h"
#include "platform/preferences.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>

namespace zd {

QCoro::Task<PlayerVitals> PlayerVitals::load() {
    PlayerVitals vitals;
    try {
        const Preferences& prefs = Preferences::instance();
        PlayerVitals read;
        read.maxHp = std::clamp<int64_t>(storedCampaignInteger(prefs, kMaxHpKey, 20), 1, 9999);
        read.maxMana = std::clamp<int64_t>(storedCampaignInteger(prefs, kMaxManaKey, 10), 0, 9999);
        // Both maxima are read first because they serve as fallback and upper bound here: with a
        // stored maximum of 30, an absent value loads as 30 and a stored 50 also as 30.
        read.hp = std::clamp<int64_t>(storedCampaignInteger(prefs, kHpKey, read.maxHp), 0, read.maxHp);
        read.mana = std::clamp<int64_t>(storedCampaignInteger(prefs, kManaKey, read.maxMana), 0, read.maxMana);
        vitals = read;
    } catch (const std::exception&) {
        vitals = PlayerVitals{};
    }
    co_return vitals;
}

QCoro::Task<void> PlayerVitals::save() const {
    try {
        Preferences& prefs = Preferences::instance();
        // A record nobody loaded may hold a maximum below its floor; the stored values still
        // keep within 0 to that maximum.
        prefs.setInt(kHpKey, std::clamp<int64_t>(hp, 0, std::max<int64_t>(maxHp, 0)));
        prefs.setInt(kMaxHpKey, maxHp);
        prefs.setInt(kManaKey, std::clamp<int64_t>(mana, 0, std::max<int64_t>(maxMana, 0)));
        prefs.setInt(kMaxManaKey, maxMana);
    } catch (const std::exception&) {
        // A failed save keeps the values stored before.
    }
    co_return;
}

void PlayerVitals::restore() {
    hp = maxHp;
    mana = maxMana;
}

void PlayerVitals::restoreMana(int64_t amount) {
    if (amount <= 0) {
        return;
    }
    // Tested before adding, since signed overflow is undefined. With mana 7, amount 5 and maxMana
    // 10 the sum 12 is cut to 10 below.
    const int64_t sum =
        mana > std::numeric_limits<int64_t>::max() - amount ? std::numeric_limits<int64_t>::max() : mana + amount;
    mana = std::clamp<int64_t>(sum, 0, std::max<int64_t>(maxMana, 0));
}

} // namespace zd
