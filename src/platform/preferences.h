#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The typed key-value store: one JSON file, rewritten atomically on every change. A getter
// answers nothing when the key is missing or holds another type.
class Preferences {
public:
    explicit Preferences(std::string filePath);

    // The process-wide store in the app data folder, opened on first use.
    static Preferences& instance();
    // Drops the process-wide store, so the next instance() reopens it (tests).
    static void resetInstance();

    const std::string& filePath() const { return m_filePath; }
    // True when the file was there but did not read as a store, so the store started empty.
    bool startedFromUnreadableFile() const { return m_startedFromUnreadableFile; }

    // The store's document from a file's text: a JSON object, not nested too deep. Nothing
    // otherwise, with the reason (naming source) in error.
    static std::optional<nlohmann::ordered_json> decode(std::string_view text, const std::string& source,
                                                        std::string* error = nullptr);

    std::optional<bool> getBool(const std::string& key) const;
    std::optional<int64_t> getInt(const std::string& key) const;
    std::optional<double> getDouble(const std::string& key) const;
    std::optional<std::string> getString(const std::string& key) const;
    std::optional<std::vector<std::string>> getStringList(const std::string& key) const;

    // Each setter returns false when the store could not be written; the value then
    // still holds for this run.
    bool setBool(const std::string& key, bool value);
    bool setInt(const std::string& key, int64_t value);
    bool setDouble(const std::string& key, double value);
    bool setString(const std::string& key, const std::string& value);
    bool setStringList(const std::string& key, const std::vector<std::string>& value);

    bool containsKey(const std::string& key) const;
    std::vector<std::string> keys() const;
    bool remove(const std::string& key);
    bool clear();

private:
    bool set(const std::string& key, nlohmann::ordered_json value);
    bool save();

    std::string m_filePath;
    bool m_startedFromUnreadableFile = false;
    nlohmann::ordered_json m_values = nlohmann::ordered_json::object();
};

} // namespace zd
