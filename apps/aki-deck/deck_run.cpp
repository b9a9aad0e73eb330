#include "apps/aki-deck/deck_run.h"

#include <stdexcept>

#include "aki/in_process.h"
#include "apps/aki-deck/text_bytes.h"
#include "recio/messages.h"
#include "recio/read_side.h"

namespace aki::deck {
namespace {

// Keeps what the read side tells of each record and field. A field's value is taken
// from its variable when the next notification shows that its conversion went through.
class RecordCollector final : public ReadObserver {
public:
    void recordBegins(RecordFormat format, std::int64_t offset) override {
        settle();
        const RecordLayout* layout = layoutOfFormat(format);
        if (layout == nullptr) throw std::logic_error("a read statement that is not the deck's");
        RecordReading record;
        record.role = layout->role;
        if (record.role == RecordRole::FirstParameters) {
            ++caseNumber_;
            station_ = 0;
        }
        if (record.role != RecordRole::StreamName) record.caseNumber = caseNumber_;
        if (record.role == RecordRole::Station) record.station = ++station_;
        record.begin = offset;
        records_.push_back(std::move(record));
    }
    void fieldTaken(const IoItem& item, const EditItem& field, std::int64_t first, std::int64_t end) override {
        settle();
        records_.back().fields.push_back({field, first, end, {}});
        pending_ = item;
    }
    void recordEnds(std::int64_t offset) override {
        settle();
        records_.back().end = offset;
    }

    // At the end of the run: the last field keeps no value when its conversion stopped it.
    void finish(bool lastFieldFailed) {
        if (!lastFieldFailed) settle();
        pending_.reset();
    }

    int caseNumber() const { return caseNumber_; }
    std::vector<RecordReading> take() { return std::move(records_); }

private:
    void settle() {
        if (!pending_) return;
        const IoItem& item = *pending_;
        FieldValue& value = records_.back().fields.back().value;
        switch (item.type) {
            case IoType::Character:
                value = withoutPadding({static_cast<const char*>(item.variable), static_cast<std::size_t>(item.length)});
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

    std::vector<RecordReading> records_;
    std::optional<IoItem> pending_;
    int caseNumber_ = 0;
    int station_ = 0;
};

// The step of the calculation under way: the last one told is where an arithmetic
// error stopped the run.
class StepTracker final : public CaseStepObserver {
public:
    explicit StepTracker(const RecordCollector& collector) : collector_(collector) {}
    void stepBegins(CaseStep step, std::int32_t station) override {
        place_ = ArithmeticPlace{step, collector_.caseNumber(), station};
    }

    // None before the first step.
    const std::optional<ArithmeticPlace>& place() const { return place_; }

private:
    const RecordCollector& collector_;
    std::optional<ArithmeticPlace> place_;
};

}  // namespace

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

namespace {

// The records of a run as far as it read them, and its ending. The last field keeps no
// value when its conversion stopped the run.
DeckReading readingOf(const InProcessResult& result, RecordCollector& collector) {
    DeckReading reading;
    reading.ending = RunEnding{result.status, result.standardError, result.standardOutput};
    const std::optional<MessageCode> code = messageCodeOf(result.standardError);
    collector.finish(code && isFieldError(*code));
    reading.records = collector.take();
    return reading;
}

}  // namespace

DeckReading readDeck(std::string_view bytes) {
    RecordCollector collector;
    const InProcessResult result = runInProcess(
        {.deckBytes = bytes, .report = ReportTo::Nowhere, .readObserver = &collector, .scope = RunScope::ReadsOnly});
    return readingOf(result, collector);
}

DeckReading runDeck(std::string_view bytes) {
    RecordCollector collector;
    StepTracker tracker(collector);
    const InProcessResult result = runInProcess(
        {.deckBytes = bytes, .report = ReportTo::Nowhere, .readObserver = &collector, .stepObserver = &tracker});
    DeckReading reading = readingOf(result, collector);
    if (result.end == RunEnd::ArithmeticError) reading.arithmetic = tracker.place();
    return reading;
}

}  // namespace aki::deck
