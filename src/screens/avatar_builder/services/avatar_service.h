#pragma once

// The process-wide holder of the avatar: the canvas config, every wearable item and the player's
// saved loadout. Start-up fills it once; only the avatar builder writes a new loadout.

#include "screens/avatar_builder/models/avatar_config.h"
#include "screens/avatar_builder/models/avatar_item.h"
#include "screens/avatar_builder/models/avatar_loadout.h"

#include <QCoroTask>

#include <vector>

namespace zd {

class AvatarService {
public:
    static constexpr const char* kLoadoutKey = "avatar_loadout";
    // Where a loadout value that does not read is kept aside, once told.
    static constexpr const char* kUnreadableLoadoutKey = "avatar_loadout_unreadable";

    static AvatarService& instance();
    // Drops the process-wide service, so the next instance() starts uninitialised (tests).
    static void resetInstance();

    // Reads the config, the items and the saved loadout, once; later calls change nothing.
    QCoro::Task<void> initialize();

    const AvatarConfigPtr& config() const { return m_config; }
    const AvatarItemRegistryPtr& itemRegistry() const { return m_itemRegistry; }
    // The saved loadout, or none.
    const AvatarLoadoutPtr& loadout() const { return m_loadout; }
    bool isInitialized() const { return m_initialized; }

    // A saved loadout that wears at least one item: a loadout of nothing shows no avatar.
    bool hasActiveAvatar() const;
    // The registry's items of that slot, in registry order.
    std::vector<AvatarItemPtr> getItemsForSlot(AvatarSlot slot) const;

    // Writes the loadout's text to the preferences and answers whether the write took. Only a
    // write that took makes it the service's loadout: after a failure the service keeps the one
    // it last saved, which is what the next start will read.
    QCoro::Task<bool> saveLoadout(AvatarLoadoutPtr loadout);

private:
    AvatarService();
    AvatarLoadoutPtr _loadFromPrefs() const;

    AvatarConfigPtr m_config;
    AvatarItemRegistryPtr m_itemRegistry;
    AvatarLoadoutPtr m_loadout;
    bool m_initialized = false;
};

} // namespace zd
