#pragma once

// The equipment catalog that every match controller without a loader of its own reads: the
// program installs the world's catalog at start-up, so world duels and the developer tools'
// equipment scenarios dress the champion from the same files. Tests set their own, or none.

#include "game/unified/champion_equipment.h"

namespace zd {

// Empty for none: every equipment id is then unknown.
void setDefaultEquipmentCatalogLoader(ChampionEquipmentCatalogLoader loader);

} // namespace zd
