#include "apps/aki-profile/csv_writer.h"

#include "apps/aki-profile/text_escape.h"

namespace aki {

std::string formatProfileCsv(const ReportCase& reportCase) {
    std::string out = "ST.NO.";
    for (const FieldColumns& column : kStationFields) {
        out += ',';
        out += column.title;
    }
    out += "\r\n";
    for (const StationRow& row : reportCase.stations) {
        appendCsvField(out, row.stationName);
        for (const ReportField* field : {&row.printedDistance, &row.i1, &row.i2, &row.slope, &row.averageSlope,
                                         &row.reachLength, &row.elevationChange, &row.bedElevation}) {
            out += ',';
            out += plainNumberText(*field);
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace aki
