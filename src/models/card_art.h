#pragma once

#include "models/card_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// The picture of a card (key "art"). Placeholder art (isTemp) is drawn with a light overlay.
struct CardArt {
    std::string imagePath;
    bool isTemp = false;
    std::optional<std::string> artist;
    std::optional<std::string> variant;

    static CardArt fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const CardArt&) const = default;
};

} // namespace zd
