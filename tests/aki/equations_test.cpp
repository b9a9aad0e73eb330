// The equations: case values, station terms and reach values, their precision and
// rounding points, and the arithmetic errors they stop at.
#include "aki/equations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "aki/arithmetic_errors.h"
#include "extended/extended.h"
#include "os/os.h"
#include "tests/support/bits.h"
#include "tests/support/in_process.h"

namespace aki {
namespace {

using testing::Ending;
using testing::runCapturingEnd;

using testing::bitsOf;
using testing::fromBits;

// The first-station step, then the reach of every further station, as the case loop
// runs them.
void computeReaches(const CaseInput& input, StationTable& stations) {
    computeFirstStation(input, stations);
    for (std::int32_t k = 2; k <= input.stationCount; ++k) computeReach(k, input, stations);
}

// How far the equations got, in the order the case driver calls them.
enum class Stage { CaseValues, StationTerms, Reaches, Done };

// One case as the driver runs it: case values, the terms of every station, the reaches.
struct CaseRun {
    CaseInput input;
    double io = 0;
    double b = 0;
    StationTable stations;
    Stage stage = Stage::CaseValues;

    CaseRun(const CaseInput& caseInput, std::initializer_list<double> distances) : input(caseInput) {
        std::int32_t k = 1;
        for (double distance : distances) stations.distance[k++] = distance;
    }

