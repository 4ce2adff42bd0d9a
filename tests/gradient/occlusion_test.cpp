// Occlusion sampling: the random sequence, the hemisphere frame, the count of
// hits against ray casts with known answers, and the dispatch of the ten
// occlusion inputs.
#include "gradient/occlusion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gradient/gradient_callbacks.h"
#include "tests/support/fake_items.h"

using namespace ondle;

namespace {

// Ray casts with fixed answers, counting the rays.
struct Casts {
    // Static because a ray cast is a plain function pointer with no user data. These values
    // therefore outlive a test, and a count or direction list is meaningful only after reset().
    static inline int count = 0;
    static inline std::vector<Vector3> directions;
    static inline double cosLimit = 0.0; // for beyondAngle
    static inline Vector3 normal;        // for beyondAngle

    // Leaves cosLimit and normal alone, so a test that passes beyondAngle has to set both itself.
    static void reset() {
        count = 0;
        directions.clear();
    }
    static double never(const LWDVector, const LWDVector d) {
        ++count;
        directions.push_back(Vector3::fromArray(d));
        return -1.0;
    }
    // Does not record directions, so only the count can be checked after it. The 3.0 stands for a
    // hit merely by being positive.
    static double always(const LWDVector, const LWDVector) {
        ++count;
        return 3.0;
    }
    // Something blocks every direction more than an angle away from the normal.
    static double beyondAngle(const LWDVector, const LWDVector d) {
        ++count;
        // Normalizing d makes the dot product a cosine, which holds only while normal is itself a
        // unit vector.
        return dot(normalized(Vector3::fromArray(d)), normal) < cosLimit ? 1.0 : -1.0;
    }
    // A deterministic half-and-half answer, for comparing two runs.
    static double positiveX(const LWDVector, const LWDVector d) {
        ++count;
        return d[0] > 0.0 ? 1.0 : -1.0;
    }
};

// Rays per evaluation, bands times sectors, indexed by level: 3 * 9 = 27 for inputs 27 and 32, up
// to 12 * 36 = 432 for inputs 31 and 36.
const int kDirections[] = {27, 108, 192, 300, 432};

struct OcclusionTest : ::testing::Test {
    // Every test starts from the state of a freshly loaded module, also when
    // the whole executable runs in one process.
    void TearDown() override { occlusionRandomState.store(1u); }

