#pragma once

#include <cstdint>
#include <random>

namespace zd::art {

// A small seeded source of reals in [0, 1) (mt19937's output is fixed by the standard, so every
// run paints the same pictures).
class Dice {
public:
    explicit Dice(std::uint32_t seed) : m_engine(seed) {}
    double next() { return static_cast<double>(m_engine()) / 4294967296.0; }
    double between(double low, double high) { return low + (high - low) * next(); }

private:
    std::mt19937 m_engine;
};

} // namespace zd::art
