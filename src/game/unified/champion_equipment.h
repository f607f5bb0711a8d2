#pragma once

#include "game/core/models/stat_map.h"

#include <QCoroTask>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zd {

// What the match takes of one piece of champion equipment: the stat modifiers it adds and the
// abilities it grants.
struct ChampionEquipment {
    StatMap statMods;
    std::vector<std::string> grantedAbilities;
};

// Equipment by id, as the world map's equipment catalog reads it.
using ChampionEquipmentCatalog = std::map<std::string, ChampionEquipment>;

// Reads the catalog; never fails (unreadable files are left out).
using ChampionEquipmentCatalogLoader = std::function<QCoro::Task<ChampionEquipmentCatalog>()>;

} // namespace zd
