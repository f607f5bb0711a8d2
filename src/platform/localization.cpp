/*
 * Fills one flat map of dotted keys from a locale's JSON file in the asset bundle and answers text
 * lookups from it. The nested document is checked and parsed first, then flattened; a load that
 * fails leaves the earlier map and locale in place. Until a load succeeds, each lookup returns its
 * own key.
 */
#include "platform/localization.h"

#include "platform/asset_bundle.h"
#include "platform/json_text.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

namespace zd {

namespace {
// {"app": {"title": "X"}} recurses with prefix "app" and stores "app.title". Values that are
// neither objects nor strings are skipped. The depth check made before parsing bounds the
// recursion.
void flatten(const nlohmann::ordered_json& node, const std::string& prefix, std::map<std::string, std::string>& out) {
    for (auto it = node.begin(); it != node.end(); ++it) {
        const std::string key = prefix.empty() ? it.key() : prefix + "." + it.key();
        if (it->is_object()) {
            flatten(*it, key, out);
        } else if (it->is_string()) {
            out[key] = it->get<std::string>();
        }
    }
}
} // namespace

Localization& Localization::instance() {
    static Localization localization;
    return localization;
}

bool Localization::loadLocale(const std::string& locale) {
    const auto text = AssetBundle::instance().loadString("assets/i18n/" + locale + ".json");
    if (!text) {
        return false;
    }
    std::string error;
    const auto parsed = tryParseJsonText(*text, "assets/i18n/" + locale + ".json", &error);
    if (!parsed || !parsed->is_object()) {
        logLine("[Localization] Unreadable translation file for locale " + locale + (parsed ? "" : " (" + error + ")"));
        return false;
    }
    // Cleared only after the new file has parsed, so texts of two locales never mix.
    m_texts.clear();
    flatten(*parsed, "", m_texts);
    m_locale = locale;
    return true;
}

bool Localization::initialize(const std::string& locale, const std::string& fallbackLocale) {
    m_ready = loadLocale(locale) || (fallbackLocale != locale && loadLocale(fallbackLocale));
    if (!m_ready) {
        logLine("[Localization] No translation file found for locale " + locale);
    }
    return m_ready;
}

std::string Localization::tr(const std::string& key) const {
    auto it = m_texts.find(key);
    return it == m_texts.end() ? key : it->second;
}

std::string tr(const std::string& key) { return Localization::instance().tr(key); }

} // namespace zd
