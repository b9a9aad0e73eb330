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

// The reads of one case: its two parameter records (the case values computed between
// them and the station count by the caller's step), its station count and its stations.
template <typename BeforeStationCount>
void readCase(const DeckReader& deck, BeforeStationCount beforeStationCount) {
    deck.readFirstParameters(input);
    deck.readSecondParameters(input);
    beforeStationCount();
    deck.readStationCount(input);
    const std::int32_t count = input.stationCount;
    for (std::int32_t k = 1; k <= count; ++k) deck.readStation(stations, k);
}

}  // namespace

void resetRunStorage() {
    streamName = Name{};
    input = CaseInput{};
    io = 0;
    b = 0;
    stations = StationTable{};
}

void openDeckUnit(OpenOptions options) {
    options.status = OpenStatus::Old;
    openUnit(DeckUnit, DeckFileName, options);
}

void openReportUnit(OpenOptions options) {
    options.status = OpenStatus::Unknown;
    openUnit(ReportUnit, ReportFileName, options);
}

void runCases() {
    openDeckUnit();
    openReportUnit();
    runCaseLoop();
}

void runCaseLoop(CaseStepObserver* observer, CaseObserver* caseObserver) {
    const auto tell = [observer](CaseStep step, std::int32_t station) {
        if (observer != nullptr) [[unlikely]]
            observer->stepBegins(step, station);
    };
    const DeckReader deck;
    const ReportWriter report;
    deck.readStreamName(streamName);
    do {
        readCase(deck, [&] {
            tell(CaseStep::CaseValues, 0);
            computeCaseValues(input, io, b);
        });
        const std::int32_t count = input.stationCount;
        for (std::int32_t k = 1; k <= count; ++k) {
            tell(CaseStep::StationTerms, k);
            computeStationTerms(k, input, io, b, stations);
        }
        report.writeCaseHeading(streamName, b, io, input.ho);
        tell(CaseStep::Reaches, 1);
        computeFirstStation(input, stations);
        for (std::int32_t k = 2; k <= count; ++k) {
            tell(CaseStep::Reaches, k);
            computeReach(k, input, stations);
        }
        for (std::int32_t k = 1; k <= count; ++k) report.writeStationRow(stations, k);
        report.writeClosingRule();
        if (caseObserver != nullptr) [[unlikely]]
            caseObserver->caseWritten(streamName, input, io, b, stations);
    } while (input.endFlag != 1);

    report.writeClosingLine();
    stopRun();
}

void readCaseRecords() {
    const DeckReader deck;
    deck.readStreamName(streamName);
    do {
        readCase(deck, [] {});
    } while (input.endFlag != 1);
    exitProgram(0);
}

}  // namespace aki
