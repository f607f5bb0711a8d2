/*
 * Keeps the preferences as one JSON object in memory, loaded from a file on construction. Getters
 * read only the memory and give nothing when the key is absent or its value has another type. A
 * setter changes the memory and then rewrites the whole file through an atomic write, reporting
 * whether that succeeded. The shared instance is created at its first use and can be dropped to
 * force a reload.
 */
#include "platform/preferences.h"

#include "platform/files.h"
#include "platform/json_text.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

namespace zd {

namespace {
std::unique_ptr<Preferences>& globalPreferences() {
    static std::unique_ptr<Preferences> store;
    return store;
}
} // namespace

Preferences::Preferences(std::string filePath) : m_filePath(std::move(filePath)) {
    // Writes killed before their rename leave temporaries that nothing else would remove.
    for (const auto& written : {m_filePath, m_filePath + ".unreadable"}) {
        // Both paths are covered because this class writes both of them atomically.
        for (const auto& name : removeLeftoverTemporaryFiles(written)) {
            logLine("[Preferences] Removed leftover temporary file " + name);
        }
    }
    const auto text = readWholeFile(m_filePath);
    if (!text) {
        return;
    }
    std::string error;
    auto parsed = decode(*text, m_filePath, &error);
    if (!parsed) {
        // Lets a caller tell a start from a damaged file apart from a start without one.
        m_startedFromUnreadableFile = true;
        // Keep the unreadable file for inspection instead of overwriting it on the next change.
        const auto keep = m_filePath + ".unreadable";
        // The original text is copied under the other name now, since the next setter replaces the
        // file at m_filePath.
        writeFileAtomically(keep, *text);
        logLine("[Preferences] Unreadable preferences file " + error + "; kept as " + keep + ", starting empty");
        return;
    }
    m_values = std::move(*parsed);
}

std::optional<nlohmann::ordered_json> Preferences::decode(std::string_view text, const std::string& source,
                                                          std::string* error) {
    auto parsed = tryParseJsonText(text, source, error);
    if (parsed && !parsed->is_object()) {
        // Follows the "<source>: <problem>" form of the parse errors, so the constructor's log
        // line names the file in either case.
        if (error != nullptr) {
            *error = source + ": the preferences are not a JSON object";
        }
        return std::nullopt;
    }
    return parsed;
}

Preferences& Preferences::instance() {
    auto& store = globalPreferences();
    if (!store) {
        store = std::make_unique<Preferences>(appDataFolder() + "/preferences.json");
    }
    return *store;
}

// Destroys the shared store, so references from earlier instance() calls become invalid; the next
// call reads the file again.
void Preferences::resetInstance() { globalPreferences().reset(); }

std::optional<bool> Preferences::getBool(const std::string& key) const {
    auto it = m_values.find(key);
    if (it == m_values.end() || !it->is_boolean()) {
        return std::nullopt;
    }
    return it->get<bool>();
}

std::optional<int64_t> Preferences::getInt(const std::string& key) const {
    auto it = m_values.find(key);
    // No conversion from decimals: a value stored by setDouble as 2.0 is not an integer here and
    // gives nothing.
    if (it == m_values.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return it->get<int64_t>();
}

std::optional<double> Preferences::getDouble(const std::string& key) const {
    auto it = m_values.find(key);
    // Accepts integers as well, so 3 stored by setInt reads back as 3.0.
    if (it == m_values.end() || !it->is_number()) {
        return std::nullopt;
    }
    return it->get<double>();
}

std::optional<std::string> Preferences::getString(const std::string& key) const {
    auto it = m_values.find(key);
    if (it == m_values.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<std::vector<std::string>> Preferences::getStringList(const std::string& key) const {
    auto it = m_values.find(key);
    if (it == m_values.end() || !it->is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> result;
    for (const auto& item : *it) {
        if (!item.is_string()) {
            // One item of another type rejects the whole list: ["a", 1] gives nothing, while []
            // gives an empty list.
            return std::nullopt;
        }
        result.push_back(item.get<std::string>());
    }
    return result;
}

bool Preferences::setBool(const std::string& key, bool value) { return set(key, value); }
bool Preferences::setInt(const std::string& key, int64_t value) { return set(key, value); }
bool Preferences::setDouble(const std::string& key, double value) { return set(key, value); }
bool Preferences::setString(const std::string& key, const std::string& value) { return set(key, value); }
bool Preferences::setStringList(const std::string& key, const std::vector<std::string>& value) {
    return set(key, nlohmann::ordered_json(value));
}

bool Preferences::containsKey(const std::string& key) const { return m_values.contains(key); }

std::vector<std::string> Preferences::keys() const {
    std::vector<std::string> result;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        result.push_back(it.key());
    }
    return result;
}

bool Preferences::remove(const std::string& key) {
    // Removing an absent key counts as success and leaves the file untouched.
    if (m_values.erase(key) == 0) {
        return true;
    }
    return save();
}

bool Preferences::clear() {
    m_values = nlohmann::ordered_json::object();
    return save();
}

bool Preferences::set(const std::string& key, nlohmann::ordered_json value) {
    // The memory changes before the save. If the save fails, the caller gets false but getters
    // already return the new value, and the next successful save writes it too.
    m_values[key] = std::move(value);
    return save();
}

bool Preferences::save() {
    // writeFileAtomically returns an error text on failure and nothing on success, so entering
    // this branch means the save failed.
    if (auto error = writeFileAtomically(m_filePath, m_values.dump(2))) {
        logLine("[Preferences] Could not save preferences: " + *error);
        return false;
    }
    return true;
}

} // namespace zd
