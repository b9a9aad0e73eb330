// libFuzzer target for aki-deck's from-json and from-csv readers on arbitrary bytes. The
// first byte picks the reader (even: JSON, odd: CSV), the rest is the input. Neither may
// crash, abort or take memory without bound; a deck they make is read back by the
// writer itself, which throws std::logic_error where it does not give the values. A
// document the streaming reader takes must be one that nlohmann's whole-document parser
// takes too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "apps/aki-deck/byte_source.h"
#include "apps/aki-deck/deck_writer.h"
#include "apps/aki-deck/json_deck.h"
#include "apps/aki-deck/station_csv.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "deck conversion failed: %s\n", what.c_str());
    std::abort();
}

class DeckSink final : public aki::deck::JsonDeckSink {
public:
    explicit DeckSink(aki::deck::DeckWriter& writer) : writer_(writer) {}
    void streamName(std::string_view name) override { writer_.streamName(name); }
    void oneCase(const aki::deck::CaseValues& oneCase, bool last) override { writer_.addCase(oneCase, last); }
    void warning(const std::string&) override {}

private:
    aki::deck::DeckWriter& writer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool csv = (data[0] & 1) != 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t deckBytes = 0;
    aki::deck::DeckWriter writer([&deckBytes](std::string_view bytes) { deckBytes += bytes.size(); });
    aki::deck::ByteSource source(input);
    try {
        if (csv) {
            aki::deck::CaseValues oneCase;
            oneCase.ioReciprocal = 400;
            oneCase.d1 = 50;
            oneCase.d2 = 5;
            oneCase.endFlag = 1;
            oneCase.stations = aki::deck::readStationCsv(source).stations;
            writer.streamName("R");
            writer.addCase(oneCase, true);
        } else {
            DeckSink sink(writer);
            aki::deck::readJsonDeck(source, sink);
            if (!nlohmann::json::accept(input.begin(), input.end())) fail("a document that is not JSON was taken");
        }
        writer.finish();
    } catch (const aki::deck::InputError&) {
        return 0;
    }
    if (deckBytes == 0) fail("a conversion that succeeded wrote no deck");
    return 0;
}