    // Looks up the grid for an input number and samples from the origin, bypassing the evaluate
    // callback and its checks on the spot's object.
    static double sample(LWRayCastFunc *cast, const Vector3 &n, int input) {
        OcclusionLevel level{};
        EXPECT_TRUE(occlusionLevel(input, level));
        return sampleOcclusion(cast, {0, 0, 0}, n, level.bands, level.sectors,
                               level.lowerHalfBlocked);
    }
};

// A draw advances the state and returns the new state divided by 2^32. From 1 the state becomes
// 1566083941 + 1 = 1566083942, which gives 0.3646; after three draws it is 799445724, or 0.1861.
TEST_F(OcclusionTest, FirstDrawsAfterLoad) {
    ASSERT_EQ(occlusionRandomState.load(), 1u);
    EXPECT_EQ(occlusionRandom(), 0.36463233223184943);
    EXPECT_EQ(occlusionRandom(), 0.8776760844048113);
    EXPECT_EQ(occlusionRandom(), 0.1861354624852538);
    EXPECT_EQ(occlusionRandomState.load(), 799445724u);
}

TEST_F(OcclusionTest, DrawsStayBelowOneAcrossTheWholeRange) {
    // The state just before the largest value the generator can reach.
    const std::uint32_t states[] = {0u, 0xffffffffu, 2147483648u};
    for (std::uint32_t s : states) {
        occlusionRandomState.store(s);
        const double r = occlusionRandom();
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
        // The product wraps modulo 2^32 and the factor is 2^-32. State 0 becomes 1 and yields
        // about 2.3e-10, while even 4294967295 would stay just below one, exactly representable in
        // a double.
        EXPECT_EQ(r, static_cast<double>(static_cast<std::uint32_t>(s * 1566083941u + 1u)) *
                         2.3283064365386963e-10);
    }
}

TEST_F(OcclusionTest, FirstPreviewDirectionUsesTheFirstTwoDraws) {
    Casts::reset();
    sample(&Casts::never, {0, 0, 1}, 27);
    ASSERT_EQ(Casts::count, 27);
    // n = (0, 0, 1): h = (1, 0, 0), t1 = (0, 1, 0), t2 = (-1, 0, 0).
    const double thetaHigh = std::acos(1.0 - 1.0 / 3.0);
    // The first band runs from cos 1 down to cos 2/3, so thetaHigh is about 0.841. The first draw
    // moves back from that outer limit, giving theta of about 0.534; the second places phi at
    // about 0.613 within the first sector of 2 pi / 9.
    const double theta = thetaHigh - 0.36463233223184943 * thetaHigh;
    const double phi = 0.8776760844048113 * (6.283185307179586 / 9);
    const Vector3 expected(-std::sin(phi) * std::sin(theta), std::cos(phi) * std::sin(theta),
                           std::cos(theta));
    EXPECT_DOUBLE_EQ(Casts::directions[0].x, expected.x);
    EXPECT_DOUBLE_EQ(Casts::directions[0].y, expected.y);
    EXPECT_DOUBLE_EQ(Casts::directions[0].z, expected.z);

    // Exactly two draws per direction.
    std::uint32_t state = 1u;
    // Replays 54 updates from the initial state. An extra or missing draw anywhere in the grid
    // would end on another value.
    for (int i = 0; i < 2 * 27; ++i)
        state = state * 1566083941u + 1u;
    EXPECT_EQ(occlusionRandomState.load(), state);
}

TEST_F(OcclusionTest, DirectionsAreStratifiedUnitVectorsInTheHemisphere) {
    Casts::reset();
    const Vector3 n = normalized({1, 2, -2});
    sample(&Casts::never, n * 3.0, 28); // 6 bands, 18 sectors; the normal's length does not matter
    ASSERT_EQ(Casts::count, 108);
    const HemisphereFrame f = hemisphereFrame(n);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 18; ++j) {
            // Rays are cast band by band with the sectors innermost, so band i, sector j sits at i
            // * 18 + j. Band 2, for example, must have a cosine between 0.667 and 0.5.
            const Vector3 &s = Casts::directions[static_cast<size_t>(i * 18 + j)];
            EXPECT_NEAR(length(s), 1.0, 1e-12);
            // cos(theta) inside band i, azimuth inside sector j.
            const double c = dot(s, n);
            EXPECT_LE(c, 1.0 - i / 6.0 + 1e-12);
            EXPECT_GE(c, 1.0 - (i + 1) / 6.0 - 1e-12);
            double phi = std::atan2(dot(s, f.t2), dot(s, f.t1));
            // atan2 answers in -pi to pi, while the sectors count from 0 to 2 pi starting at t1
            // and turning towards t2.
            if (phi < 0)
                phi += 6.283185307179586;
            EXPECT_GE(phi, j * 6.283185307179586 / 18 - 1e-12);
            EXPECT_LE(phi, (j + 1) * 6.283185307179586 / 18 + 1e-12);
        }
}

TEST_F(OcclusionTest, NeverAndAlwaysHitAtEveryLevel) {
    for (int level = 0; level < 5; ++level) {
        const int ambient = 27 + level, half = 32 + level;
        Casts::reset();
        EXPECT_EQ(sample(&Casts::never, {0, 1, 0}, ambient), 0.0) << ambient;
        EXPECT_EQ(Casts::count, kDirections[level]);
        // This normal tilts below the horizontal, so for the half input some directions count as
        // blocked without a ray and the rest are hit; both kinds must add up to exactly 1.
        EXPECT_EQ(sample(&Casts::always, {0.3, -0.2, 0.9}, ambient), 1.0) << ambient;
        EXPECT_EQ(sample(&Casts::always, {0.3, -0.2, 0.9}, half), 1.0) << half;
        EXPECT_EQ(sample(&Casts::never, {0, 1, 0}, half), 0.0) << half;
    }
}

