#pragma once

#include "game/ai/ai_personality.h"

#include <QCoroTask>

#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The process-wide store of computer personalities. The personality files of a fixed list of
// ids are read once, by the first loadAll, and kept by id for the rest of the process; a file
// that cannot be read costs only its own personality, and a file whose id an earlier file holds
// is reported and set aside.
class AIPersonalityManager {
public:
    static constexpr const char* kAssetFolder = "assets/ai_personalities";

    // The personality ids whose files are read, in load order. Files in the folder under
    // any other name are never read.
    static const std::vector<std::string>& personalityIds();
    // "assets/ai_personalities/<id>.json".
    static std::string assetPathFor(const std::string& id);

    static AIPersonalityManager& instance();
    // Forgets every personality, as at process start (tests).
    static void resetForTesting();

    // Reads every listed file the first time; later calls only report the count. Never fails.
    QCoro::Task<void> loadAll();
    bool isLoaded() const { return m_loaded; }

    // The stored personalities that are enabled, in store order.
    std::vector<AIPersonalityPtr> enabled() const;
    // Every stored personality, in store order.
    const std::vector<AIPersonalityPtr>& all() const { return m_personalities; }
    // The stored personality with that id, or none.
    AIPersonalityPtr getPersonality(std::string_view id) const;

    // The personality id that plays a story opponent of that name (in any case); the fool's
    // for a name it does not know.
    static std::string mapOpponentToPersonalityId(std::string_view name);

    // A personality file's text decoded and read (either format). Throws std::exception with
    // the reason when it is not JSON, not an object, or not a valid personality.
    static AIPersonality readPersonality(std::string_view text, const std::string& source);

private:
    AIPersonalityManager() = default;

    // Reads one file and stores its personality under the file's own "id"; throws on failure.
    QCoro::Task<void> _loadPersonalityFromAsset(std::string path);
    // Adds a personality read from `source` (a file's path) at the end of the store.
    void store(AIPersonalityPtr personality, std::string source);

    std::vector<AIPersonalityPtr> m_personalities;
    // The file each stored personality was read from, by the same index.
    std::vector<std::string> m_sources;
    bool m_loaded = false;
};

} // namespace zd
