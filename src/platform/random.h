#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace zd {

// The generator that both sides of a networked match must agree on. std::mt19937's output
// is fixed by the C++ standard; every derived value is computed here by our own formulas,
// never by std::uniform_*_distribution or std::shuffle, whose results differ between
// standard libraries.
class SeededRandom {
public:
    explicit SeededRandom(uint32_t seed) : m_engine(seed), m_seed(seed) {}

    // A generator seeded from the operating system, for choices nobody has to reproduce.
    static SeededRandom unseeded();

    uint32_t seed() const { return m_seed; }

    // Uniform in [0, max). max must be at least 1; smaller values yield 0.
    int64_t nextInt(int64_t max);
    // Uniform in [0, 1) with 53 random bits.
    double nextDouble();
    bool nextBool();
    uint32_t nextUint32() { return draw(); }
    // How many raw values the generator has given since it was seeded: two programs that drew
    // alike stand at the same count.
    uint64_t drawCount() const { return m_draws; }

    template <typename T>
    void shuffle(std::vector<T>& items) {
        for (auto length = static_cast<int64_t>(items.size()); length > 1;) {
            auto pos = nextInt(length);
            --length;
            std::swap(items[static_cast<size_t>(length)], items[static_cast<size_t>(pos)]);
        }
    }

private:
    uint32_t draw() {
        ++m_draws;
        return static_cast<uint32_t>(m_engine());
    }

    std::mt19937 m_engine;
    uint32_t m_seed;
    uint64_t m_draws = 0;
};

} // namespace zd
