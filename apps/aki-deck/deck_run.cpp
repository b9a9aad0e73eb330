#include "apps/aki-deck/deck_run.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "aki/arithmetic_errors.h"
#include "aki/deck.h"
#include "aki/equations.h"
#include "aki/model.h"
#include "aki/report.h"
#include "apps/aki-deck/text_bytes.h"
#include "os/os.h"
#include "recio/memory_file.h"
#include "recio/messages.h"
#include "recio/read_side.h"
#include "recio/standard_streams.h"
#include "recio/termination.h"
#include "recio/units.h"

namespace aki::deck {
namespace {

// The end of an in-process run, thrown by the terminate hook where aki would exit.
struct RunEnded {
    int status;
};

void throwRunEnded(int status) {
    throw RunEnded{status};
}

// The deck's bytes as the file the deck unit reads.
class DeckBytes final : public MemoryFile {
public:
    explicit DeckBytes(std::string_view bytes) : bytes_(bytes) {}
    std::size_t readAt(void* buffer, std::size_t count, std::int64_t offset) override {
        if (offset < 0 || static_cast<std::size_t>(offset) >= bytes_.size()) return 0;
        const std::size_t taken = std::min(count, bytes_.size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer, bytes_.data() + offset, taken);
        return taken;
    }
    // The program never writes to the deck unit.
    void cut(std::int64_t) override {}
    void append(const void*, std::size_t) override {}

private:
    std::string_view bytes_;
};

// The report: written like AKI.OUT, kept nowhere.
class ReportSink final : public MemoryFile {
public:
    std::size_t readAt(void*, std::size_t, std::int64_t) override { return 0; }
    void cut(std::int64_t) override {}
    void append(const void*, std::size_t) override {}
};

// The run-time set up afresh for in-process runs, its streams captured and its
// endings thrown; the capture and the terminate hook are taken away when it ends.
class Session final : public StreamCapture {
public:
    Session() {
        setStreamCapture(this);
        os::setTerminateHook(throwRunEnded);
        clearExitProcedures();
        setUpArithmetic();
    }
    ~Session() {
        os::setTerminateHook(nullptr);
        setStreamCapture(nullptr);
        clearExitProcedures();
        setUpArithmetic();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void output(std::string_view bytes) override { out_.append(bytes); }
    void error(std::string_view bytes) override { err_.append(bytes); }

    // Runs body with the streams captured afresh; the ending, or nothing when body
    // returns.
    template <typename Body>
    std::optional<RunEnding> run(Body body) {
        out_.clear();
        err_.clear();
        try {
            body();
        } catch (const RunEnded& ended) {
            return RunEnding{ended.status, err_, out_};
        }
        return std::nullopt;
    }

private:
    std::string out_;
    std::string err_;
};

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

// The step of the calculation under way, with the run's own values.
class StepTracker final : public CaseStepObserver {
public:
    explicit StepTracker(const RecordCollector& collector) : collector_(collector) {}
    void stepBegins(CaseStep step, const CaseInput& input, double io, double b, const StationTable& stations) override {
        step_ = step;
        caseNumber_ = collector_.caseNumber();
        input_ = &input;
        stations_ = &stations;
        io_ = io;
        b_ = b;
    }

