// The values of a run, owned by the case driver in fixed storage and reused by every case.
#pragma once

#include <array>
#include <cstdint>

namespace aki {

inline constexpr int StationCapacity = 100;
inline constexpr int NameLength = 80;

// An array indexed from 1, as the stations are numbered.
template <typename T, int N>
class OneBased {
public:
    T& operator[](std::int32_t k) { return items_[static_cast<std::size_t>(k - 1)]; }
    const T& operator[](std::int32_t k) const { return items_[static_cast<std::size_t>(k - 1)]; }

private:
    std::array<T, N> items_{};
};

using Name = std::array<char, NameLength>;  // blank-padded, never terminated

struct CaseInput {
    double ioReciprocal = 0;
    double ho = 0;
    double distanceOffset = 0;
    double x1 = 0;
    double x2 = 0;
    double d1 = 0;
    double d2 = 0;
    std::int32_t endFlag = 0;
    std::int32_t stationCount = 0;
    double firstBedElevation = 0;
};

struct StationTable {
    OneBased<Name, StationCapacity> stationName;
    OneBased<double, StationCapacity> distance;
    OneBased<double, StationCapacity> i1;
    OneBased<double, StationCapacity> i2;
    OneBased<double, StationCapacity> slope;
    OneBased<double, StationCapacity> printedDistance;
    OneBased<double, StationCapacity> averageSlope;
    OneBased<double, StationCapacity> reachLength;
    OneBased<double, StationCapacity> elevationChange;
    OneBased<double, StationCapacity> bedElevation;
};

}  // namespace aki
