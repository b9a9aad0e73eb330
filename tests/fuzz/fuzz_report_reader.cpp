// libFuzzer target: any bytes are read as a report, and whatever reads as one is
// drawn and tabled; nothing may crash or read out of bounds. The reports in
// tests/apps/aki-profile/data make a good seed corpus.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "apps/aki-profile/csv_writer.h"
#include "apps/aki-profile/report_reader.h"
#include "apps/aki-profile/svg_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const aki::ParsedReport report = aki::parseReport(std::string_view(reinterpret_cast<const char*>(data), size));
    int caseNumber = 0;
    for (const aki::ReportCase& reportCase : report.cases) {
        (void)aki::formatProfileSvg(reportCase, ++caseNumber);
        (void)aki::formatProfileCsv(reportCase);
    }
    return 0;
}
