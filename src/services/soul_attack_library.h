#pragma once

// The soul attacks installed with the program: one definition file per attack under
// "assets/soul_attacks/", its id the path between that folder and ".json" (a file in a sub-folder
// has an id that starts with the sub-folder's name and a slash). Definitions are read once and
// kept for the life of the process; the same object is handed to every caller.

#include "soul_core/soul_attack_def.h"

#include <QCoroTask>

#include <memory>
#include <string>
#include <vector>

namespace zd {

class SoulAttackLibrary {
public:
    SoulAttackLibrary() = delete;

    static constexpr const char* kFolder = "assets/soul_attacks/";

    // The definition of the id: the kept one at once, else read from its file and kept. Nothing
    // when the id is not one, or the file is missing or unreadable (printed); nothing is kept
    // then, so the next call reads the file again. Never fails.
    static QCoro::Task<std::shared_ptr<const SoulAttackDef>> load(std::string id);
    // The ids of every definition file, sorted code unit by code unit; scanned once and kept
    // until clearCache. A file declaring the id an earlier file (in path order) declares is left
    // out with a line naming both. Never fails.
    static QCoro::Task<std::vector<std::string>> ids();
    // Forgets the kept definitions and the id list, and has the asset bundle read its listing
    // afresh, so changed and new files are seen.
    static void clearCache();

    // Whether text can name an attack file: one or more segments of letters, digits, "_" and "-",
    // separated by single "/".
    static bool isValidId(const std::string& id);
};

} // namespace zd
