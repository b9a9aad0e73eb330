#include "aki/run.h"

#include "aki/equations.h"
#include "aki/model.h"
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
    runCaseLoop(DeckReader(DeckUnit), ReportWriter(ReportUnit));
}

void runCaseLoop(const DeckReader& deck, const ReportWriter& report, CaseStepObserver* observer) {
    const auto tell = [observer](CaseStep step) {
        if (observer != nullptr) [[unlikely]]
            observer->stepBegins(step, input, io, b, stations);
    };
    deck.readStreamName(streamName);
    do {
        deck.readFirstParameters(input);
        deck.readSecondParameters(input);
        tell(CaseStep::CaseValues);
        computeCaseValues(input, io, b);
        deck.readStationCount(input);
        const std::int32_t count = input.stationCount;
        for (std::int32_t k = 1; k <= count; ++k) deck.readStation(stations, k);
        tell(CaseStep::StationTerms);
        for (std::int32_t k = 1; k <= count; ++k) computeStationTerms(k, input, io, b, stations);
        report.writeCaseHeading(streamName, b, io, input.ho);
        tell(CaseStep::Reaches);
        computeReaches(input, stations);
        for (std::int32_t k = 1; k <= count; ++k) report.writeStationRow(stations, k);
        report.writeClosingRule();
    } while (input.endFlag != 1);

    report.writeClosingLine();
    stopRun();
}

}  // namespace aki
