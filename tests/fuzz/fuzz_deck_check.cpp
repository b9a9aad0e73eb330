// libFuzzer target for aki-deck's checker on an arbitrary deck. The checker must not
// crash, its JSON must parse, and its predicted status and message must be those of the
// program's own run on the same bytes as AKI.DAT in a private directory (the harness of
// fuzz_run). Where the deck reads to its end, the deck from-json makes of its values
// must give that run the same report, status and messages.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "apps/aki-deck/check_report.h"
#include "apps/aki-deck/deck_check.h"
#include "apps/aki-deck/deck_values.h"
#include "apps/aki-deck/deck_writer.h"
#include "os/os.h"
#include "tests/fuzz/harness.h"

namespace {

struct ProgramRun {
    aki::fuzz::RunOutcome outcome;
    std::string report;
};

ProgramRun runProgram(const aki::fuzz::RunDirectory& directory, std::string_view deck) {
    ProgramRun run;
    run.outcome = aki::fuzz::runDeck(directory, reinterpret_cast<const std::uint8_t*>(deck.data()), deck.size());
    const aki::fuzz::RunDirectory::Current inDirectory(directory);
    std::ifstream report("AKI.OUT", std::ios::binary);
    std::ostringstream bytes;
    bytes << report.rdbuf();
    run.report = bytes.str();
    return run;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "deck check failed: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const aki::fuzz::RunDirectory directory;
    static const bool standardHandlesReady = (aki::os::ensureStandardHandles(), true);
    (void)standardHandlesReady;
    const std::string_view deck(reinterpret_cast<const char*>(data), size);

    const aki::deck::CheckResult result = aki::deck::checkDeck(deck);
    const std::string listing = aki::deck::checkListing(result, "AKI.DAT");
    if (!nlohmann::json::accept(aki::deck::checkJson(result))) fail("check --json is not JSON");
    const aki::deck::DeckReading reading = aki::deck::readDeck(deck);
    std::string remade;
    if (reading.ending.status == 0) {
        try {
            remade = aki::deck::deckText(aki::deck::valuesOfReading(reading));
        } catch (const aki::deck::InputError& error) {
            fail(std::string("a deck read to its end makes no deck: ") + error.what());
        }
    }

    const ProgramRun run = runProgram(directory, deck);
    const std::string failure = aki::fuzz::checkRunEnding(run.outcome);
    if (!failure.empty()) fail(failure);
    std::string predicted;
    if (!result.outcome.message.empty()) {
        predicted = "\r\n";
        for (char c : result.outcome.message) predicted += c == '\n' ? std::string("\r\n") : std::string(1, c);
        predicted += "\r\n";
    }
    if (result.outcome.status != run.outcome.status) {
        fail("predicted status " + std::to_string(result.outcome.status) + ", the run's " +
             std::to_string(run.outcome.status));
    }
    if (predicted != run.outcome.standardError)
        fail("predicted message \"" + predicted + "\", the run's \"" + run.outcome.standardError + "\"");

    if (!remade.empty()) {
        const ProgramRun again = runProgram(directory, remade);
        if (again.outcome.status != run.outcome.status || again.outcome.standardError != run.outcome.standardError ||
            again.report != run.report) {
            fail("the deck made from the values gives another run");
        }
    }
    return 0;
}
