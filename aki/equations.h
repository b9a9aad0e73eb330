// The Aki-Koishi equations: the case values B and Io, the slope terms of each station
// and the reach values. Every formula runs in extended precision in the order written;
// values are rounded to double where they are assigned. An arithmetic failure ends
// the run with its message (aki/arithmetic_errors.h).
#pragma once

#include <cstdint>

#include "aki/model.h"

namespace aki {

// The single-precision values nearest to 10/7, 3/7 and 69/70, held as doubles.
inline constexpr double ExponentI1 = 1.4285714626312256;
inline constexpr double ExponentI2 = 0.4285714328289032;
inline constexpr double FactorI2 = 0.9857142567634583;

// io = 1 / ioReciprocal; b = (x1 - x2) / (log10 d1 - log10 d2).
void computeCaseValues(const CaseInput& input, double& io, double& b);

// i1, i2 and slope of station k.
void computeStationTerms(std::int32_t k, const CaseInput& input, double io, double b, StationTable& stations);

// The first-station step: station 1's reach from distance 0. It runs whatever
// stationCount is, on what entry 1 holds.
void computeFirstStation(const CaseInput& input, StationTable& stations);

// The reach that ends at station k (2 to stationCount), from the values of station k - 1.
void computeReach(std::int32_t k, const CaseInput& input, StationTable& stations);

}  // namespace aki
