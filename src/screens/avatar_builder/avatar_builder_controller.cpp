/*
 * Edits a working loadout and lists the items that can go into it. The loadout is an immutable
 * shared object: an edit builds a new one, and setLoadout swaps it in, sets the edited mark and
 * announces the change. Items, config and the saved loadout are read from the avatar service when
 * needed. Saving waits for the service, and the user may edit or close the builder meanwhile, so
 * saveAvatar checks both when it resumes.
 */
#include "screens/avatar_builder/avatar_builder_controller.h"

#include "screens/avatar_builder/services/avatar_service.h"

#include <QString>

#include <algorithm>
#include <memory>

namespace zd {

namespace {

std::string avatarLowered(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

// The needle must already be lower-cased, since only the item's texts are lowered here. With the
// needle "hat", an item named "Red Hat" matches by name and its tags are not looked at.
bool avatarItemMatches(const AvatarItem& item, const std::string& needle) {
    if (avatarLowered(item.name).find(needle) != std::string::npos ||
        avatarLowered(item.id).find(needle) != std::string::npos) {
        return true;
    }
    if (!item.tags) {
        return false;
    }
    return std::any_of(item.tags->begin(), item.tags->end(),
                       [&](const std::string& tag) { return avatarLowered(tag).find(needle) != std::string::npos; });
}

} // namespace

std::vector<AvatarItemPtr> filterAvatarItems(std::vector<AvatarItemPtr> items, const std::string& searchQuery) {
    // An empty query keeps all items and only sorts them. The pointers must not be null, as both
    // the filter and the sort read through them.
    if (!searchQuery.empty()) {
        const std::string needle = avatarLowered(searchQuery);
        std::erase_if(items, [&](const AvatarItemPtr& item) { return !avatarItemMatches(*item, needle); });
    }
    // std::string compares its characters as unsigned bytes: UTF-8 then sorts by code point.
    std::stable_sort(items.begin(), items.end(),
                     [](const AvatarItemPtr& a, const AvatarItemPtr& b) { return a->name < b->name; });
    return items;
}

AvatarBuilderController::AvatarBuilderController(QObject* parent) : QObject(parent), m_loadout(savedOrDefault()) {}

AvatarBuilderController::~AvatarBuilderController() = default;

AvatarLoadoutPtr AvatarBuilderController::savedOrDefault() {
    if (AvatarLoadoutPtr saved = AvatarService::instance().loadout()) {
        return saved;
    }
    return std::make_shared<const AvatarLoadout>();
}

const AvatarConfigPtr& AvatarBuilderController::config() const { return AvatarService::instance().config(); }

const AvatarItemRegistryPtr& AvatarBuilderController::itemRegistry() const {
    return AvatarService::instance().itemRegistry();
}

std::vector<AvatarItemPtr> AvatarBuilderController::filteredItems() const {
    return filterAvatarItems(AvatarService::instance().getItemsForSlot(m_selectedSlot), m_searchQuery);
}

std::optional<std::string> AvatarBuilderController::getEquippedItemId(AvatarSlot slot) const {
    return m_loadout->getEquippedItemId(slot);
}

AvatarItemPtr AvatarBuilderController::getEquippedItem(AvatarSlot slot) const {
    const std::optional<std::string> id = getEquippedItemId(slot);
    const AvatarItemRegistryPtr& registry = itemRegistry();
    // The registry pointer itself may be null, apart from the case that it lacks the id.
    if (!id || !registry) {
        return nullptr;
    }
    const AvatarItemPtr* item = registry->find(*id);
    return item != nullptr ? *item : nullptr;
}

// Loadout and mark are both set before the signal, so a listener that reads them in its slot sees
// a matching pair.
void AvatarBuilderController::setLoadout(AvatarLoadoutPtr loadout, bool dirty) {
    m_loadout = std::move(loadout);
    m_isDirty = dirty;
    emit changed();
}

void AvatarBuilderController::selectSlot(AvatarSlot slot) {
    if (slot == m_selectedSlot) {
        return;
    }
    m_selectedSlot = slot;
    // The old search is cleared before the signal, so listeners get the new slot's full list in
    // one refresh.
    m_searchQuery.clear();
    emit changed();
}

void AvatarBuilderController::setSearchQuery(std::string text) {
    m_searchQuery = std::move(text);
    emit changed();
}

void AvatarBuilderController::equipItem(const AvatarItem& item) {
    setLoadout(std::make_shared<const AvatarLoadout>(m_loadout->withEquipped(item.slot, item.id)), true);
}

void AvatarBuilderController::unequipSlot(AvatarSlot slot) {
    setLoadout(std::make_shared<const AvatarLoadout>(m_loadout->withUnequipped(slot)), true);
}

void AvatarBuilderController::setBodyType(AvatarBodyType bodyType) {
    if (bodyType == m_loadout->bodyType()) {
        return;
    }
    setLoadout(std::make_shared<const AvatarLoadout>(m_loadout->withBodyType(bodyType)), true);
}

void AvatarBuilderController::setDisplayMode(AvatarDisplayMode mode) {
    setLoadout(std::make_shared<const AvatarLoadout>(m_loadout->withDisplayMode(mode)), true);
}

void AvatarBuilderController::clearAll() {
    // Built from the parts that stay, with an empty map in place of the worn items.
    setLoadout(std::make_shared<const AvatarLoadout>(m_loadout->bodyType(), AvatarEquippedMap{},
                                                     m_loadout->displayMode(), m_loadout->customCrop()),
               true);
}

void AvatarBuilderController::revert() { setLoadout(savedOrDefault(), false); }

QCoro::Task<bool> AvatarBuilderController::saveAvatar() {
    const LifeGuard alive = m_life.guard();
    // Holding the pointer keeps the written loadout alive and gives the comparison after the wait
    // something to compare with.
    const AvatarLoadoutPtr written = m_loadout;
    const bool saved = co_await AvatarService::instance().saveLoadout(written);
    // After the wait this object may be gone, so no member may be touched before this check. The
    // caller still learns how the write ended.
    if (!alive || !saved) {
        co_return saved;
    }
    // This compares pointers, not contents: equipping the same item again during the write makes a
    // new object, and the builder stays marked as edited.
    if (m_loadout == written) {
        m_isDirty = false;
    }
    emit changed();
    co_return true;
}

} // namespace zd
