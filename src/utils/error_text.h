#pragma once

#include <exception>
#include <string>

namespace zd {

// The message of a caught failure for a log line or a dialog: what() of a standard exception,
// "unknown error" for anything else thrown.
inline std::string describeError(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace zd
