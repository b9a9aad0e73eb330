// The report AKI.OUT and the closing line on the screen: their write statements with
// their item lists.
#pragma once

#include <cstdint>
#include <string_view>

#include "aki/model.h"
#include "aki/report_formats.h"
#include "recio/planned_write.h"
#include "recio/statements.h"

namespace aki {

// The report's write statements on the report unit, and the closing line on the console.
class ReportWriter {
public:
    // The five statements of a case heading, in order.
    void writeCaseHeading(const Name& streamName, const double& b, const double& io, const double& ho) const {
        executePlannedWrite<kTitleBlock>(ReportUnit);
        executePlannedWrite<kMethodBlock>(ReportUnit);
        executePlannedWrite<kStreamNameBlock>(ReportUnit, std::string_view(streamName.data(), NameLength));
        executePlannedWrite<kParameterLine>(ReportUnit, b, io, ho);
        executePlannedWrite<kColumnHeader>(ReportUnit);
    }

    void writeStationRow(const StationTable& stations, std::int32_t k) const {
        executePlannedWrite<kStationRow>(ReportUnit, std::string_view(stations.stationName[k].data(), NameLength),
                                         stations.printedDistance[k], stations.i1[k], stations.i2[k], stations.slope[k],
                                         stations.averageSlope[k], stations.reachLength[k], stations.elevationChange[k],
                                         stations.bedElevation[k]);
    }

    void writeClosingRule() const { executePlannedWrite<kClosingRule>(ReportUnit); }

    void writeClosingLine() const { executeWrite(ConsoleUnit, kClosingLine); }
};

}  // namespace aki
