// The input deck AKI.DAT: the formats of its five read statements and their item lists.
#pragma once

#include <cstdint>
#include <span>

#include "aki/model.h"
#include "recio/format.h"
#include "recio/planned_read.h"

namespace aki {

inline constexpr int DeckUnit = 5;
inline constexpr const char* DeckFileName = "AKI.DAT";

inline constexpr auto& kStreamNameRecord = compiledFormat<"(A80)">;
inline constexpr auto& kFirstParameterRecord = compiledFormat<"(3F10.6)">;
inline constexpr auto& kSecondParameterRecord = compiledFormat<"(4F10.6,I5)">;
inline constexpr auto& kStationCountRecord = compiledFormat<"(I2,F18.6)">;
inline constexpr auto& kStationRecord = compiledFormat<"(A10,F10.6)">;

// The deck's read statements on the deck unit, each one record.
class DeckReader {
public:
    void readStreamName(Name& streamName) const {
        executePlannedRead<kStreamNameRecord>(DeckUnit, std::span<char>(streamName));
    }
    void readFirstParameters(CaseInput& input) const {
        executePlannedRead<kFirstParameterRecord>(DeckUnit, input.ioReciprocal, input.ho, input.distanceOffset);
    }
    void readSecondParameters(CaseInput& input) const {
        executePlannedRead<kSecondParameterRecord>(DeckUnit, input.x1, input.x2, input.d1, input.d2, input.endFlag);
    }
    void readStationCount(CaseInput& input) const {
        executePlannedRead<kStationCountRecord>(DeckUnit, input.stationCount, input.firstBedElevation);
    }
    void readStation(StationTable& stations, std::int32_t k) const {
        executePlannedRead<kStationRecord>(DeckUnit, std::span<char>(stations.stationName[k]), stations.distance[k]);
    }
};

}  // namespace aki
