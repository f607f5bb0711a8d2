// The reader of a peer's frames: any bytes either give a message or are refused with a reason, and
// a message read back from its own text is the same message.

#include "fuzz_support.h"
#include "game/network/game_message.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto message = zd::GameMessage::decode(zd::fuzz::textOf(data, size), &error);
    if (!message) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    const std::string text = message->encode();
    std::string againError;
    const auto again = zd::GameMessage::decode(text, &againError);
    if (!again || !again->sameAs(*message) || again->encode() != text) {
        std::abort();
    }
    return 0;
}