    bool started() const { return input_ != nullptr; }
    CaseStep step() const { return step_; }
    int caseNumber() const { return caseNumber_; }
    const CaseInput& input() const { return *input_; }
    const StationTable& stations() const { return *stations_; }
    double io() const { return io_; }
    double b() const { return b_; }

private:
    const RecordCollector& collector_;
    CaseStep step_ = CaseStep::CaseValues;
    int caseNumber_ = 0;
    const CaseInput* input_ = nullptr;
    const StationTable* stations_ = nullptr;
    double io_ = 0;
    double b_ = 0;
};

// The station at which the step that stopped the run fails, found by taking the step
// again piece by piece with the program's own functions on a copy of the run's values:
// a station's terms read only its own distance, and a reach only what the reaches
// before it stored, so each piece gives what it gave in the run. 0 when no piece stops
// with the run's message.
int failingStation(Session& session, const StepTracker& tracker, const std::string& message) {
    if (tracker.step() == CaseStep::CaseValues) return 0;
    CaseInput input = tracker.input();
    const auto stations = std::make_unique<StationTable>(tracker.stations());
    const std::int32_t count = input.stationCount;
    const auto stopsWithMessage = [&](auto piece) {
        clearExitProcedures();
        setUpArithmetic();
        const std::optional<RunEnding> ending = session.run(piece);
        if (!ending) return std::optional<bool>{};
        return std::optional<bool>{ending->standardError == message};
    };
    if (tracker.step() == CaseStep::StationTerms) {
        for (std::int32_t k = 1; k <= count; ++k) {
            const auto stopped =
                stopsWithMessage([&] { computeStationTerms(k, input, tracker.io(), tracker.b(), *stations); });
            if (stopped) return *stopped ? k : 0;
        }
        return 0;
    }
    // The first station's step comes first also when the case has no stations.
    for (std::int32_t last = 1; last <= std::max(count, 1); ++last) {
        input.stationCount = last;
        const auto stopped = stopsWithMessage([&] { computeReaches(input, *stations); });
        if (stopped) return *stopped ? last : 0;
    }
    return 0;
}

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

// The deck unit on the deck's bytes, named as the program names it, its reads observed.
void connectDeck(DeckBytes& deckFile, RecordCollector& collector) {
    OpenOptions deckOptions;
    deckOptions.status = OpenStatus::Old;
    deckOptions.memoryFile = &deckFile;
    deckOptions.readObserver = &collector;
    openUnit(DeckUnit, DeckFileName, deckOptions);
}

bool endedInField(const RunEnding& ending) {
    const std::optional<MessageCode> code = messageCodeOf(ending.standardError);
    return code && isFieldError(*code);
}

}  // namespace

DeckReading readDeck(std::string_view bytes) {
    DeckBytes deckFile(bytes);
    RecordCollector collector;
    // The variables of the read statements, zeroed as the program's are.
    auto streamName = std::make_unique<Name>();
    auto input = std::make_unique<CaseInput>();
    auto stations = std::make_unique<StationTable>();
    Session session;
    const std::optional<RunEnding> ending = session.run([&] {
        initializeUnits();
        connectDeck(deckFile, collector);
        const DeckReader reader(DeckUnit);
        reader.readStreamName(*streamName);
        do {
            reader.readFirstParameters(*input);
            reader.readSecondParameters(*input);
            reader.readStationCount(*input);
            for (std::int32_t k = 1; k <= input->stationCount; ++k) reader.readStation(*stations, k);
        } while (input->endFlag != 1);
        exitProgram(0);
    });
    DeckReading reading;
    reading.ending = ending.value_or(RunEnding{});
    collector.finish(endedInField(reading.ending));
    reading.records = collector.take();
    return reading;
}

DeckReading runDeck(std::string_view bytes) {
    DeckBytes deckFile(bytes);
    ReportSink reportFile;
    RecordCollector collector;
    StepTracker tracker(collector);
    Session session;
    const std::optional<RunEnding> ending = session.run([&] {
        initializeUnits();
        resetRunStorage();
        connectDeck(deckFile, collector);
        OpenOptions reportOptions;
        reportOptions.status = OpenStatus::Unknown;
        reportOptions.memoryFile = &reportFile;
        openUnit(ReportUnit, ReportFileName, reportOptions);
        runCaseLoop(DeckReader(DeckUnit), ReportWriter(ReportUnit), &tracker);
    });
    DeckReading reading;
    reading.ending = ending.value_or(RunEnding{});
    collector.finish(endedInField(reading.ending));
    reading.records = collector.take();
    const std::optional<MessageCode> code = messageCodeOf(reading.ending.standardError);
    if (code && code->letter == 'M' && tracker.started()) {
        ArithmeticPlace place;
        place.step = tracker.step();
        place.caseNumber = tracker.caseNumber();
        place.station = failingStation(session, tracker, reading.ending.standardError);
        reading.arithmetic = place;
    }
    return reading;
}

}  // namespace aki::deck