TEST_F(OcclusionTest, HalfOcclusionFacingDownIsFullWithoutRays) {
    for (int input = 32; input <= 36; ++input) {
        Casts::reset();
        EXPECT_EQ(sample(&Casts::never, {0, -1, 0}, input), 1.0) << input;
        EXPECT_EQ(Casts::count, 0) << input;
    }
}

TEST_F(OcclusionTest, HalfOcclusionFacingUpEqualsAmbientWithTheSameDraws) {
    for (int level = 0; level < 5; ++level) {
        occlusionRandomState.store(1u);
        Casts::reset();
        const double ambient = sample(&Casts::positiveX, {0, 1, 0}, 27 + level);
        const int ambientRays = Casts::count;
        // Rewinding the state gives both runs identical directions. Without it the second run
        // would continue the sequence and the exact comparison would fail.
        occlusionRandomState.store(1u);
        Casts::reset();
        EXPECT_EQ(sample(&Casts::positiveX, {0, 1, 0}, 32 + level), ambient);
        EXPECT_EQ(Casts::count, ambientRays); // not one direction counted as below
        // Rules out a trivial match, such as both runs returning 0 or 1.
        EXPECT_GT(ambient, 0.3);
        EXPECT_LT(ambient, 0.7);
    }
}

TEST_F(OcclusionTest, WallIsHalfBlockedBelowTheHorizontal) {
    // n = (1, 0, 0): t1 = (0, 0, 1), t2 = (0, -1, 0), so the sectors with
    // sin(phi) > 0 point down.
    for (int level = 0; level < 5; ++level) {
        Casts::reset();
        // With 9 sectors, four point down, four point up and the one from 160 to 200 degrees
        // straddles the horizontal. Its three rays, one per band, can fall either way, so 12 to 15
        // rays are cast against the expected 27 / 2 = 13.
        EXPECT_NEAR(sample(&Casts::never, {1, 0, 0}, 32 + level), 0.5, 1.0 / kDirections[level]);
        EXPECT_NEAR(Casts::count, kDirections[level] / 2, 3);
        EXPECT_EQ(sample(&Casts::never, {1, 0, 0}, 27 + level), 0.0);
    }
}

TEST_F(OcclusionTest, OccluderBeyondAnAngleCoversItsSolidAngle) {
    // Blocking every direction more than 60 degrees from the normal covers a
    // fraction cos(60) of the hemisphere; at 0.5 the band limits of the even
    // levels fall on the boundary, so those count it exactly.
    Casts::normal = normalized({0.2, 0.5, 0.8});
    Casts::cosLimit = 0.5;
    // With 6 bands the third ends at cosine 1 - 3/6 = 0.5, so exactly three bands are blocked
    // wherever the draws land. Input 27 is left out because its middle band, from 2/3 to 1/3,
    // contains the limit.
    for (int input : {28, 29, 30, 31})
        EXPECT_EQ(sample(&Casts::beyondAngle, Casts::normal, input), 0.5) << input;
    // Elsewhere the estimate is close to the solid angle, within a band.
    Casts::cosLimit = 0.3;
    for (int input = 27; input <= 31; ++input) {
        OcclusionLevel level{};
        occlusionLevel(input, level);
        // Only the band containing the limit is partly blocked, so the error cannot exceed one
        // band's share of the rays.
        EXPECT_NEAR(sample(&Casts::beyondAngle, Casts::normal, input), 0.3, 1.0 / level.bands)
            << input;
    }
}

TEST_F(OcclusionTest, OnlyPositiveDistancesAreHits) {
    // Static so that the lambda can read it without a capture; a capturing lambda would not
    // convert to a function pointer.
    static double answer = 0.0;
    LWRayCastFunc *cast = [](const LWDVector, const LWDVector) { return answer; };
    const struct {
        double distance;
        double expected;
    } cases[] = {{0.0, 0.0},    {-0.0, 0.0},  {-2.0, 0.0},    {std::nan(""), 0.0},
                 {1e-300, 1.0}, {1e300, 1.0}, {INFINITY, 1.0}};
    for (const auto &c : cases) {
        answer = c.distance;
        EXPECT_EQ(sample(cast, {0, 0, 1}, 27), c.expected) << c.distance;
    }
    // A null ray cast yields no occlusion instead of being called.
    EXPECT_EQ(sampleOcclusion(static_cast<LWRayCastFunc *>(nullptr), {}, {0, 0, 1}, 3, 9, false),
              0.0);
}

