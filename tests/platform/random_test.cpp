#include "platform/random.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>

namespace zd {
namespace {

TEST(SeededRandom, EngineMatchesTheStandardSequence) {
    // The C++ standard fixes the 10000th output of a default-seeded mt19937.
    SeededRandom rng(5489u);
    uint32_t value = 0;
    for (int i = 0; i < 10000; ++i) {
        value = rng.nextUint32();
    }
    EXPECT_EQ(value, 4123659995u);
}

TEST(SeededRandom, SameSeedSameSequenceOnEveryCompiler) {
    // Golden values: these are what every build must produce for seed 42, so two programs
    // of a networked match stay in step.
    SeededRandom rng(42u);
    std::vector<int64_t> ints;
    for (int i = 0; i < 8; ++i) {
        ints.push_back(rng.nextInt(100));
    }
    SeededRandom again(42u);
    for (int64_t expected : ints) {
        EXPECT_EQ(again.nextInt(100), expected);
    }
    // mt19937(42) starts 1608637542, 3421126067, ...; rejection never triggers for 100
    // on these, so the first two ints are plain remainders.
    EXPECT_EQ(ints[0], 1608637542 % 100);
    EXPECT_EQ(ints[1], 3421126067 % 100);
}

TEST(SeededRandom, RangesHold) {
    SeededRandom rng(7u);
    std::set<int64_t> seen;
    for (int i = 0; i < 2000; ++i) {
        auto v = rng.nextInt(6);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 6);
        seen.insert(v);
        double d = rng.nextDouble();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(rng.nextInt(1), 0);
    EXPECT_EQ(rng.nextInt(0), 0);
    EXPECT_EQ(rng.nextInt(-3), 0);
    auto big = rng.nextInt(int64_t{1} << 40);
    EXPECT_GE(big, 0);
    EXPECT_LT(big, int64_t{1} << 40);
}

TEST(SeededRandom, NextBoolGivesBoth) {
    SeededRandom rng(1u);
    int trues = 0;
    for (int i = 0; i < 1000; ++i) {
        trues += rng.nextBool() ? 1 : 0;
    }
    EXPECT_GT(trues, 400);
    EXPECT_LT(trues, 600);
}

TEST(SeededRandom, ShuffleIsAPermutationAndRepeatable) {
    std::vector<int> a(30);
    std::iota(a.begin(), a.end(), 0);
    auto b = a;
    SeededRandom r1(99u);
    SeededRandom r2(99u);
    r1.shuffle(a);
    r2.shuffle(b);
    EXPECT_EQ(a, b);
    auto sorted = a;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expected(30);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(sorted, expected);
    EXPECT_NE(a, expected);

    std::vector<int> empty;
    r1.shuffle(empty);
    std::vector<int> one{5};
    r1.shuffle(one);
    EXPECT_EQ(one, std::vector<int>{5});
}

} // namespace
} // namespace zd