    void run() {
        stage = Stage::CaseValues;
        computeCaseValues(input, io, b);
        stage = Stage::StationTerms;
        for (std::int32_t k = 1; k <= input.stationCount; ++k) computeStationTerms(k, input, io, b, stations);
        stage = Stage::Reaches;
        computeReaches(input, stations);
        stage = Stage::Done;
    }
};

// The sample deck's case: three stations at 0, 2.5 and 5 km.
constexpr CaseInput kSampleInput{.ioReciprocal = 400.0,
                                 .ho = 2.5,
                                 .distanceOffset = 10.0,
                                 .x1 = 20.0,
                                 .x2 = 0.0,
                                 .d1 = 50.0,
                                 .d2 = 5.0,
                                 .endFlag = 1,
                                 .stationCount = 3,
                                 .firstBedElevation = 120.0};

class EquationsTest : public ::testing::Test {
protected:
    void SetUp() override { setUpArithmetic(); }
    void TearDown() override {
        os::setTerminateHook(nullptr);
        setUpArithmetic();
    }
};

// One station's values, in the report's column order.
struct StationValues {
    double i1, i2, slope, averageSlope, reachLength, elevationChange, bedElevation;
};

StationValues valuesOf(const StationTable& stations, std::int32_t k) {
    return {stations.i1[k],           stations.i2[k],          stations.slope[k],
            stations.averageSlope[k], stations.reachLength[k], stations.elevationChange[k],
            stations.bedElevation[k]};
}

TEST_F(EquationsTest, SampleCaseGivesTheTabulatedValues) {
    CaseRun sample(kSampleInput, {0.0, 2.5, 5.0});
    sample.run();
    ASSERT_EQ(sample.stage, Stage::Done);

    EXPECT_NEAR(sample.io, 0.0025, 0.0025 * 0x1p-52);
    EXPECT_NEAR(sample.b, 20.0, 20.0 * 0x1p-52);
    const StationValues tabulated[] = {
        {0.0670674001, 0.0459292780, 0.1129966781, 0.0564983391, 0.0, 0.0, 120.0},
        {0.0444569883, 0.0519590315, 0.0964160198, 0.1047063489, 2500.0, 261.7658723736, 381.7658723736},
        {0.0294692176, 0.0587803918, 0.0882496094, 0.0923328146, 2500.0, 230.8320364592, 612.5979088328},
    };
    for (std::int32_t k = 1; k <= 3; ++k) {
        const StationValues actual = valuesOf(sample.stations, k);
        const StationValues& expected = tabulated[k - 1];
        EXPECT_NEAR(actual.i1, expected.i1, 1e-10) << "station " << k;
        EXPECT_NEAR(actual.i2, expected.i2, 1e-10) << "station " << k;
        EXPECT_NEAR(actual.slope, expected.slope, 1e-10) << "station " << k;
        EXPECT_NEAR(actual.averageSlope, expected.averageSlope, 1e-10) << "station " << k;
        EXPECT_NEAR(actual.reachLength, expected.reachLength, 1e-10) << "station " << k;
        EXPECT_NEAR(actual.elevationChange, expected.elevationChange, 1e-10) << "station " << k;
        EXPECT_NEAR(actual.bedElevation, expected.bedElevation, 1e-10) << "station " << k;
    }
}

// Bit patterns from an exact model of every step (rationals rounded to 64 bits or to
// 53 at each assignment, the x87 transcendental steps from a 400-bit reference). Each
// pattern is the same when any fyl2x or f2xm1 of the case is off by one unit in its
// last place, so it does not depend on the processor's transcendental accuracy.
TEST_F(EquationsTest, SampleCaseGivesTheExactDoubles) {
    CaseRun sample(kSampleInput, {0.0, 2.5, 5.0});
    sample.run();
    ASSERT_EQ(sample.stage, Stage::Done);

    EXPECT_EQ(bitsOf(sample.io), 0x3f647ae147ae147bu);
    EXPECT_EQ(bitsOf(sample.b), 0x4034000000000000u);
    struct Row {
        std::uint64_t i1, i2, slope, averageSlope, reachLength, elevationChange, bedElevation, printedDistance;
    };
    const Row rows[] = {
        {0x3fb12b54423c9b5d, 0x3fa7840ad59c6f67, 0x3fbced59ad0ad310, 0x3faced59ad0ad310, 0x0000000000000000,
         0x0000000000000000, 0x405e000000000000, 0x4024000000000000},
        {0x3fa6c310fdab47a8, 0x3faa9a5fc9ee9482, 0x3fb8aeb863ccee15, 0x3fbace09086be092, 0x40a3880000000000,
         0x40705c410363d7d1, 0x4077dc410363d7d1, 0x4029000000000000},
        {0x3f9e2d2db760b248, 0x3fae1876a8a5fdae, 0x3fb69786c22b2b69, 0x3fb7a31f92fc0cbf, 0x40a3880000000000,
         0x406cdaa00aecad8f, 0x408324c8846d174c, 0x402e000000000000},
    };
    for (std::int32_t k = 1; k <= 3; ++k) {
        const Row& expected = rows[k - 1];
        const StationTable& s = sample.stations;
        EXPECT_EQ(bitsOf(s.i1[k]), expected.i1) << "station " << k;
        EXPECT_EQ(bitsOf(s.i2[k]), expected.i2) << "station " << k;
        EXPECT_EQ(bitsOf(s.slope[k]), expected.slope) << "station " << k;
        EXPECT_EQ(bitsOf(s.averageSlope[k]), expected.averageSlope) << "station " << k;
        EXPECT_EQ(bitsOf(s.reachLength[k]), expected.reachLength) << "station " << k;
        EXPECT_EQ(bitsOf(s.elevationChange[k]), expected.elevationChange) << "station " << k;
        EXPECT_EQ(bitsOf(s.bedElevation[k]), expected.bedElevation) << "station " << k;
        EXPECT_EQ(bitsOf(s.printedDistance[k]), expected.printedDistance) << "station " << k;
    }
}

// Code outside the equations (the field conversions) may leave flags raised; they
// belong to no operation of the equations.
TEST_F(EquationsTest, FlagsRaisedBeforeTheEquationsAreNotTheirs) {
    CaseRun sample(kSampleInput, {0.0, 2.5, 5.0});
    using Unchecked = extended::UncheckedOps;
    // Each leaves its stopping flag raised, as no check follows it.
    auto raiseEveryStoppingFlag = [] {
        Unchecked::toDouble(Unchecked::mul(1e300, 1e300));  // overflow of a double
        Unchecked::div(1.0, 0.0);                           // division by zero
        Unchecked::div(0.0, 0.0);                           // invalid
        ASSERT_EQ(extended::raisedFlags() & extended::StoppingFlags, extended::StoppingFlags);
    };
    const Ending ending = runCapturingEnd([&] {
        raiseEveryStoppingFlag();
        computeCaseValues(sample.input, sample.io, sample.b);
        raiseEveryStoppingFlag();
        for (std::int32_t k = 1; k <= 3; ++k)
            computeStationTerms(k, sample.input, sample.io, sample.b, sample.stations);
        raiseEveryStoppingFlag();
        computeReaches(sample.input, sample.stations);
    });
    EXPECT_FALSE(ending.ended) << ending.standardError;
    EXPECT_EQ(bitsOf(sample.b), 0x4034000000000000u);
    EXPECT_EQ(bitsOf(sample.stations.bedElevation[3]), 0x408324c8846d174cu);
}

TEST_F(EquationsTest, CaseValuesDependOnlyOnThePairs) {
    struct Case {
        const char* what;
        CaseInput input;
        std::uint64_t io, b;
    };
    CaseInput swapped = kSampleInput;
    swapped.x1 = kSampleInput.x2;
    swapped.x2 = kSampleInput.x1;
    swapped.d1 = kSampleInput.d2;
    swapped.d2 = kSampleInput.d1;
    CaseInput noStations = kSampleInput;
    noStations.x2 = noStations.x1;  // b is zero, and with no station nothing divides by it
    noStations.stationCount = 0;
    const Case cases[] = {
        {"sample", kSampleInput, 0x3f647ae147ae147b, 0x4034000000000000},
        {"x and d pairs swapped together", swapped, 0x3f647ae147ae147b, 0x4034000000000000},
        {"x1 equal to x2, no stations", noStations, 0x3f647ae147ae147b, 0x0000000000000000},
    };
    for (const Case& c : cases) {
        CaseRun run(c.input, {});
        const Ending ending = runCapturingEnd([&] { run.run(); });
        EXPECT_FALSE(ending.ended) << c.what << ": " << ending.standardError;
        EXPECT_EQ(bitsOf(run.io), c.io) << c.what;
        EXPECT_EQ(bitsOf(run.b), c.b) << c.what;
    }
}

// Station terms for io = 0.0025, ho = 2.5, x1 = 20 and a given b; patterns from the
// same exact model as the sample.
TEST_F(EquationsTest, StationTermsFollowTheirSteps) {
    struct Case {
        const char* what;
        double distance, ho, b;
        std::uint64_t i1, i2, slope;
    };
    const Case cases[] = {
        // t1 = t2 = 0: both powers are exactly 1, so i1 is io and i2 is (ho * FactorI2) / b.
        {"station at x1", 20.0, 2.5, 20.0, 0x3f647ae147ae147b, 0x3fbf8af8a0000000, 0x3fc01767d51eb852},
        // t1 = 1: i1 is io * 10^1.4285714626312256; with the double nearest 10/7 it
        // would be 0x3fb12b542ba56564.
        {"t1 = 1", 19.0, 2.5, 1.0, 0x3fb12b54423c9b5d, 0x3fed650d8b038b41, 0x3fef8a78134b1ead},
        // Far downstream the first power shrinks: i1 becomes subnormal, or zero at
        // its assignment, or the power itself is zero; the slope is i2 alone.
        {"i1 subnormal", 244.0, 2.5, 1.0, 0x0000000000000005, 0x53f2758f82b84b5b, 0x53f2758f82b84b5b},
        {"i1 rounded to zero", 251.0, 2.5, 1.0, 0x0000000000000000, 0x549206ce3a68f74f, 0x549206ce3a68f74f},
        {"power below the extended range", 3520.0, 0.0, 1.0, 0x0000000000000000, 0x0000000000000000,
         0x0000000000000000},
    };
    for (const Case& c : cases) {
        CaseInput input = kSampleInput;
        input.ho = c.ho;
        StationTable stations;
        stations.distance[1] = c.distance;
        const Ending ending =
            runCapturingEnd([&] { computeStationTerms(1, input, fromBits(0x3f647ae147ae147b), c.b, stations); });
        EXPECT_FALSE(ending.ended) << c.what << ": " << ending.standardError;
        EXPECT_EQ(bitsOf(stations.i1[1]), c.i1) << c.what;
        EXPECT_EQ(bitsOf(stations.i2[1]), c.i2) << c.what;
        EXPECT_EQ(bitsOf(stations.slope[1]), c.slope) << c.what;
    }
}

TEST_F(EquationsTest, ReachesAccumulateFromTheFirstStation) {
    CaseInput input = kSampleInput;
    input.stationCount = 3;
    input.distanceOffset = 10.0;
    input.firstBedElevation = 100.0;
    StationTable stations;
    // Station 1 at 2 km; station 2 at the same distance; station 3 back upstream at 1 km.
    const double distances[] = {2.0, 2.0, 1.0, 7.0};
    for (std::int32_t k = 1; k <= 4; ++k) stations.distance[k] = distances[k - 1];
    stations.i1[1] = 0.25;
    stations.i2[1] = 0.5;
    stations.slope[2] = 0.25;
    stations.slope[3] = 0.75;
    stations.averageSlope[4] = -1.0;  // beyond the count: left alone
    computeReaches(input, stations);

    struct Row {
        double printedDistance, slope, averageSlope, reachLength, elevationChange, bedElevation;
    };
    const Row rows[] = {
        {12.0, 0.75, 0.375, 0.0, 750.0, 100.0},  // a reach from 0 km, not added to the bed elevation
        {12.0, 0.25, 0.5, 0.0, 0.0, 100.0},      // no length: no change
        {11.0, 0.75, 0.5, -1000.0, -500.0, -400.0},
    };
    for (std::int32_t k = 1; k <= 3; ++k) {
        const Row& expected = rows[k - 1];
        EXPECT_EQ(bitsOf(stations.printedDistance[k]), bitsOf(expected.printedDistance)) << "station " << k;
        EXPECT_EQ(bitsOf(stations.slope[k]), bitsOf(expected.slope)) << "station " << k;
        EXPECT_EQ(bitsOf(stations.averageSlope[k]), bitsOf(expected.averageSlope)) << "station " << k;
        EXPECT_EQ(bitsOf(stations.reachLength[k]), bitsOf(expected.reachLength)) << "station " << k;
        EXPECT_EQ(bitsOf(stations.elevationChange[k]), bitsOf(expected.elevationChange)) << "station " << k;
        EXPECT_EQ(bitsOf(stations.bedElevation[k]), bitsOf(expected.bedElevation)) << "station " << k;
    }
    EXPECT_EQ(bitsOf(stations.averageSlope[4]), bitsOf(-1.0));

    // With no stations the first-station step still runs on what entry 1 holds.
    input.stationCount = 0;
    input.distanceOffset = 0.0;
    computeReaches(input, stations);
    EXPECT_EQ(bitsOf(stations.printedDistance[1]), bitsOf(2.0));
    EXPECT_EQ(bitsOf(stations.averageSlope[2]), bitsOf(0.5));
}

// The sums that later steps use unrounded: s for the first station's average and
// change, c for the bed elevation. Rounding them first changes the last bit.
TEST_F(EquationsTest, ReachesUseTheUnroundedSums) {
    CaseInput input = kSampleInput;
    input.distanceOffset = 0.0;

    // s = 1 + 1.5 * 2^-53: slope 1 + 2^-52, average 0.5 + 2^-53, change 500 + 2^-44
    // (500 + 2^-43 from the rounded average).
    input.stationCount = 1;
    StationTable first;
    first.distance[1] = 1.0;
    first.i1[1] = 1.0;
    first.i2[1] = 0x1.8p-53;
    computeReaches(input, first);
    EXPECT_EQ(bitsOf(first.slope[1]), 0x3ff0000000000001u);
    EXPECT_EQ(bitsOf(first.averageSlope[1]), 0x3fe0000000000001u);
    EXPECT_EQ(bitsOf(first.elevationChange[1]), 0x407f400000000001u);

    // c = 1000 * (1 + 3 * 2^-52): change 1000 + 6 * 2^-43, bed 1048 + c = 2048 + 2^-41
    // (2048 + 2^-40 from the rounded change).
    input.stationCount = 2;
    input.firstBedElevation = 1048.0;
    StationTable second;
    second.distance[1] = 0.0;
    second.distance[2] = 1.0;
    second.i1[1] = 0x1.0000000000003p0;
    second.i2[1] = 0.0;
    second.slope[2] = 0x1.0000000000003p0;
    computeReaches(input, second);
    EXPECT_EQ(bitsOf(second.elevationChange[2]), 0x408f400000000006u);
    EXPECT_EQ(bitsOf(second.bedElevation[2]), 0x40a0000000000001u);
}

constexpr const char* kDivideByZero = "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by 0\r\n";
constexpr const char* kInvalid = "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n";
constexpr const char* kOverflow = "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n";
constexpr const char* kLogSing = "\r\nrun-time error M6202: MATH\r\n- log10: SING error\r\n";
constexpr const char* kLogDomain = "\r\nrun-time error M6201: MATH\r\n- log10: DOMAIN error\r\n";
constexpr const char* kPowerOverflow = "\r\nrun-time error M6203: MATH\r\n- ** : OVERFLOW error\r\n";

TEST_F(EquationsTest, FirstFailingOperationEndsTheRun) {
    struct Case {
        const char* what;
        CaseInput input;
        double distance;  // of the one station
        Stage failsIn;
        int status;
        const char* message;
    };
    auto with = [](auto change) {
        CaseInput input = kSampleInput;
        input.stationCount = 1;
        change(input);
        return input;
    };
    // x1 - x2 = log10 d1 - log10 d2 = 1 gives b = 1, so t1 = x1 - distance.
    const CaseInput unitB = with([](CaseInput& in) {
        in.ioReciprocal = 1.0;
        in.x1 = 1.0;
        in.x2 = 0.0;
        in.d1 = 10.0;
        in.d2 = 1.0;
    });
    const Case cases[] = {
        {"io = 1 / 0", with([](CaseInput& in) { in.ioReciprocal = 0.0; }), 0.0, Stage::CaseValues, 131, kDivideByZero},
        {"io = 1 / -0", with([](CaseInput& in) { in.ioReciprocal = -0.0; }), 0.0, Stage::CaseValues, 131,
         kDivideByZero},
        {"io beyond double", with([](CaseInput& in) { in.ioReciprocal = 1e-310; }), 0.0, Stage::CaseValues, 132,
         kOverflow},
        {"io before the logarithms", with([](CaseInput& in) {
             in.ioReciprocal = 0.0;
             in.d1 = 0.0;
         }),
         0.0, Stage::CaseValues, 131, kDivideByZero},
        {"d1 zero", with([](CaseInput& in) { in.d1 = 0.0; }), 0.0, Stage::CaseValues, 1, kLogSing},
        {"d1 negative", with([](CaseInput& in) { in.d1 = -50.0; }), 0.0, Stage::CaseValues, 1, kLogDomain},
        {"d2 zero", with([](CaseInput& in) { in.d2 = 0.0; }), 0.0, Stage::CaseValues, 1, kLogSing},
        {"d1 before d2", with([](CaseInput& in) {
             in.d1 = 0.0;
             in.d2 = -5.0;
         }),
         0.0, Stage::CaseValues, 1, kLogSing},
        {"d1 equal to d2", with([](CaseInput& in) { in.d1 = in.d2; }), 0.0, Stage::CaseValues, 131, kDivideByZero},
        {"d1 equal to d2, x1 equal to x2", with([](CaseInput& in) {
             in.d1 = in.d2;
             in.x2 = in.x1;
         }),
         0.0, Stage::CaseValues, 129, kInvalid},
        {"b zero", with([](CaseInput& in) { in.x2 = in.x1; }), 0.0, Stage::StationTerms, 131, kDivideByZero},
        {"b zero, station at x1", with([](CaseInput& in) { in.x2 = in.x1; }), 20.0, Stage::StationTerms, 129, kInvalid},
        // 10^428.6 fits the extended format but not a double.
        {"i1 beyond double", unitB, 1.0 - 300.0, Stage::StationTerms, 132, kOverflow},
        // 10^5000 does not fit the extended format.
        {"power beyond extended", unitB, 1.0 - 3500.0, Stage::StationTerms, 1, kPowerOverflow},
        // io = 1e306 at x1 gives a slope near 1e306; its half times 20 km times 1000 overflows.
        {"elevation change beyond double", with([](CaseInput& in) { in.ioReciprocal = 1e-306; }), 20.0, Stage::Reaches,
         132, kOverflow},
    };
    for (const Case& c : cases) {
        CaseRun run(c.input, {c.distance});
        const Ending ending = runCapturingEnd([&] { run.run(); });
        EXPECT_TRUE(ending.ended) << c.what;
        EXPECT_EQ(run.stage, c.failsIn) << c.what;
        EXPECT_EQ(ending.status, c.status) << c.what;
        EXPECT_EQ(ending.standardError, c.message) << c.what;
    }
}

}  // namespace
}  // namespace aki
