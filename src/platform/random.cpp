/*
 * Draws raw 32-bit values from a seeded engine and turns them into integers, doubles and booleans
 * by fixed arithmetic.
 */
#include "platform/random.h"

namespace zd {

SeededRandom SeededRandom::unseeded() {
    std::random_device device;
    return SeededRandom(device());
}

int64_t SeededRandom::nextInt(int64_t max) {
    // No value is drawn here, so drawCount() stays where it was.
    if (max <= 1) {
        return 0;
    }
    const auto range = static_cast<uint64_t>(max);
    if (range <= 0x100000000ULL) {
        // Rejection sampling keeps every value equally likely.
        const uint64_t limit = 0x100000000ULL - (0x100000000ULL % range);
        uint64_t value;
        // For max 6 the limit is 4294967292: the four highest draws are thrown away and drawn
        // again.
        do {
            value = draw();
        } while (value >= limit);
        return static_cast<int64_t>(value % range);
    }
    const uint64_t limit = UINT64_MAX - (UINT64_MAX % range);
    uint64_t value;
    do {
        value = (static_cast<uint64_t>(draw()) << 32) | draw();
    } while (value >= limit);
    return static_cast<int64_t>(value % range);
}

double SeededRandom::nextDouble() {
    const uint64_t high = draw() >> 5; // 27 bits
    const uint64_t low = draw() >> 6;  // 26 bits
    // The divisor is 2^53, so the largest result is 1 - 2^-53.
    return static_cast<double>((high << 26) | low) / 9007199254740992.0;
}

bool SeededRandom::nextBool() { return (draw() & 1U) != 0; }

} // namespace zd
