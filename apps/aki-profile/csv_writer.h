// The station table of one case as CSV, for a spreadsheet.
#pragma once

#include <string>

#include "apps/aki-profile/report_reader.h"

namespace aki {

// A header of the report's column titles, then one row per station, each line ending
// in "\r\n". Numbers keep the report's digits with the 0 before the point restored;
// a field that holds no number (asterisks, "1#INF.") is an empty cell.
//   ST.NO.,DIS(KM),I1,I2,I,AVE,DX(M),CEL(M),BEL(EL.M)
//   ST-1,10.000,0.0670674,0.0459293,0.1129967,0.0564983,0.0,0.000,120.000
std::string formatProfileCsv(const ReportCase& reportCase);

}  // namespace aki
