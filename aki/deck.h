// The input deck AKI.DAT: the formats of its five read statements and their item lists.
#pragma once

#include <cstdint>

#include "aki/model.h"
#include "recio/format.h"
#include "recio/statements.h"

namespace aki {

inline constexpr int DeckUnit = 5;
inline constexpr const char* DeckFileName = "AKI.DAT";

inline constexpr auto& kStreamNameRecord = compiledFormat<"(A80)">;
inline constexpr auto& kFirstParameterRecord = compiledFormat<"(3F10.6)">;
inline constexpr auto& kSecondParameterRecord = compiledFormat<"(4F10.6,I5)">;
inline constexpr auto& kStationCountRecord = compiledFormat<"(I2,F18.6)">;
inline constexpr auto& kStationRecord = compiledFormat<"(A10,F10.6)">;

inline void readStreamName(Name& streamName) {
    executeRead(DeckUnit, kStreamNameRecord, {IoItem::character(streamName.data(), NameLength)});
}

inline void readFirstParameters(CaseInput& input) {
    executeRead(DeckUnit, kFirstParameterRecord,
                {IoItem::real(input.ioReciprocal), IoItem::real(input.ho), IoItem::real(input.distanceOffset)});
}

inline void readSecondParameters(CaseInput& input) {
    executeRead(DeckUnit, kSecondParameterRecord,
                {IoItem::real(input.x1), IoItem::real(input.x2), IoItem::real(input.d1), IoItem::real(input.d2),
                 IoItem::integer(input.endFlag)});
}

inline void readStationCount(CaseInput& input) {
    executeRead(DeckUnit, kStationCountRecord,
                {IoItem::integer(input.stationCount), IoItem::real(input.firstBedElevation)});
}

inline void readStation(StationTable& stations, std::int32_t k) {
    executeRead(DeckUnit, kStationRecord,
                {IoItem::character(stations.stationName[k].data(), NameLength), IoItem::real(stations.distance[k])});
}

}  // namespace aki
