#include "calc/equations.h"

#include "calc/arith.h"
#include "calc/mathfn.h"

// Each formula is written as the chain of checked operations in the order of its
// terms, left to right; toDouble marks every assignment (and named intermediate),
// the only places where a value is rounded to double.

namespace aki {
namespace {

constexpr long double kBase = 10.0L;
constexpr long double kHalving = 2.0L;
constexpr long double kMetresPerKilometre = 1000.0L;

}  // namespace

using ext::add;
using ext::div;
using ext::mul;
using ext::sub;
using ext::toDouble;

void computeCaseValues(const CaseInput& input, double& io, double& b) {
    // Flags left by code outside the equations must not be taken for a failure here.
    ext::clearFlags();
    io = toDouble(div(1.0L, input.ioReciprocal));
    const double xSpan = toDouble(sub(input.x1, input.x2));
    const long double l1 = aki::log10(input.d1);
    const long double l2 = aki::log10(input.d2);
    b = toDouble(div(xSpan, sub(l1, l2)));
}

void computeStationTerms(std::int32_t k, const CaseInput& input, double io, double b, StationTable& stations) {
    ext::clearFlags();
    const double x = stations.distance[k];
    const double t1 = toDouble(div(sub(input.x1, x), b));
    stations.i1[k] = toDouble(mul(aki::power(kBase, mul(t1, ExponentI1)), io));
    const double t2 = toDouble(div(sub(x, input.x1), b));
    const double hoPower = toDouble(mul(aki::power(kBase, mul(t2, ExponentI2)), input.ho));
    stations.i2[k] = toDouble(div(mul(hoPower, FactorI2), b));
    stations.slope[k] = toDouble(add(stations.i1[k], stations.i2[k]));
}

void computeReaches(const CaseInput& input, StationTable& stations) {
    ext::clearFlags();
    // The first station: its own slope, unrounded, stands for a reach from distance 0;
    // its elevation change is shown but its bed elevation is the given one.
    stations.printedDistance[1] = toDouble(add(stations.distance[1], input.distanceOffset));
    stations.bedElevation[1] = input.firstBedElevation;
    stations.reachLength[1] = 0.0;
    const long double s = add(stations.i1[1], stations.i2[1]);
    stations.slope[1] = toDouble(s);
    const long double halfSlope = div(s, kHalving);
    stations.averageSlope[1] = toDouble(halfSlope);
    stations.elevationChange[1] = toDouble(mul(mul(halfSlope, stations.distance[1]), kMetresPerKilometre));

    const std::int32_t count = input.stationCount;
    for (std::int32_t k = 2; k <= count; ++k) {
        stations.averageSlope[k] = toDouble(div(add(stations.slope[k - 1], stations.slope[k]), kHalving));
        const long double c = mul(mul(sub(stations.distance[k], stations.distance[k - 1]), stations.averageSlope[k]),
                                  kMetresPerKilometre);
        stations.elevationChange[k] = toDouble(c);
        stations.bedElevation[k] = toDouble(add(c, stations.bedElevation[k - 1]));
        stations.printedDistance[k] = toDouble(add(stations.distance[k], input.distanceOffset));
        stations.reachLength[k] =
            toDouble(mul(sub(stations.distance[k], stations.distance[k - 1]), kMetresPerKilometre));
    }
}

}  // namespace aki
