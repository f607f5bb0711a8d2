// A preferences file's text through the store's reader.

#include "fuzz_support.h"
#include "platform/preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zd::fuzz::readCatchingRefusals([&] {
        std::string error;
        const auto values = zd::Preferences::decode(zd::fuzz::textOf(data, size), "preferences.json", &error);
        if (values) {
            // The store writes its document back on every change.
            (void)values->dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        }
    });
    return 0;
}
