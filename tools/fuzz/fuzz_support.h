#pragma once

// Shared by the fuzz targets: the input as text, and the rule every reader must keep.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

namespace zd::fuzz {

inline std::string_view textOf(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// Runs one read. A reader may refuse its input only with a std::exception (which its loader
// catches and reports); anything else escaping it, or a crash inside, is a finding.
template <typename Read> void readCatchingRefusals(Read&& read) {
    try {
        read();
    } catch (const std::exception&) {
        // Refused with a reason: the expected answer to most fuzz inputs.
    }
}

} // namespace zd::fuzz