TEST_F(OcclusionTest, AuxiliaryAxisAndFrame) {
    const struct {
        Vector3 n;
        Vector3 axis;
    } cases[] = {
        {{0.6, 0.8, 0}, {1, 0, 0}},  {{0.8, 0.6, 0}, {0, 1, 0}},  {{0, 0, 1}, {1, 0, 0}},
        {{-0.8, 0.6, 0}, {0, 1, 0}}, {{0.6, -0.8, 0}, {1, 0, 0}}, {{1, 1, 0}, {1, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}},
    };
    // The axis must not be parallel to the normal, or their cross product would vanish. In these
    // cases y is chosen when |x| exceeds |y|, and x otherwise, ties and the zero vector included.
    for (const auto &c : cases) {
        EXPECT_EQ(auxiliaryAxis(c.n), c.axis) << c.n.x << " " << c.n.y;
        const Vector3 n = normalized(c.n);
        // A zero normal has no perpendicular unit vectors to check.
        if (n == Vector3())
            continue;
        const HemisphereFrame f = hemisphereFrame(n);
        EXPECT_NEAR(length(f.t1), 1.0, 1e-15);
        EXPECT_NEAR(length(f.t2), 1.0, 1e-15);
        EXPECT_NEAR(dot(f.t1, n), 0.0, 1e-15);
        EXPECT_NEAR(dot(f.t2, n), 0.0, 1e-15);
        EXPECT_NEAR(dot(f.t1, f.t2), 0.0, 1e-15);
    }
    // Pins the orientation as well as the right angles: t1 is n cross the auxiliary axis and t2 is
    // n cross t1. Swapping or negating them would move the sectors to other azimuths.
    const HemisphereFrame wall = hemisphereFrame({1, 0, 0});
    EXPECT_EQ(wall.t1, Vector3(0, 0, 1));
    EXPECT_EQ(wall.t2, Vector3(0, -1, 0));
}

// A zero normal makes the frame vectors zero too, so the grid is walked in full with zero-length
// directions.
TEST_F(OcclusionTest, ZeroNormalCastsZeroDirections) {
    Casts::reset();
    EXPECT_EQ(sample(&Casts::never, {0, 0, 0}, 32), 0.0); // s.y is 0: rays are still cast
    EXPECT_EQ(Casts::count, 27);
    for (const Vector3 &d : Casts::directions)
        EXPECT_EQ(length(d), 0.0);
}

TEST_F(OcclusionTest, InputsOnlySampleSpotsOnSceneObjects) {
    FakeItems fake;
    const LWItemID object = fake.addObject(1);
    fake.install();
    LWTxtrParamDesc desc{};
    LWMicropol mp{};
    Vector3(0, 1, 0).toArray(mp.wNorm);
    Vector3(2, 3, 4).toArray(mp.wPos);
    // Since every ray hits, a result of 0 can only mean that the callback declined to sample. With
    // the normal straight up, the half inputs also get their 1 from rays, not from directions
    // below the horizontal.
    mp.rayCast = &Casts::always;

    const struct {
        const char *name;
        LWItemID objID;
        bool itemInfo;
        bool rayCast;
        double expected;
    } cases[] = {
        {"scene object", object, true, true, 1.0},
        {"not a scene object", fakeHandle<LWItemID>(2), true, true, 0.0},
        {"no object", LWITEM_NULL, true, true, 0.0},
        {"no item info", object, false, true, 0.0},
        {"no ray cast", object, true, false, 0.0},
    };
    for (const auto &c : cases) {
        // Reinstalled for each case because the presence of the item info changes; without it no
        // object is recognised as part of the scene.
        fake.install(c.itemInfo, true, true);
        mp.objID = c.objID;
        mp.rayCast = c.rayCast ? &Casts::always : nullptr;
        for (int input = 27; input <= 36; ++input)
            EXPECT_EQ(evaluateGradientInput(&desc, input, &mp, nullptr), c.expected)
                << c.name << " " << input;
    }
}

} // namespace
