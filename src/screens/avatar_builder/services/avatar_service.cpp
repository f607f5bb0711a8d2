/*
 * Holds the process's single avatar service, which loads the config, the items and the stored
 * loadout and hands them out as shared pointers. The stored loadout appears once initialize() has
 * finished; until then the registry is empty rather than null, so lookups find nothing. A stored
 * loadout that fails to parse moves to a second key, and saveLoadout() swaps the loadout in memory
 * after the store reports a successful write.
 */
#include "screens/avatar_builder/services/avatar_service.h"

#include "platform/log.h"
#include "platform/preferences.h"
#include "screens/avatar_builder/services/avatar_item_loader.h"

#include <exception>
#include <memory>
#include <stdexcept>

namespace zd {

namespace {

std::unique_ptr<AvatarService>& avatarServiceSlot() {
    static std::unique_ptr<AvatarService> service;
    return service;
}

} // namespace

AvatarService::AvatarService()
    : m_config(defaultAvatarConfig()), m_itemRegistry(std::make_shared<const AvatarItemRegistry>()) {}

AvatarService& AvatarService::instance() {
    auto& service = avatarServiceSlot();
    if (!service) {
        // std::make_unique cannot reach the private constructor, hence the plain new.
        service.reset(new AvatarService());
    }
    return *service;
}

// References taken from instance() earlier dangle after this.
void AvatarService::resetInstance() { avatarServiceSlot().reset(); }

QCoro::Task<void> AvatarService::initialize() {
    if (m_initialized) {
        co_return;
    }
    AvatarConfigPtr config = co_await AvatarItemLoader::loadConfig();
    AvatarItemRegistryPtr registry = co_await AvatarItemLoader::loadAllItems(config);
    // Members change only after both loads have ended: if one throws, the old values stay,
    // m_initialized stays false and a later call tries again.
    m_config = std::move(config);
    m_itemRegistry = std::move(registry);
    m_loadout = _loadFromPrefs();
    m_initialized = true;
}

AvatarLoadoutPtr AvatarService::_loadFromPrefs() const {
    Preferences& store = Preferences::instance();
    if (!store.containsKey(kLoadoutKey)) {
        return nullptr;
    }
    const std::optional<std::string> text = store.getString(kLoadoutKey);
    try {
        if (!text) {
            // A key that holds something other than text takes the same path as text that fails to
            // parse, but leaves nothing to keep aside.
            throw std::runtime_error(std::string(kLoadoutKey) + ": the value is not a text");
        }
        return std::make_shared<const AvatarLoadout>(AvatarLoadout::fromJsonString(*text, kLoadoutKey));
    } catch (const std::exception& error) {
        // The bad value goes aside at once, so it is told this once and never read again.
        if (text) {
            store.setString(kUnreadableLoadoutKey, *text);
        }
        store.remove(kLoadoutKey);
        logLine(std::string("[AvatarService] Avatar loadout not loaded, starting without an avatar: ") + error.what() +
                (text ? std::string("; kept as ") + kUnreadableLoadoutKey : std::string()));
        return nullptr;
    }
}

bool AvatarService::hasActiveAvatar() const { return m_loadout && m_loadout->hasEquippedItems(); }

std::vector<AvatarItemPtr> AvatarService::getItemsForSlot(AvatarSlot slot) const {
    std::vector<AvatarItemPtr> items;
    for (const auto& [id, item] : *m_itemRegistry) {
        if (item->slot == slot) {
            items.push_back(item);
        }
    }
    return items;
}

QCoro::Task<bool> AvatarService::saveLoadout(AvatarLoadoutPtr loadout) {
    if (!loadout) {
        co_return false;
    }
    Preferences& store = Preferences::instance();
    // Read before the write, because setString() replaces the held value even when it then fails.
    const std::optional<std::string> before = store.getString(kLoadoutKey);
    const bool written = store.setString(kLoadoutKey, loadout->toJsonString());
    if (written) {
        m_loadout = std::move(loadout);
    } else {
        // The store keeps a value it could not write for this run, and the next write of any
        // other key would carry it to disk after all: give it back what it held.
        if (before) {
            store.setString(kLoadoutKey, *before);
        } else {
            store.remove(kLoadoutKey);
        }
    }
    co_return written;
}

} // namespace zd
