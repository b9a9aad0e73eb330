#include "aki/in_process.h"

#include <algorithm>
#include <cstring>

#include "aki/arithmetic_errors.h"
#include "recio/standard_streams.h"
#include "recio/termination.h"
#include "recio/units.h"

namespace aki {
namespace detail {
namespace {

[[noreturn]] void throwProcessEnded(int status) {
    throw ProcessEnded{status};
}

}  // namespace

EndingCaught::EndingCaught() {
    os::setTerminateHook(throwProcessEnded);
}
EndingCaught::~EndingCaught() {
    os::setTerminateHook(nullptr);
}

}  // namespace detail

namespace {

// The deck's bytes as the file the deck unit reads.
class DeckBytes final : public Storage {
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

// The report written as AKI.OUT would be: into the string, or nowhere.
class ReportBytes final : public Storage {
public:
    explicit ReportBytes(std::string* kept) : kept_(kept) {}
    std::size_t readAt(void*, std::size_t, std::int64_t) override { return 0; }
    void cut(std::int64_t length) override {
        if (kept_ != nullptr && length >= 0 && static_cast<std::size_t>(length) < kept_->size())
            kept_->resize(static_cast<std::size_t>(length));
    }
    void append(const void* bytes, std::size_t count) override {
        if (kept_ != nullptr) kept_->append(static_cast<const char*>(bytes), count);
    }

private:
    std::string* kept_;
};

// The process's hold on a run for as long as it lasts: the streams captured, and, when
// it ends however it ends, the traps the run removes put back and nothing of its exit
// procedures or arithmetic environment left to whoever comes next.
class RunSession final : public StreamCapture {
public:
    explicit RunSession(InProcessResult& result) : result_(result) { setStreamCapture(this); }
    ~RunSession() {
        setStreamCapture(nullptr);
        clearExitProcedures();
        setUpArithmetic();
    }
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    void output(std::string_view bytes) override { result_.standardOutput.append(bytes); }
    void error(std::string_view bytes) override { result_.standardError.append(bytes); }

private:
    os::SavedTraps traps_;
    InProcessResult& result_;
};

RunEnd endOf(std::string_view standardError) {
    constexpr std::string_view kOpening = "run-time error ";
    const std::size_t at = standardError.find(kOpening);
    if (at == std::string_view::npos || at + kOpening.size() >= standardError.size()) return RunEnd::Stopped;
    switch (standardError[at + kOpening.size()]) {
        case 'F':
            return RunEnd::IoError;
        case 'M':
            return RunEnd::ArithmeticError;
        default:
            return RunEnd::Fatal;
    }
}

}  // namespace

void resetProcessState() {
    clearExitProcedures();
    setUpArithmetic();
    initializeUnits();
    resetRunStorage();
}

InProcessResult runInProcess(const InProcessOptions& options) {
    InProcessResult result;
    DeckBytes deckBytes(options.deckBytes);
    ReportBytes reportBytes(options.report == ReportTo::Result ? &result.report : nullptr);
    OpenOptions deck;
    OpenOptions report;
    if (options.files == RunFiles::InMemory) {
        if (options.deckPath != nullptr) {
            deck.path = options.deckPath;
        } else {
            deck.storage = options.deckSource != nullptr ? options.deckSource : &deckBytes;
        }
        if (options.reportPath != nullptr) {
            report.path = options.reportPath;
        } else {
            report.storage =
                options.report == ReportTo::Sink && options.reportSink != nullptr ? options.reportSink : &reportBytes;
        }
    }
    report.written = &result.reportWritten;
    deck.readObserver = options.readObserver;
    std::optional<int> status;
    {
        const RunSession session(result);
        status = endingOf([&] {
            resetProcessState();
            openDeckUnit(deck);
            if (options.scope == RunScope::ReadsOnly) readCaseRecords();
            openReportUnit(report);
            runCaseLoop(options.stepObserver, options.caseObserver);
        });
    }
    result.status = status.value_or(-1);
    result.end = status ? endOf(result.standardError) : RunEnd::Returned;
    return result;
}

}  // namespace aki
