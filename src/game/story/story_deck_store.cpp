/*
 * Reads and writes two preference entries, a list of deck names and the active name, and hides
 * storage errors from its callers. Both readers get the active name through one helper, which
 * throws on a value of the wrong kind; they catch that and answer with empty results. The
 * functions are coroutines in form, but none of them waits for anything inside.
 */
#include "game/story/story_deck_store.h"

#include "platform/preferences.h"

#include <exception>
#include <stdexcept>

namespace zd {

namespace {

// The active name; a key holding another kind of value is an error.
std::optional<std::string> storedActiveDeck(const Preferences& prefs) {
    // Tested first so that an absent key, which is normal, is told apart from a value that cannot
    // be read as text.
    if (!prefs.containsKey(StoryDeckStore::kActiveKey)) {
        return std::nullopt;
    }
    std::optional<std::string> name = prefs.getString(StoryDeckStore::kActiveKey);
    if (!name) {
        throw std::runtime_error(std::string(StoryDeckStore::kActiveKey) + " is not a text");
    }
    return name;
}

} // namespace

QCoro::Task<void> StoryDeckStore::persist(std::vector<std::string> names, std::optional<std::string> active) {
    try {
        Preferences& prefs = Preferences::instance();
        prefs.setStringList(kNamesKey, names);
        if (active && !active->empty()) {
            prefs.setString(kActiveKey, *active);
        } else {
            prefs.remove(kActiveKey);
        }
    } catch (const std::exception&) {
        // A failed write keeps what was stored before.
    }
    // Makes this a coroutine, as the body awaits nothing.
    co_return;
}

QCoro::Task<std::pair<std::vector<std::string>, std::optional<std::string>>> StoryDeckStore::load() {
    std::pair<std::vector<std::string>, std::optional<std::string>> result;
    try {
        const Preferences& prefs = Preferences::instance();
        std::vector<std::string> names;
        if (prefs.containsKey(kNamesKey)) {
            std::optional<std::vector<std::string>> stored = prefs.getStringList(kNamesKey);
            if (!stored) {
                throw std::runtime_error(std::string(kNamesKey) + " is not a list of texts");
            }
            names = std::move(*stored);
        }
        // Assigned only after both reads succeed, so a bad active name also costs the caller the
        // list of names.
        result = {std::move(names), storedActiveDeck(prefs)};
    } catch (const std::exception&) {
        result = {};
    }
    co_return result;
}

QCoro::Task<std::optional<std::string>> StoryDeckStore::activeDeck() {
    std::optional<std::string> active;
    try {
        active = storedActiveDeck(Preferences::instance());
    } catch (const std::exception&) {
        active.reset();
    }
    co_return active;
}

} // namespace zd
