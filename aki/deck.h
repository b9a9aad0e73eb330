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

// The deck's read statements, each one record, on the unit the deck is connected to:
// the deck unit in the program; a tool that reads a deck of its own may use another.
class DeckReader {
public:
    constexpr explicit DeckReader(int unit = DeckUnit) : unit_(unit) {}

    void readStreamName(Name& streamName) const {
        executeRead(unit_, kStreamNameRecord, {IoItem::character(streamName.data(), NameLength)});
    }
    void readFirstParameters(CaseInput& input) const {
        executeRead(unit_, kFirstParameterRecord,
                    {IoItem::real(input.ioReciprocal), IoItem::real(input.ho), IoItem::real(input.distanceOffset)});
    }
    void readSecondParameters(CaseInput& input) const {
        executeRead(unit_, kSecondParameterRecord,
                    {IoItem::real(input.x1), IoItem::real(input.x2), IoItem::real(input.d1), IoItem::real(input.d2),
                     IoItem::integer(input.endFlag)});
    }
    void readStationCount(CaseInput& input) const {
        executeRead(unit_, kStationCountRecord,
                    {IoItem::integer(input.stationCount), IoItem::real(input.firstBedElevation)});
    }
    void readStation(StationTable& stations, std::int32_t k) const {
        executeRead(unit_, kStationRecord,
                    {IoItem::character(stations.stationName[k].data(), NameLength), IoItem::real(stations.distance[k])});
    }

    constexpr int unit() const { return unit_; }

private:
    int unit_;
};

}  // namespace aki
