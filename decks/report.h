// The report AKI.OUT and the closing line on the screen: the formats of their write
// statements and their item lists.
#pragma once

#include <array>
#include <cstdint>

#include "calc/case_data.h"
#include "recio/format.h"
#include "recio/planned_write.h"
#include "recio/units.h"

namespace aki {

// Turns each report format into a compile-time constant, pairs it (the closing line apart) with a
// write plan that fixes the item types, and sends the items through that plan to a unit. The
// functions hold no state, so the layout depends on the caller's order: heading, station rows,
// closing rule.
inline constexpr int ReportUnit = 6;
inline constexpr int ConsoleUnit = DefaultUnit;
inline constexpr const char* ReportFileName = "AKI.OUT";

// The three slashes end the record holding the '1' and leave two empty ones, so the @ rule starts
// on the fourth line. It fills columns 25 to 72, and kMethodBlock closes the box with the same
// 24X,48('@').
inline constexpr auto& kTitleBlock =
    compiledFormat<"('1',///,24X,48('@'),/,25X,'AVERAGE BED-SLOPE AND BED-ELEVATION CALCULATION')">;
inline constexpr auto& kMethodBlock = compiledFormat<"(25X,'            BY AKI-KOISHI EQUATION',/,24X,48('@'))">;
inline constexpr auto& kStreamNameBlock = compiledFormat<"(//,25X,'STREAM NAME ;',A80,//)">;
inline constexpr auto& kParameterLine =
    compiledFormat<"(15X,'B  = ',F10.3,6X,'Io = ',F10.5,6X,'Ho = ',F10.5)">;
inline constexpr auto& kColumnHeader = compiledFormat<
    "(/,4X,94('='),/,5X,'ST.NO.',4X,'DIS(KM)',6X,'I1',8X,'I2',9X,'I ',8X,'AVE',6X,'DX(M)',5X,'CEL(M)',4X,"
    "'BEL(EL.M)',/,4X,94('-'),/)">;
// The widths add up to 5+10+6+44+9+10+12 = 96 columns, inside the header's rules, which end at
// column 98; change a width and the headings must move too. The last slash leaves a blank line
// after each row.
inline constexpr auto& kStationRow = compiledFormat<"((5X,A10,F6.3,4F11.7,F9.1,F10.3,F12.3),/)">;
inline constexpr auto& kClosingRule = compiledFormat<"(4X,94('='))">;
inline constexpr auto& kClosingLine = compiledFormat<"(10X,'==== TERMINATE CALCULATION RUNNING PROCESS ====')">;

// The report's statements, planned.
inline constexpr auto& kTitleBlockPlan = writePlan<kTitleBlock>;
inline constexpr auto& kMethodBlockPlan = writePlan<kMethodBlock>;
inline constexpr auto& kStreamNameBlockPlan = writePlan<kStreamNameBlock, IoType::Character>;
inline constexpr auto& kParameterLinePlan = writePlan<kParameterLine, IoType::Real64, IoType::Real64, IoType::Real64>;
inline constexpr auto& kColumnHeaderPlan = writePlan<kColumnHeader>;
// Nine types for nine fields: A10, F6.3, four from 4F11.7, then F9.1, F10.3 and F12.3.
inline constexpr auto& kStationRowPlan =
    writePlan<kStationRow, IoType::Character, IoType::Real64, IoType::Real64, IoType::Real64, IoType::Real64,
              IoType::Real64, IoType::Real64, IoType::Real64, IoType::Real64>;
inline constexpr auto& kClosingRulePlan = writePlan<kClosingRule>;

// The five statements of a case heading, in order.
inline void writeCaseHeading(const Name& streamName, const double& b, const double& io, const double& ho) {
    executePlannedWrite<kTitleBlockPlan>(ReportUnit, std::array<IoItem, 0>{});
    executePlannedWrite<kMethodBlockPlan>(ReportUnit, std::array<IoItem, 0>{});
    // The cast only fits the char* parameter; streamName is const to the caller, so the write must
    // not change it.
    executePlannedWrite<kStreamNameBlockPlan>(
        ReportUnit, std::array{IoItem::character(const_cast<char*>(streamName.data()), NameLength)});
    executePlannedWrite<kParameterLinePlan>(ReportUnit,
                                            std::array{IoItem::real(b), IoItem::real(io), IoItem::real(ho)});
    executePlannedWrite<kColumnHeaderPlan>(ReportUnit, std::array<IoItem, 0>{});
}

// k indexes the nine arrays as it stands, without offset or range check, so it must be a valid
// index in all of them.
inline void writeStationRow(const StationTable& stations, std::int32_t k) {
    executePlannedWrite<kStationRowPlan>(
        ReportUnit, std::array{IoItem::character(const_cast<char*>(stations.stationName[k].data()), NameLength),
                               IoItem::real(stations.printedDistance[k]), IoItem::real(stations.i1[k]),
                               IoItem::real(stations.i2[k]), IoItem::real(stations.slope[k]),
                               IoItem::real(stations.averageSlope[k]), IoItem::real(stations.reachLength[k]),
                               IoItem::real(stations.elevationChange[k]), IoItem::real(stations.bedElevation[k])});
}

inline void writeClosingRule() { executePlannedWrite<kClosingRulePlan>(ReportUnit, std::array<IoItem, 0>{}); }

// With no items to convert, this goes through executeWrite with the format itself, not a plan.
inline void writeClosingLine() { executeWrite(ConsoleUnit, kClosingLine); }

}  // namespace aki
