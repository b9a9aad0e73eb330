// The program's own code run on a deck's bytes inside this process: its read
// statements, its record and field rules and, for the whole run, its case loop and
// its ending, so that what aki-deck tells about a deck is what aki does with it. The
// deck is connected as AKI.DAT (messages name it so, wherever its bytes came from),
// the report goes to memory and is let go, and the run's screen output and messages
// are captured instead of shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "aki/in_process.h"
#include "aki/run.h"
#include "apps/aki-deck/deck_layout.h"
#include "apps/aki-deck/deck_source.h"
#include "recio/format.h"

namespace aki::deck {

// The value a field gave its variable: the characters (without the blanks that pad them), the
// integer or the real; none when the field's conversion stopped the run.
using FieldValue = std::variant<std::monostate, std::string, std::int32_t, double>;

struct FieldReading {
    EditItem edit;
    std::int64_t first = 0;  // the bytes the field took, as offsets in the deck
    std::int64_t end = 0;    // exclusive; first == end for a field that took none
    FieldValue value;
};

struct RecordReading {
    RecordRole role = RecordRole::StreamName;
    int caseNumber = 0;  // from 1; 0 for the stream name
    int station = 0;     // from 1 for a station record, else 0
    std::int64_t begin = 0;
    std::int64_t end = -1;  // just past its line end; -1 when the run stopped inside it
    std::vector<FieldReading> fields;
};

struct RunEnding {
    int status = 0;
    std::string standardError;  // the bytes the run wrote there
    std::string standardOutput;
};

// Where an arithmetic error stopped the run: the step and case, and the station whose
// terms or reach failed (0 for the case values).
struct ArithmeticPlace {
    CaseStep step = CaseStep::CaseValues;
    int caseNumber = 0;
    int station = 0;
};

struct DeckReading {
    std::vector<RecordReading> records;  // in the order read
    RunEnding ending;
    std::optional<ArithmeticPlace> arithmetic;  // runDeck only, for an arithmetic stop
};

// The read statements alone, in the case loop's order: the stream name, then for each
// case its two parameter records, its station count and its stations, until the case
// with end flag 1. Nothing is computed or written; the ending is status 0 when every
// record due was read, else the deck's error (the message aki would show for it).
DeckReading readDeck(std::string_view bytes);

// The whole run of aki on the bytes as AKI.DAT, given that AKI.OUT and the screen can
// be written: the records as far as the run reads them, and its ending (status,
// message, screen output), which are aki's.
DeckReading runDeck(std::string_view bytes);

// One record as a streamed run reads it. Records are lines: the n-th record read is
// line n. bytes holds the record from its first byte: the whole line, its line end
// included, once it has ended, else as far as the run read it.
struct StreamedRecord {
    const RecordReading& reading;
    int line;
    std::string_view bytes;
};

class RecordHandler {
public:
    virtual void record(const StreamedRecord& record) = 0;

protected:
    ~RecordHandler() = default;
};

struct StreamedRun {
    RunEnding ending;
    std::optional<ArithmeticPlace> arithmetic;  // a whole run's arithmetic stop
    // The run was stopped by aki-deck at the record limit, in the record begun here.
    std::optional<std::int64_t> tooLongAt;
    int records = 0;  // the records read, the last one too when the run stopped inside it
};

// The run on the source, its records handed over one by one as they are read (the one
// the run stopped inside last, with end -1), none kept. The first skipRecords records
// are read but not handed over: the reads that go on after an arithmetic stop.
StreamedRun streamDeck(DeckSource& source, RecordHandler& handler, RunScope scope, int skipRecords = 0);

// The message code of a run's standard error ("run-time error F6103: ..." gives 'F',
// 6103), if it holds one.
struct MessageCode {
    char letter = 0;
    int number = 0;
};
std::optional<MessageCode> messageCodeOf(std::string_view standardError);

// Whether the code is one of the conversion errors of a deck field (F6100 to F6104,
// F6302, F6303).
bool isFieldError(const MessageCode& code);

}  // namespace aki::deck
