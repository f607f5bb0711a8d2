#pragma once

#include <map>
#include <string>
#include <vector>

namespace zd {

// Resolves text keys ("app.title") from the translation files under "assets/i18n", one
// JSON file per locale ("en.json"), nested objects joined by dots. An unknown key
// resolves to itself, so a missing text shows up plainly instead of as an empty label.
class Localization {
public:
    static Localization& instance();

    // Loads the locale's file, falling back to the fallback locale's file; false when
    // neither can be read (every key then resolves to itself).
    bool initialize(const std::string& locale = "en", const std::string& fallbackLocale = "en");

    const std::string& locale() const { return m_locale; }
    std::vector<std::string> supportedLocales() const { return {"en"}; }
    bool isReady() const { return m_ready; }

    std::string tr(const std::string& key) const;
    bool hasKey(const std::string& key) const { return m_texts.count(key) > 0; }

private:
    bool loadLocale(const std::string& locale);

    std::string m_locale = "en";
    bool m_ready = false;
    std::map<std::string, std::string> m_texts;
};

// Shorthand for Localization::instance().tr(key).
std::string tr(const std::string& key);

} // namespace zd
