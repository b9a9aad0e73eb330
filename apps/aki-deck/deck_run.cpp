/*
 * Runs the program's code on a deck in this process and turns its notifications into records with
 * values, positions and an ending. streamDeck rewinds the source, attaches a collector for the
 * reads and, for a whole run, a tracker for the calculation steps, then reads the ending's message
 * to learn whether the last field was converted. The tracker takes its case number from the
 * collector, so both must watch the same run. readDeck and runDeck are the same path over bytes in
 * memory, with each record copied into a list.
 */
#include "apps/aki-deck/deck_run.h"

#include <stdexcept>

#include "aki/in_process.h"
#include "apps/aki-deck/text_bytes.h"
#include "recio/messages.h"
#include "recio/read_side.h"

namespace aki::deck {
namespace {

// Hands each record over as the read side ends it. A field's value is taken from its
// variable when the next notification shows that its conversion went through.
class RecordCollector final : public ReadObserver {
public:
    RecordCollector(DeckSource& source, RecordHandler& handler, int skipRecords)
        : source_(source), handler_(handler), skipRecords_(skipRecords) {}

    void recordBegins(RecordFormat format, std::int64_t offset) override {
        // Settling comes before the fields are cleared, because it writes into the last of them.
        settle();
        const RecordLayout* layout = layoutOfFormat(format);
        if (layout == nullptr) throw std::logic_error("a read statement that is not the deck's");
        source_.recordBegins(offset);
        record_.role = layout->role;
        // The first parameters open a case and restart the station count. A stream name, three
        // case records and two stations thus get cases 0, 1, 1, 1, 1, 1 and stations 0, 0, 0, 0,
        // 1, 2.
        if (record_.role == RecordRole::FirstParameters) {
            ++caseNumber_;
            station_ = 0;
        }
        record_.caseNumber = record_.role != RecordRole::StreamName ? caseNumber_ : 0;
        record_.station = record_.role == RecordRole::Station ? ++station_ : 0;
        record_.begin = offset;
        record_.end = -1;
        record_.fields.clear();
        open_ = true;
        ++records_;
    }
    // The previous field is settled before the new one is added, since settle fills the last
    // entry. The new variable is not read yet: its conversion may still fail.
    void fieldTaken(const IoItem& item, const EditItem& field, std::int64_t first, std::int64_t end) override {
        settle();
        record_.fields.push_back({field, first, end, {}});
        pending_ = item;
    }
    void recordEnds(std::int64_t offset) override {
        settle();
        record_.end = offset;
        handOver();
    }

    // At the end of the run: the record it stopped inside, whose last field keeps no
    // value when its conversion stopped the run.
    void finish(bool lastFieldFailed) {
        // A failed conversion leaves the value empty rather than taking whatever the variable
        // holds. A record already handed over is no longer open, so it is not handed over twice.
        if (!lastFieldFailed) settle();
        pending_.reset();
        if (open_) handOver();
    }

    int caseNumber() const { return caseNumber_; }
    int records() const { return records_; }

private:
    void handOver() {
        open_ = false;
        if (records_ <= skipRecords_) return;
        // A record the run stopped inside has no end, so the source is asked for everything it has
        // from the record's start. The handler gets a reference to storage that the next record
        // reuses and must copy what it keeps.
        const std::int64_t end = record_.end >= 0 ? record_.end : INT64_MAX;
        handler_.record({record_, records_, source_.recordBytes(record_.begin, end)});
    }

    // Does nothing unless a field is waiting, and clears the mark afterwards, so each value is
    // taken once.
    void settle() {
        if (!pending_) return;
        const IoItem& item = *pending_;
        FieldValue& value = record_.fields.back().value;
        switch (item.type) {
            case IoType::Character:
                value =
                    withoutPadding({static_cast<const char*>(item.variable), static_cast<std::size_t>(item.length)});
                break;
            case IoType::Integer32:
                value = *static_cast<const std::int32_t*>(item.variable);
                break;
            case IoType::Real64:
                value = *static_cast<const double*>(item.variable);
                break;
        }
        pending_.reset();
    }

