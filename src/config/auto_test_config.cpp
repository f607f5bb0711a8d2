/*
 * Gathers a login and a queue switch from environment variables and a one-shot JSON file and keeps
 * them in statics. Both sources go into one local map under the same three keys, the file second
 * so that it wins, and the statics are filled from the map at the end. The first initialize()
 * settles the values; only reset() allows another reading.
 */
#include "config/auto_test_config.h"

#include "platform/files.h"
#include "platform/json_text.h"
#include "utils/text.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

namespace zd {

namespace {
constexpr const char* kUsernameKey = "AUTO_TEST_USERNAME";
constexpr const char* kPasswordKey = "AUTO_TEST_PASSWORD";
constexpr const char* kQueueKey = "AUTO_TEST_QUEUE";
} // namespace

std::optional<std::string> envVar(const std::string& name) {
    if (!qEnvironmentVariableIsSet(name.c_str())) {
        return std::nullopt;
    }
    return qEnvironmentVariable(name.c_str()).toStdString();
}

std::optional<nlohmann::ordered_json> readAndConsumeConfigFile(const std::string& path) {
    try {
        const QString filePath = QString::fromStdString(path);
        const QFileInfo info(filePath);
        if (!info.exists()) {
            return std::nullopt;
        }
        // The time stamp and the text are both taken before the file is removed, as neither can be
        // had afterwards.
        const auto modified = info.lastModified();
        const auto now = QDateTime::currentDateTime();
        const auto text = readWholeFile(path);
        // One-shot: the file goes whether or not it is still usable.
        QFile::remove(filePath);
        if (!text || !modified.isValid()) {
            return std::nullopt;
        }
        // Whole seconds, rounded toward zero; a time stamp in the future counts as fresh.
        const int64_t ageSeconds = modified.msecsTo(now) / 1000;
        // An age of 60,999 ms divides to 60 and is still accepted, while 61,000 ms gives 61 and is
        // refused.
        if (ageSeconds > 60) {
            return std::nullopt;
        }
        auto parsed = tryParseJsonText(*text, path);
        if (!parsed || !parsed->is_object()) {
            return std::nullopt;
        }
        return parsed;
    } catch (...) {
        // An exception on the way counts as having no file, so initialize() goes on with the
        // environment's values alone.
        return std::nullopt;
    }
}

std::string AutoTestConfig::configFilePath() {
    return QDir(QString::fromStdString(executableFolder())).filePath("_auto_test.json").toStdString();
}

void AutoTestConfig::initialize() { initialize(envVar, configFilePath()); }

void AutoTestConfig::initialize(const EnvReader& env, const std::string& configFilePath) {
    if (s_initialized) {
        return;
    }
    // Set before anything is read, so a run that finds nothing still counts and the file is not
    // looked for again.
    s_initialized = true;

    std::map<std::string, std::string> values;
    for (const char* key : {kUsernameKey, kPasswordKey, kQueueKey}) {
        // Calling an empty std::function would throw, so a missing reader counts as no variable
        // being set.
        auto value = env ? env(key) : std::nullopt;
        if (value && !value->empty()) {
            values[key] = *value;
        }
    }
    if (const auto file = readAndConsumeConfigFile(configFilePath)) {
        for (const char* key : {kUsernameKey, kPasswordKey, kQueueKey}) {
            const auto it = file->find(key);
            // Only a non-empty string overrides the environment: the text "false" replaces an
            // earlier "true", but a JSON boolean false is ignored and leaves it.
            if (it != file->end() && it->is_string() && !it->get<std::string>().empty()) {
                values[key] = it->get<std::string>();
            }
        }
    }

    const auto take = [&](const char* key) -> std::optional<std::string> {
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    s_username = take(kUsernameKey);
    s_password = take(kPasswordKey);
    s_autoQueue = lowerCase(take(kQueueKey).value_or("")) == "true";
}

void AutoTestConfig::reset() {
    s_username.reset();
    s_password.reset();
    s_autoQueue = false;
    s_initialized = false;
}

bool AutoTestConfig::isAutoLoginEnabled() {
    return s_username && !s_username->empty() && s_password && !s_password->empty();
}

} // namespace zd
