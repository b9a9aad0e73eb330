#include "aki/run.h"

#include "aki/model.h"
#include "aki/equations.h"
#include "aki/deck.h"
#include "aki/report.h"
#include "recio/messages.h"
#include "recio/termination.h"
#include "recio/units.h"

namespace aki {
namespace {

// Every value of the run, in fixed storage that starts zeroed and is never cleared.
Name streamName;
CaseInput input;
double io;
double b;
StationTable stations;

}  // namespace

void resetRunStorage() {
    streamName = Name{};
    input = CaseInput{};
    io = 0;
    b = 0;
    stations = StationTable{};
}

void runCases() {
    OpenOptions deckOptions;
    deckOptions.status = OpenStatus::Old;
    openUnit(DeckUnit, DeckFileName, deckOptions);
    OpenOptions reportOptions;
    reportOptions.status = OpenStatus::Unknown;
    openUnit(ReportUnit, ReportFileName, reportOptions);

    readStreamName(streamName);
    do {
        readFirstParameters(input);
        readSecondParameters(input);
        computeCaseValues(input, io, b);
        readStationCount(input);
        const std::int32_t count = input.stationCount;
        for (std::int32_t k = 1; k <= count; ++k) readStation(stations, k);
        for (std::int32_t k = 1; k <= count; ++k) computeStationTerms(k, input, io, b, stations);
        writeCaseHeading(streamName, b, io, input.ho);
        computeReaches(input, stations);
        for (std::int32_t k = 1; k <= count; ++k) writeStationRow(stations, k);
        writeClosingRule();
    } while (input.endFlag != 1);

    writeClosingLine();
    stopRun();
}

}  // namespace aki
