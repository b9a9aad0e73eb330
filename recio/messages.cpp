/*
 * Keeps the statement being executed in one process-wide context and turns an error number into
 * the message that ends the run. Statements fill the context through ioContext before they do
 * anything that can fail; ioErrorStop later reads it to name the statement and file, and looks up
 * the wording with messageText.
 */
#include "recio/messages.h"

#include "recio/termination.h"
#include "recio/units.h"

namespace aki {
namespace {

struct Message {
    int number;
    // Restricts an entry to one statement kind, so a number can be worded differently there.
    StatementKind onlyFor;  // None: every statement
    std::string_view text;
};

// Where one number has two texts, the statement-specific one comes first.
constexpr Message kMessageTable[] = {
    {msg::IntegerOverflow, StatementKind::None, "INTEGER overflow on input"},
    {msg::InvalidInteger, StatementKind::None, "invalid INTEGER"},
    {msg::RealIndefinite, StatementKind::None, "REAL indefinite ( uninitialized or previous error )"},
    {msg::InvalidReal, StatementKind::None, "invalid REAL"},
    {msg::RealOverflow, StatementKind::None, "REAL math overflow"},
    {msg::FormattedNotConsistent, StatementKind::None, "formatted I/O not consistent with OPEN options"},
    {msg::CharacterNeedsA, StatementKind::None, "A edit descriptor expected for CHARACTER"},
    {msg::RealNeedsEFDG, StatementKind::Read, "E, F, D, or G edit descriptor expected for REAL"},
    {msg::RealNeedsEFDG, StatementKind::None, "E, F, D or G edit descriptor expected for REAL"},
    {msg::IntegerNeedsI, StatementKind::None, "I edit descriptor expected for INTEGER"},
    {msg::OpenParameterMismatch, StatementKind::None, "file already open : parameter mismatch"},
    {msg::MultipleRadix, StatementKind::None, "multiple radix specifiers"},
    {msg::IllegalRadix, StatementKind::None, "illegal radix specifier"},
    {msg::IllegalUnit, StatementKind::None, "illegal unit number"},
    {msg::ShareNotInstalled, StatementKind::None, "SHARE not installed"},
    {msg::ConnectedToOtherUnit, StatementKind::None, "file already connected to a different unit"},
    {msg::AccessNotAllowed, StatementKind::None, "access not allowed"},
    {msg::FileExists, StatementKind::None, "file already exists"},
    {msg::FileNotFound, StatementKind::None, "file not found"},
    {msg::TooManyOpenFiles, StatementKind::None, "too many open files"},
    {msg::TooManyUnits, StatementKind::None, "too many units connected"},
    {msg::ReadOnlyFile, StatementKind::None, "file read-only or locked against writing"},
    {msg::NoSpace, StatementKind::None, "no space left on device"},
    {msg::NotOpenForReading, StatementKind::None, "file not open for reading or file locked"},
    {msg::EndOfFile, StatementKind::None, "end of file encountered"},
    {msg::LiteralOnInput, StatementKind::None, "H or apostrophe edit descriptor illegal on input"},
    {msg::HeapExhausted, StatementKind::None, "heap space limit exceeded"},
};

struct Prefix {
    StatementKind kind;
    std::string_view text;
};

// Each text opens a parenthesis that ioErrorStop closes after the file name. StatementKind::None
// has no entry and leaves the prefix empty.
constexpr Prefix kStatementPrefixes[] = {
    {StatementKind::Close, ": CLOSE("},
    {StatementKind::Write, ": WRITE("},
    {StatementKind::Open, ": OPEN("},
    {StatementKind::Read, ": READ("},
};

// Holds one statement at a time. Values left from an earlier statement would be named in the next
// message, and openName is only a view, so its characters must outlive the statement.
IoContext currentContext;

}  // namespace

IoContext& ioContext() {
    return currentContext;
}

// The first match wins: RealNeedsEFDG finds the Read wording during a read and falls through to
// the general one otherwise. A number not in the table gives an empty text.
std::string_view messageText(int number, StatementKind kind) {
    for (const Message& entry : kMessageTable) {
        if (entry.number == number && (entry.onlyFor == StatementKind::None || entry.onlyFor == kind)) {
            return entry.text;
        }
    }
    return {};
}

void ioErrorStop(int number) {
    const IoContext& context = currentContext;
    std::string_view fileName = context.openName;
    // An open is named by the name it was given; other statements use the name of their
    // connection, or none when no connection is set.
    if (context.kind != StatementKind::Open) {
        fileName = context.connection != nullptr ? context.connection->attributes.name() : std::string_view{};
    }
    std::string_view prefix;
    for (const Prefix& entry : kStatementPrefixes) {
        if (entry.kind == context.kind) prefix = entry.text;
    }
    // The message is built in fixed storage without the heap, so it can still be printed when the
    // error is HeapExhausted.
    MessageText message;
    message.add("\r\nrun-time error F");
    // The end of file during a read, number 501, prints as F6501: READ(name), with its text on the
    // following line.
    message.addNumber(static_cast<unsigned>(6000 + number));
    message.add(prefix);
    message.add(fileName);
    message.add(")\r\n- ");
    message.add(messageText(number, context.kind));
    message.add("\r\n");
    writeStandardError(message.view());
    // Nothing may return from here: callers carry on as if the failed operation had succeeded,
    // without testing for an error.
    exitProgram(1);
}

}  // namespace aki
