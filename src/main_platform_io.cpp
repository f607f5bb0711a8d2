/*
 * Ends the application and, for developers, reads card files straight from a checkout on disk. A
 * preference gives the root, a marker file below it tells whether the sync is on, and the loader
 * walks three folders and returns raw text by card id. The loader does not look at the marker
 * itself. A bad file costs only its own entry, because the walk goes on after it.
 */
#include "main_platform_io.h"

#include "platform/files.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace zd {

// The call returns to its caller, so code after it still runs until control is back in the event
// loop.
void exitApp() { QCoreApplication::exit(0); }

std::string devCardSyncRoot() {
    return Preferences::instance().getString("dev_card_sync_root").value_or("C:/zerith-dromen/client");
}

bool devCardSyncEnabled() { return QFileInfo::exists(QString::fromStdString(devCardSyncRoot() + "/.dev_card_sync")); }

std::map<std::string, std::string> loadCardJsonsFromDisk(const std::string& root) {
    std::map<std::string, std::string> cards;
    for (const char* folder : {"assets/cards/major_arcana", "assets/cards/minor_arcana", "assets/cards/tokens"}) {
        const QDir dir(QString::fromStdString(root + "/" + folder));
        if (!dir.exists()) {
            continue;
        }
        // Unsorted leaves the order to the file system, so when two files of one folder share an
        // id, which one wins is not fixed.
        for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
            // The match is case-sensitive: "a.JSON" is passed over.
            if (!entry.filePath().endsWith(".json")) {
                continue;
            }
            const std::string path = entry.filePath().toStdString();
            const auto text = readWholeFile(path);
            if (!text) {
                logLine("[DevSync] ERROR loading " + path + ": cannot read the file");
                continue;
            }
            std::string error;
            const auto parsed = tryParseJsonText(*text, path, &error);
            if (!parsed) {
                logLine("[DevSync] ERROR loading " + error);
                continue;
            }
            const auto& json = *parsed;
            if (!json.is_object()) {
                logLine("[DevSync] ERROR loading " + path + ": the top level is not a JSON object");
                continue;
            }
            const auto id = json.find("id");
            // A file without an id is left out silently, while an id of the wrong type is logged
            // below.
            if (id == json.end() || id->is_null()) {
                continue;
            }
            if (!id->is_string()) {
                logLine("[DevSync] ERROR loading " + path + ": \"id\" is not text");
                continue;
            }
            // The text is stored as read; parsing served only to check it and find the id.
            cards[id->get<std::string>()] = *text;
        }
    }
    return cards;
}

std::map<std::string, std::string> loadCardJsonsFromDisk() { return loadCardJsonsFromDisk(devCardSyncRoot()); }

} // namespace zd
