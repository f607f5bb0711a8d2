#pragma once

// What the world map's state asks of the screen that shows it. The state holds no widget: the
// screen answers these requests, and tests answer them with a recording stand-in.

#include <string>

namespace zd {

class WorldMapHost {
public:
    virtual ~WorldMapHost() = default;

    // Whether the map is still on screen: asynchronous work that finishes after the screen has
    // gone leaves the state as it is.
    virtual bool isShown() const = 0;
    // The floating message over the map for ms milliseconds, replacing one still shown.
    virtual void showMessage(const std::string& text, int ms) = 0;
};

} // namespace zd
