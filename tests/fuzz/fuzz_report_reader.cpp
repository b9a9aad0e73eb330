// libFuzzer target: any bytes are read as a report, case by case as aki-profile reads
// a file, and whatever reads as one is drawn and tabled; nothing may crash, read out of
// bounds or hold more than a case. The reports in tests/apps/aki-profile/data make a
// good seed corpus.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "apps/aki-profile/csv_writer.h"
#include "apps/aki-profile/report_reader.h"
#include "apps/aki-profile/svg_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    aki::ReportReader reader(in);
    aki::ReportCase reportCase;
    for (int caseNumber = 1; reader.nextCase(reportCase); ++caseNumber) {
        (void)aki::formatProfileSvg(reportCase, caseNumber);
        (void)aki::formatProfileCsv(reportCase);
    }
    return 0;
}
