#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>

namespace zd {

// The login of an automated online test, from the environment ("AUTO_TEST_USERNAME",
// "AUTO_TEST_PASSWORD", "AUTO_TEST_QUEUE") or from the one-shot file "_auto_test.json"
// beside the executable. The password lives in memory only and is never printed.
class AutoTestConfig {
public:
    using EnvReader = std::function<std::optional<std::string>(const std::string& name)>;

    // Fills the values once; later calls do nothing.
    static void initialize();
    // The same from the given environment reader and one-shot file path (tests).
    static void initialize(const EnvReader& env, const std::string& configFilePath);
    // Forgets everything, so initialize() runs again (tests).
    static void reset();

    static const std::optional<std::string>& username() { return s_username; }
    static const std::optional<std::string>& password() { return s_password; }
    static bool autoQueue() { return s_autoQueue; }
    static bool initialized() { return s_initialized; }
    static bool isAutoLoginEnabled();

    // The path of the one-shot file beside the running executable.
    static std::string configFilePath();

private:
    static inline std::optional<std::string> s_username;
    static inline std::optional<std::string> s_password;
    static inline bool s_autoQueue = false;
    static inline bool s_initialized = false;
};

// The one-shot file decoded as a JSON object, or nothing. The file is deleted whenever it
// exists; a file more than 60 whole seconds old is not used.
std::optional<nlohmann::ordered_json> readAndConsumeConfigFile(const std::string& path);

// The environment variable's value, or nothing when it is not set.
std::optional<std::string> envVar(const std::string& name);

} // namespace zd
