#pragma once

// One visit to the avatar builder: a working copy of the player's loadout that the screen edits,
// the slot whose items the inventory lists, the inventory's search text and whether anything was
// edited since the visit began or the last save or revert. Every change is announced with
// changed(); nothing outside this object changes until saveAvatar hands the working loadout to
// the avatar service. The screen makes one when it opens and destroys it when it closes, also
// while a save still waits.
//
// No widget lives here.

#include "platform/lifetime.h"
#include "screens/avatar_builder/models/avatar_config.h"
#include "screens/avatar_builder/models/avatar_item.h"
#include "screens/avatar_builder/models/avatar_loadout.h"

#include <QCoroTask>
#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace zd {

// The items of the slot that match the search text, in the inventory's order: the lower-cased
// text found in the lower-cased name, else the id, else a tag; then sorted by name as the bytes
// run (every capital before every small letter), items of the same name in their given order.
std::vector<AvatarItemPtr> filterAvatarItems(std::vector<AvatarItemPtr> items, const std::string& searchQuery);

class AvatarBuilderController : public QObject {
    Q_OBJECT
public:
    // Starts from the service's saved loadout, or the default one when none was saved.
    explicit AvatarBuilderController(QObject* parent = nullptr);
    ~AvatarBuilderController() override;

    const AvatarLoadoutPtr& loadout() const { return m_loadout; }
    AvatarSlot selectedSlot() const { return m_selectedSlot; }
    const std::string& searchQuery() const { return m_searchQuery; }
    bool isDirty() const { return m_isDirty; }

    // The service's own objects, so the doll keeps one config and reloads only for a new loadout.
    const AvatarConfigPtr& config() const;
    const AvatarItemRegistryPtr& itemRegistry() const;
    // Worked out afresh on every read.
    std::vector<AvatarItemPtr> filteredItems() const;

    // The working loadout's id for the slot, or none.
    std::optional<std::string> getEquippedItemId(AvatarSlot slot) const;
    // The registry's item for that id; none when nothing is worn or the registry lacks the id.
    AvatarItemPtr getEquippedItem(AvatarSlot slot) const;

    // Another slot empties the search; the selected one changes nothing.
    void selectSlot(AvatarSlot slot);
    // The text as typed, untrimmed.
    void setSearchQuery(std::string text);
    void equipItem(const AvatarItem& item);
    // Marks the builder edited also when the slot was empty.
    void unequipSlot(AvatarSlot slot);
    // The body the loadout already has changes nothing.
    void setBodyType(AvatarBodyType bodyType);
    // Marks the builder edited also for the mode it already has.
    void setDisplayMode(AvatarDisplayMode mode);
    // Nothing worn; the body, the mode and the crop stay.
    void clearAll();
    // Back to the loadout saved last (the default one when none was).
    void revert();
    // Writes the working loadout through the service and answers whether the write took. Only a
    // write that took clears the edited mark, and only when the working loadout is still the one
    // it wrote: an edit made while the write ran stays unsaved. A failed write changes nothing
    // here and announces nothing.
    QCoro::Task<bool> saveAvatar();

signals:
    void changed();

private:
    static AvatarLoadoutPtr savedOrDefault();
    void setLoadout(AvatarLoadoutPtr loadout, bool dirty);

    AvatarLoadoutPtr m_loadout;
    AvatarSlot m_selectedSlot = AvatarSlot::hair;
    std::string m_searchQuery;
    bool m_isDirty = false;
    Lifetime m_life;
};

} // namespace zd
