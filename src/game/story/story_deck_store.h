#pragma once

// The names of the player's story-mode decks and which of them is active, in the preferences
// store. The decks themselves are saved decks of the local database, which the callers save, load
// and delete by name.

#include <QCoroTask>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {

class StoryDeckStore {
public:
    static constexpr const char* kNamesKey = "story_deck_names_v1";
    static constexpr const char* kActiveKey = "story_active_deck_v1";

    // Writes the names in the callers' order, then the active name, or removes it when it is none
    // or empty. A failed write is ignored.
    static QCoro::Task<void> persist(std::vector<std::string> names, std::optional<std::string> active);
    // The names (an empty list when absent) and the active name (none when absent); any error
    // gives an empty list and none.
    static QCoro::Task<std::pair<std::vector<std::string>, std::optional<std::string>>> load();
    // None when absent or on any error.
    static QCoro::Task<std::optional<std::string>> activeDeck();
};

} // namespace zd