    DeckSource& source_;
    RecordHandler& handler_;
    const int skipRecords_;
    RecordReading record_;  // the record being read; its storage is reused
    bool open_ = false;     // begun and not yet handed over
    std::optional<IoItem> pending_;
    int caseNumber_ = 0;
    int station_ = 0;
    int records_ = 0;
};

// The step of the calculation under way: the last one told is where an arithmetic
// error stopped the run.
class StepTracker final : public CaseStepObserver {
public:
    explicit StepTracker(const RecordCollector& collector) : collector_(collector) {}
    void stepBegins(CaseStep step, std::int32_t station) override {
        // Each step overwrites the one before. The case is the one whose first parameters were
        // read last.
        place_ = ArithmeticPlace{step, collector_.caseNumber(), station};
    }

    // None before the first step.
    const std::optional<ArithmeticPlace>& place() const { return place_; }

private:
    const RecordCollector& collector_;
    std::optional<ArithmeticPlace> place_;
};

}  // namespace

// Looks at the first opening phrase only and wants a capital letter and four digits right after
// it. For F6103 the number grows as 6, 61, 610, 6103; a text cut short or a non-digit gives no
// code.
std::optional<MessageCode> messageCodeOf(std::string_view standardError) {
    constexpr std::string_view kOpening = "run-time error ";
    const std::size_t at = standardError.find(kOpening);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view code = standardError.substr(at + kOpening.size(), 5);
    if (code.size() < 5 || code[0] < 'A' || code[0] > 'Z') return std::nullopt;
    MessageCode result{code[0], 0};
    for (char digit : code.substr(1)) {
        if (digit < '0' || digit > '9') return std::nullopt;
        result.number = result.number * 10 + (digit - '0');
    }
    return result;
}

bool isFieldError(const MessageCode& code) {
    if (code.letter != 'F') return false;
    // The message constants are numbered without the 6000, so F6103 is compared as 103.
    switch (code.number - 6000) {
        case msg::IntegerOverflow:
        case msg::InvalidInteger:
        case msg::RealIndefinite:
        case msg::InvalidReal:
        case msg::RealOverflow:
        case msg::MultipleRadix:
        case msg::IllegalRadix:
            return true;
        default:
            return false;
    }
}

StreamedRun streamDeck(DeckSource& source, RecordHandler& handler, RunScope scope, int skipRecords) {
    // Starting from the first byte lets one source serve several runs, and skipRecords counts from
    // there.
    source.rewind();
    RecordCollector collector(source, handler, skipRecords);
    StepTracker tracker(collector);
    StreamedRun run;
    try {
        const InProcessResult result = runInProcess({.deckSource = &source,
                                                     .report = ReportTo::Nowhere,
                                                     .readObserver = &collector,
                                                     .stepObserver = scope == RunScope::WholeRun ? &tracker : nullptr,
                                                     .scope = scope});
        run.ending = RunEnding{result.status, result.standardError, result.standardOutput};
        // The place stays empty when no step was told, as in a run of the reads alone, which has
        // no tracker.
        if (result.end == RunEnd::ArithmeticError) run.arithmetic = tracker.place();
        const std::optional<MessageCode> code = messageCodeOf(result.standardError);
        // Only a conversion error costs the last field its value; after another error, or none,
        // the value is taken.
        collector.finish(code && isFieldError(*code));
    } catch (const RecordTooLong& tooLong) {
        // Status -1 with empty output texts marks this stop; what the run had written until then
        // is not passed on.
        run.ending.status = -1;
        run.tooLongAt = tooLong.begin;
        // Fields convert without reading, so the last one told has its value.
        collector.finish(false);
    }
    run.records = collector.records();
    return run;
}

namespace {

// Keeps every record, for a deck small enough to hold.
class RecordList final : public RecordHandler {
public:
    // The copy is needed because the collector reuses the reading for the next record.
    void record(const StreamedRecord& record) override { records.push_back(record.reading); }
    std::vector<RecordReading> records;
};

DeckReading readingOf(std::string_view bytes, RunScope scope) {
    BytesSource source(bytes);
    RecordList list;
    const StreamedRun run = streamDeck(source, list, scope);
    return DeckReading{std::move(list.records), run.ending, run.arithmetic};
}

}  // namespace

DeckReading readDeck(std::string_view bytes) {
    return readingOf(bytes, RunScope::ReadsOnly);
}

DeckReading runDeck(std::string_view bytes) {
    return readingOf(bytes, RunScope::WholeRun);
}

}  // namespace aki::deck
