#include "aki/equations.h"

#include "aki/power_log10.h"
#include "extended/extended.h"

// Each formula is written as the chain of checked operations in the order of its
// terms, left to right; toDouble marks every assignment (and named intermediate),
// the only places where a value is rounded to double.

namespace aki {
namespace {

constexpr double kBase = 10.0;
constexpr double kHalving = 2.0;
constexpr double kMetresPerKilometre = 1000.0;

}  // namespace

using extended::add;
using extended::div;
using extended::mul;
using extended::sub;
using extended::toDouble;

void computeCaseValues(const CaseInput& input, double& io, double& b) {
    // Flags left by code outside the equations must not be taken for a failure here.
    extended::forgetStoppingFlags();
    io = toDouble(div(1.0, input.ioReciprocal));
    const double xSpan = toDouble(sub(input.x1, input.x2));
    const Extended l1 = aki::log10(input.d1);
    const Extended l2 = aki::log10(input.d2);
    b = toDouble(div(xSpan, sub(l1, l2)));
}

namespace {

// The chains of one station, as templates over the checked and the unchecked
// operations (see extended::chainFailed), inline so that with the x87 back end the
// powers stay on the x87 stack. A chain ends where the power function, which
// returns with no stopping flag raised, comes next. What a chain assigns goes to
// scratch values in its unchecked run and straight into the table, in the order
// written, in its checked run.

// The exponent of the power in I1.
template <typename Ops>
[[gnu::always_inline]] inline Extended exponentOfI1(const CaseInput& input, double x, double b) {
    const double t1 = Ops::toDouble(Ops::div(Ops::sub(input.x1, x), b));
    return Ops::mul(t1, ExponentI1);
}

// I1 from its power.
template <typename Ops>
[[gnu::always_inline]] inline double firstTerm(double io, Extended power1) {
    return Ops::toDouble(Ops::mul(power1, io));
}

// The exponent of the power in I2.
template <typename Ops>
[[gnu::always_inline]] inline Extended exponentOfI2(const CaseInput& input, double x, double b) {
    const double t2 = Ops::toDouble(Ops::div(Ops::sub(x, input.x1), b));
    return Ops::mul(t2, ExponentI2);
}

// I1 from its power, then the exponent of the power in I2: the chain between the powers.
template <typename Ops>
Extended firstTermAndExponentOfI2(const CaseInput& input, double x, double io, double b, Extended power1, double& i1) {
    i1 = firstTerm<Ops>(io, power1);
    return exponentOfI2<Ops>(input, x, b);
}

// I2 from its power, then the slope.
template <typename Ops>
[[gnu::always_inline]] inline void secondTermAndSlope(const CaseInput& input, double b, Extended power2, double i1,
                                                      double& i2, double& slope) {
    const double hoPower = Ops::toDouble(Ops::mul(power2, input.ho));
    i2 = Ops::toDouble(Ops::div(Ops::mul(hoPower, FactorI2), b));
    slope = Ops::toDouble(Ops::add(i1, i2));
}

// I2 and the slope of station k into the table, by their chain.
[[gnu::always_inline]] inline void secondTermAndSlopeInto(const CaseInput& input, double b, Extended power2,
                                                          StationTable& stations, std::int32_t k) {
    double i2;
    double slope;
    secondTermAndSlope<extended::UncheckedOps>(input, b, power2, stations.i1[k], i2, slope);
    if (extended::chainFailed()) [[unlikely]] {
        secondTermAndSlope<extended::CheckedOps>(input, b, power2, stations.i1[k], stations.i2[k], stations.slope[k]);
    } else {
        stations.i2[k] = i2;
        stations.slope[k] = slope;
    }
}

// The values of the reach that ends at station k.
struct ReachValues {
    double averageSlope;
    double elevationChange;
    double bedElevation;
    double printedDistance;
    double reachLength;
};

// The reach that ends at station k, from the values of station k - 1, in the order of
// its formulas. Inline, as the x87 build has it anyway: out of line, the soft build
// returns the five values through memory.
template <typename Ops>
[[gnu::always_inline]] inline ReachValues reachValues(const CaseInput& input, const StationTable& stations,
                                                      std::int32_t k) {
    ReachValues reach;
    reach.averageSlope = Ops::toDouble(Ops::div(Ops::add(stations.slope[k - 1], stations.slope[k]), kHalving));
    const Extended c = Ops::mul(Ops::mul(Ops::sub(stations.distance[k], stations.distance[k - 1]), reach.averageSlope),
                                kMetresPerKilometre);
    reach.elevationChange = Ops::toDouble(c);
    reach.bedElevation = Ops::toDouble(Ops::add(c, stations.bedElevation[k - 1]));
    reach.printedDistance = Ops::toDouble(Ops::add(stations.distance[k], input.distanceOffset));
    reach.reachLength =
        Ops::toDouble(Ops::mul(Ops::sub(stations.distance[k], stations.distance[k - 1]), kMetresPerKilometre));
    return reach;
}

// The station in the order written. Each chain runs unchecked into scratch values that
// are assigned once its single flag test passes; a failed test runs it again checked,
// and the run stops at the failing operation with the table as it would have been with
// every operation checked. Out of line: the stations that need it are few.
[[gnu::noinline]] void stationTermsInOrder(std::int32_t k, const CaseInput& input, double io, double b,
                                           StationTable& stations) {
    const double x = stations.distance[k];

    Extended y1 = exponentOfI1<extended::UncheckedOps>(input, x, b);
    if (extended::chainFailed()) [[unlikely]]
        y1 = exponentOfI1<extended::CheckedOps>(input, x, b);
    const Extended power1 = aki::power(kBase, y1);

    double i1;
    Extended y2 = firstTermAndExponentOfI2<extended::UncheckedOps>(input, x, io, b, power1, i1);
    if (extended::chainFailed()) [[unlikely]]
        y2 = firstTermAndExponentOfI2<extended::CheckedOps>(input, x, io, b, power1, stations.i1[k]);
    else
        stations.i1[k] = i1;
    const Extended power2 = aki::power(kBase, y2);

    secondTermAndSlopeInto(input, b, power2, stations, k);
}

}  // namespace

// Both exponents come first, in one unchecked chain: neither depends on a power, so the
// two powers, each in one piece, are independent and the processor runs them side by
// side (a fifth of the station's time). Where that chain fails, or a power needs its
// steps one by one (and may stop the run with its own error), the station goes in the
// order written instead, from the start: what ran before assigned nothing, raised no
// stopping flag that is still raised, and gives the same values again. With both powers
// in hand, the order written has only I1, I2 and the slope left, whose chains are run
// as there; I1's chain there also holds I2's exponent, which has passed its test here
// and comes after I1, so a failure of I1 stops the run at the same operation.
void computeStationTerms(std::int32_t k, const CaseInput& input, double io, double b, StationTable& stations) {
    extended::forgetStoppingFlags();
    const double x = stations.distance[k];

    const Extended y1 = exponentOfI1<extended::UncheckedOps>(input, x, b);
    const Extended y2 = exponentOfI2<extended::UncheckedOps>(input, x, b);
    Extended power1;
    Extended power2;
    if (extended::chainFailed() || !extended::powersOfTenInOnePiece(y1, y2, power1, power2)) [[unlikely]] {
        stationTermsInOrder(k, input, io, b, stations);
        return;
    }

    const double i1 = firstTerm<extended::UncheckedOps>(io, power1);
    if (extended::chainFailed()) [[unlikely]]
        stations.i1[k] = firstTerm<extended::CheckedOps>(io, power1);
    else
        stations.i1[k] = i1;
    secondTermAndSlopeInto(input, b, power2, stations, k);
}

void computeFirstStation(const CaseInput& input, StationTable& stations) {
    extended::forgetStoppingFlags();
    // Its own slope, unrounded, stands for a reach from distance 0; its elevation change
    // is shown but its bed elevation is the given one.
    stations.printedDistance[1] = toDouble(add(stations.distance[1], input.distanceOffset));
    stations.bedElevation[1] = input.firstBedElevation;
    stations.reachLength[1] = 0.0;
    const Extended s = add(stations.i1[1], stations.i2[1]);
    stations.slope[1] = toDouble(s);
    const Extended halfSlope = div(s, kHalving);
    stations.averageSlope[1] = toDouble(halfSlope);
    stations.elevationChange[1] = toDouble(mul(mul(halfSlope, stations.distance[1]), kMetresPerKilometre));
}

void computeReach(std::int32_t k, const CaseInput& input, StationTable& stations) {
    extended::forgetStoppingFlags();
    // A chain that raised a stopping flag runs again checked, which ends the run at its
    // failing operation before the reach is stored.
    ReachValues reach = reachValues<extended::UncheckedOps>(input, stations, k);
    if (extended::chainFailed()) [[unlikely]]
        reach = reachValues<extended::CheckedOps>(input, stations, k);
    stations.averageSlope[k] = reach.averageSlope;
    stations.elevationChange[k] = reach.elevationChange;
    stations.bedElevation[k] = reach.bedElevation;
    stations.printedDistance[k] = reach.printedDistance;
    stations.reachLength[k] = reach.reachLength;
}

}  // namespace aki
