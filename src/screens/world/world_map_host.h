#pragma once

// What the world map's state asks of the screen that shows it. The state holds no widget: the
// screen answers these requests, and tests answer them with a recording stand-in.

#include "models/card_model.h"

#include <QCoroTask>

#include <set>
#include <string>
#include <vector>

namespace zd {

class WorldState;

class WorldMapHost {
public:
    virtual ~WorldMapHost() = default;

    // Whether the map is still on screen: asynchronous work that finishes after the screen has
    // gone leaves the state as it is.
    virtual bool isShown() const = 0;
    // The floating message over the map for ms milliseconds, replacing one still shown.
    virtual void showMessage(const std::string& text, int ms) = 0;
    // Pushes the champion's equipment page over the map and ends once it has gone. The page
    // changes world in place; world outlives it. champion is none when the pool has no champion.
    virtual QCoro::Task<void> showEquipment(WorldState& world, CardModelPtr champion) = 0;
    // Pushes the story deck builder over the map with every card definition and the ids of the
    // cards the player owns, and ends once it has gone.
    virtual QCoro::Task<void> showStoryDeckBuilder(std::vector<CardModelPtr> pool, std::set<std::string> ownedIds) = 0;
    // Asks the player in the confirmation dialog over the map, with a plain cancel button and a
    // filled confirm button; true only for the confirm button (any other closing cancels). The
    // map runs on meanwhile. A screen that offers no dialog cancels.
    virtual QCoro::Task<bool> confirm(std::string /*title*/, std::string /*text*/, std::string /*cancelLabel*/,
                                      std::string /*confirmLabel*/) {
        co_return false;
    }
};

} // namespace zd
