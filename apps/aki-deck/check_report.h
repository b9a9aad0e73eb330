// What aki-deck check prints: the listing for people, or one JSON document for
// programs (the records with their fields and values, the warnings, the outcome).
#pragma once

#include <cstdio>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/aki-deck/deck_check.h"
#include "apps/aki-deck/json_writer.h"

namespace aki::deck {

// The listing; deckName is how the deck is named in its first line.
std::string checkListing(const CheckResult& result, std::string_view deckName);

std::string checkJson(const CheckResult& result);

// The warnings of a check, kept until the records are out: in memory up to a point,
// then in an unnamed temporary file, so that a deck with a warning on every line
// needs no more memory than one without.
class WarningSpool {
public:
    WarningSpool() = default;
    ~WarningSpool();
    WarningSpool(const WarningSpool&) = delete;
    WarningSpool& operator=(const WarningSpool&) = delete;
    void add(const Warning& warning);
    int count() const { return count_; }
    // Each warning in the order added; the spool is empty afterwards.
    template <typename Each>
    void drain(Each each) {
        Warning warning;
        while (next(warning)) each(warning);
    }

private:
    bool next(Warning& warning);

    std::vector<Warning> held_;
    std::size_t taken_ = 0;
    std::FILE* spilled_ = nullptr;
    bool reading_ = false;
    int count_ = 0;
};

// check's listing written as the records come. records: the count the first line
// names; none for --brief, which lists no record.
class ListingWriter final : public CheckSink {
public:
    ListingWriter(std::ostream& out, std::string_view deckName, std::optional<int> records);
    void record(const CheckedRecord& record) override;
    void warning(const Warning& warning) override { warnings_.add(warning); }
    void outcome(const Outcome& outcome) override;

private:
    std::ostream& out_;
    std::string deckName_;
    bool brief_;
    int recordsRead_ = 0;
    bool notReachedShown_ = false;
    WarningSpool warnings_;
};

// check --json written as the records come: the records array (left out for --brief),
// the warnings, the outcome.
class JsonCheckWriter final : public CheckSink {
public:
    JsonCheckWriter(std::ostream& out, bool records);
    void record(const CheckedRecord& record) override;
    void warning(const Warning& warning) override { warnings_.add(warning); }
    void outcome(const Outcome& outcome) override;

private:
    void flush();

    std::ostream& out_;
    bool records_;
    JsonWriter json_;
    WarningSpool warnings_;
};

// One sentence for the outcome, as the listing ends:
//   "normal end after 1 case and 3 stations: aki exits with status 0"
//   "aki stops at line 3, columns 21-30 (d1 of case 1) with status 1:"
std::string outcomeSentence(const Outcome& outcome);

// The sentence and, indented beneath it, the two lines of aki's message, each line
// ended by a LF.
std::string outcomeText(const Outcome& outcome);

}  // namespace aki::deck
