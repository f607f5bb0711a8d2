#pragma once

// The people the player can form bonds with on the world map. A confidant's rank is the world
// variable "link." + its id.

#include <QCoroTask>

#include <string>
#include <vector>

namespace zd {

struct Confidant {
    std::string id = "?";
    std::string name = "?";
    std::string arcana;
    // A romance rather than a friendship.
    bool romance = false;

    bool operator==(const Confidant&) const = default;
};

// The confidants of "assets/confidants/", sorted by name. No confidant file is read yet: the
// list is empty.
QCoro::Task<std::vector<Confidant>> loadConfidants();

} // namespace zd
