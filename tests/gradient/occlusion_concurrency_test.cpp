// Occlusion from many render threads at once: the shared random state is
// updated without a lock, so the results must still be exact where the ray
// cast decides them, every draw must still be a number of the generator's own
// sequence, and the state must end on a value that some draw produced.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "gradient/gradient_callbacks.h"
#include "gradient/occlusion.h"
#include "tests/support/fake_items.h"

using namespace ondle;

namespace {

constexpr int kThreads = 16;
constexpr int kRounds = 20;
constexpr int kDrawsPerRound = 50;
// No occlusion evaluation draws more than twice per direction of the finest
// level (12 bands of 36 sectors).
constexpr int kMostDrawsPerEvaluation = 2 * 12 * 36;

// The first count numbers of the sequence that follows the current state,
// drawn on this thread alone; the state is put back afterwards.
std::vector<double> sequenceAhead(int count) {
    const std::uint32_t start = occlusionRandomState.load();
    std::vector<double> ahead;
    ahead.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        ahead.push_back(occlusionRandom());
    occlusionRandomState.store(start);
    std::sort(ahead.begin(), ahead.end());
    return ahead;
}

double alwaysHit(const LWDVector, const LWDVector) {
    return 1.0;
}
double neverHit(const LWDVector, const LWDVector) {
    return -1.0;
}

TEST(OcclusionConcurrency, SixteenThreadsSampleAndDraw) {
    FakeItems fake;
    const LWItemID object = fake.addObject(1);
    fake.install();
    // Every draw stores the successor of a state some draw stored before, so
    // however the threads interleave, no draw can lie further along the
    // sequence than the number of draws made in all.
    const std::vector<double> reachable =
        sequenceAhead(kThreads * kRounds * (3 * kMostDrawsPerEvaluation + kDrawsPerRound));

    std::vector<std::vector<double>> draws(kThreads);
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            LWTxtrParamDesc desc{};
            LWMicropol mp{};
            mp.objID = object;
            for (int round = 0; round < kRounds; ++round) {
                const int input = 27 + (t + round) % 10;
                const bool half = input >= 32;
                mp.wNorm[0] = 0, mp.wNorm[1] = 1, mp.wNorm[2] = 0;
                mp.rayCast = &alwaysHit;
                wrong[t] += evaluateGradientInput(&desc, input, &mp, nullptr) != 1.0;
                mp.rayCast = &neverHit;
                wrong[t] += evaluateGradientInput(&desc, input, &mp, nullptr) != 0.0;
                mp.wNorm[1] = -1;
                wrong[t] += evaluateGradientInput(&desc, input, &mp, nullptr) != (half ? 1.0 : 0.0);
                for (int i = 0; i < kDrawsPerRound; ++i)
                    draws[t].push_back(occlusionRandom());
            }
        });
    for (std::thread &t : threads)
        t.join();

    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
        int strays = 0;
        for (double r : draws[t])
            strays += !std::binary_search(reachable.begin(), reachable.end(), r);
        EXPECT_EQ(strays, 0) << "thread " << t << " drew numbers off the generator's sequence";
    }
}

TEST(OcclusionConcurrency, DrawsOnlyEverStoreGeneratorOutputs) {
    // With nothing but draws running, the state always holds a number some
    // draw returned, whichever update won.
    std::vector<std::vector<std::uint32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i)
                seen[t].push_back(static_cast<std::uint32_t>(occlusionRandom() * 4294967296.0));
        });
    for (std::thread &t : threads)
        t.join();
    const std::uint32_t state = occlusionRandomState.load();
    bool found = false;
    for (const auto &s : seen)
        found = found || std::find(s.begin(), s.end(), state) != s.end();
    EXPECT_TRUE(found);
}

} // namespace
