// The report AKI.OUT and the closing line on the screen: the formats of their write
// statements and their item lists.
#pragma once

#include <cstdint>
#include <string_view>

#include "aki/model.h"
#include "recio/format.h"
#include "recio/statements.h"
#include "recio/planned_write.h"
#include "recio/units.h"

namespace aki {

inline constexpr int ReportUnit = 6;
inline constexpr int ConsoleUnit = DefaultUnit;
inline constexpr const char* ReportFileName = "AKI.OUT";

inline constexpr auto& kTitleBlock =
    compiledFormat<"('1',///,24X,48('@'),/,25X,'AVERAGE BED-SLOPE AND BED-ELEVATION CALCULATION')">;
inline constexpr auto& kMethodBlock = compiledFormat<"(25X,'            BY AKI-KOISHI EQUATION',/,24X,48('@'))">;
inline constexpr auto& kStreamNameBlock = compiledFormat<"(//,25X,'STREAM NAME ;',A80,//)">;
inline constexpr auto& kParameterLine =
    compiledFormat<"(15X,'B  = ',F10.3,6X,'Io = ',F10.5,6X,'Ho = ',F10.5)">;
inline constexpr auto& kColumnHeader = compiledFormat<
    "(/,4X,94('='),/,5X,'ST.NO.',4X,'DIS(KM)',6X,'I1',8X,'I2',9X,'I ',8X,'AVE',6X,'DX(M)',5X,'CEL(M)',4X,"
    "'BEL(EL.M)',/,4X,94('-'),/)">;
inline constexpr auto& kStationRow = compiledFormat<"((5X,A10,F6.3,4F11.7,F9.1,F10.3,F12.3),/)">;
inline constexpr auto& kClosingRule = compiledFormat<"(4X,94('='))">;
inline constexpr auto& kClosingLine = compiledFormat<"(10X,'==== TERMINATE CALCULATION RUNNING PROCESS ====')">;

// The report's write statements on the unit the report is connected to, and the
// closing line on the console.
class ReportWriter {
public:
    constexpr explicit ReportWriter(int unit = ReportUnit) : unit_(unit) {}

    // The five statements of a case heading, in order.
    void writeCaseHeading(const Name& streamName, const double& b, const double& io, const double& ho) const {
        executePlannedWrite<kTitleBlock>(unit_);
        executePlannedWrite<kMethodBlock>(unit_);
        executePlannedWrite<kStreamNameBlock>(unit_, std::string_view(streamName.data(), NameLength));
        executePlannedWrite<kParameterLine>(unit_, b, io, ho);
        executePlannedWrite<kColumnHeader>(unit_);
    }

    void writeStationRow(const StationTable& stations, std::int32_t k) const {
        executePlannedWrite<kStationRow>(unit_, std::string_view(stations.stationName[k].data(), NameLength),
                                         stations.printedDistance[k], stations.i1[k], stations.i2[k],
                                         stations.slope[k], stations.averageSlope[k], stations.reachLength[k],
                                         stations.elevationChange[k], stations.bedElevation[k]);
    }

    void writeClosingRule() const { executePlannedWrite<kClosingRule>(unit_); }

    void writeClosingLine() const { executeWrite(ConsoleUnit, kClosingLine); }

    constexpr int unit() const { return unit_; }

private:
    int unit_;
};

}  // namespace aki
