#include "recio/units.h"

#include <new>

#include "os/os.h"
#include "recio/termination.h"
#include "recio/write_side.h"

namespace aki {
namespace {

struct Slot {
    std::int16_t unit = DefaultUnit;
    Connection* connection = nullptr;
};

Slot unitTable[UnitSlots];
Connection* consoleIn = nullptr;
Connection* consoleOut = nullptr;
bool sharedConsole = false;

constexpr int kMaxFileNameLength = 81;
// The name of the executing open, kept apart from its connection so that a message
// can still show it after a failed open has freed the connection.
char openNameCopy[kMaxFileNameLength];
constexpr std::string_view kConsoleName = "CON";

std::string_view trimmedName(std::string_view text) {
    if (text.size() > kMaxFileNameLength) text = text.substr(0, kMaxFileNameLength);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

void freeConnection(Connection* connection) {
    if (connection == nullptr) return;
    delete[] connection->state.buffer;
    delete[] connection->attributes.fileName;
    delete connection;
}

// A connection with its buffer and a terminated copy of its name, or nullptr when
// memory is short.
Connection* newConnection(std::string_view name, int bufferSize) {
    auto* connection = new (std::nothrow) Connection;
    if (connection == nullptr) return nullptr;
    connection->state.buffer = new (std::nothrow) unsigned char[static_cast<std::size_t>(bufferSize)];
    connection->attributes.fileName = new (std::nothrow) char[name.size() + 1];
    if (connection->state.buffer == nullptr || connection->attributes.fileName == nullptr) {
        freeConnection(connection);
        return nullptr;
    }
    name.copy(connection->attributes.fileName, name.size());
    connection->attributes.fileName[name.size()] = '\0';
    connection->attributes.fileNameLength = static_cast<int>(name.size());
    connection->attributes.bufferSize = bufferSize;
    return connection;
}

Connection* newConsole() {
    Connection* console = newConnection(kConsoleName, ConsoleBufferSize);
    if (console == nullptr) return nullptr;
    console->attributes.storage = &consoleStorage();
    console->attributes.unit = DefaultUnit;
    console->attributes.recordKind = RecordKind::Terminal;
    return console;
}

int openMessageFor(os::Failure failure) {
    switch (failure) {
        case os::Failure::NotFound:
            return msg::FileNotFound;
        case os::Failure::TooManyOpen:
            return msg::TooManyOpenFiles;
        case os::Failure::Exists:
            return msg::FileExists;
        case os::Failure::Invalid:
            return msg::ShareNotInstalled;
        case os::Failure::NoSpace:
            return msg::NoSpace;
        case os::Failure::AccessDenied:
        case os::Failure::Other:
        case os::Failure::None:
            break;
    }
    return msg::AccessNotAllowed;
}

[[noreturn]] void failOpen(Connection* connection, int number) {
    freeConnection(connection);
    ioErrorStop(number);
}

bool isFileConnection(const Connection& connection) {
    return &connection != consoleIn && &connection != consoleOut;
}

}  // namespace

void initializeUnits() {
    for (int i = 1; i < UnitSlots; ++i) {
        freeConnection(unitTable[i].connection);
        unitTable[i] = Slot{};
    }
    if (consoleIn != consoleOut) freeConnection(consoleIn);
    freeConnection(consoleOut);
    sharedConsole = os::isTerminal(os::standardInput()) && os::isTerminal(os::standardOutput());
    consoleOut = newConsole();
    consoleIn = sharedConsole ? consoleOut : newConsole();
    unitTable[0].connection = consoleOut;
    if (consoleOut == nullptr || consoleIn == nullptr) {
        ioContext().kind = StatementKind::Open;
        ioContext().openName = kConsoleName;
        ioErrorStop(msg::HeapExhausted);
    }
    registerExitProcedure(closeAllUnits);
}

namespace {

// Handles a unit or a file that is connected already. Returns true when the open is
// complete: the same unit on the same file only takes the new blank mode.
bool reuseConnection(int unit, std::string_view name, const OpenOptions& options) {
    for (int i = 1; i < UnitSlots; ++i) {
        const Slot& slot = unitTable[i];
        if (slot.connection == nullptr) continue;
        const bool sameName = slot.connection->attributes.name() == name;
        if (sameName && slot.unit != unit) ioErrorStop(msg::ConnectedToOtherUnit);
        if (slot.unit != unit) continue;
        if (sameName) {
            if (slot.connection->attributes.recordKind != RecordKind::FormattedSequential)
                ioErrorStop(msg::OpenParameterMismatch);
            slot.connection->attributes.blankZero = options.blankZero;
            return true;
        }
        // The unit moves to another file: its old connection is closed first.
        closeConnection(*slot.connection);
        ioContext().kind = StatementKind::Open;
        ioContext().connection = nullptr;
    }
    return false;
}

// Opens the connection's file (or path, when given) by the status rules; without a
// mode, read-write, then read-only, then write-only, the first success winning.
void openFile(Connection* connection, OpenStatus status, const char* path) {
    const char* openedName = path != nullptr ? path : connection->attributes.fileName;
    if (status == OpenStatus::Unknown) {
        status = os::exists(openedName) ? OpenStatus::Old : OpenStatus::New;
    }
    if (status == OpenStatus::New || status == OpenStatus::Scratch) {
        const os::OpenResult created = os::createNew(openedName);
        if (created.failure != os::Failure::None) failOpen(connection, openMessageFor(created.failure));
        connection->attributes.namedFile.attach(created.handle);
        connection->attributes.storage = &connection->attributes.namedFile;
        connection->attributes.accessMode = AccessMode::ReadWrite;
        connection->state.writing = true;  // nothing to cut in a new file
        return;
    }
    constexpr struct {
        os::OpenMode os;
        AccessMode access;
    } kAttempts[] = {
        {os::OpenMode::ReadWrite, AccessMode::ReadWrite},
        {os::OpenMode::ReadOnly, AccessMode::Read},
        {os::OpenMode::WriteOnly, AccessMode::Write},
    };
    os::Failure failure = os::Failure::None;
    for (const auto& attempt : kAttempts) {
        const os::OpenResult opened = os::openExisting(openedName, attempt.os);
        failure = opened.failure;
        if (failure == os::Failure::None) {
            connection->attributes.namedFile.attach(opened.handle);
            connection->attributes.storage = &connection->attributes.namedFile;
            connection->attributes.accessMode = attempt.access;
            return;
        }
    }
    failOpen(connection, openMessageFor(failure));
}

}  // namespace

void openUnit(int unit, std::string_view fileText, const OpenOptions& options) {
    IoContext& context = ioContext();
    const std::string_view trimmed = trimmedName(fileText);
    trimmed.copy(openNameCopy, trimmed.size());
    const std::string_view name(openNameCopy, trimmed.size());
    context.kind = StatementKind::Open;
    context.openName = name;
    context.connection = nullptr;

    if (unit < -32767 || unit > 32767) ioErrorStop(msg::IllegalUnit);
    if (reuseConnection(unit, name, options)) return;

    Connection* connection = newConnection(name, options.blockSize);
    if (connection == nullptr) ioErrorStop(msg::HeapExhausted);
    connection->attributes.unit = static_cast<std::int16_t>(unit);
    connection->attributes.recordKind = RecordKind::FormattedSequential;
    connection->attributes.blankZero = options.blankZero;
    connection->attributes.readObserver = options.readObserver;
    connection->attributes.written = options.written;
    if (options.storage != nullptr) {
        connection->attributes.storage = options.storage;
    } else {
        openFile(connection, options.status, options.path);
    }

    for (int i = 1; i < UnitSlots; ++i) {
        if (unitTable[i].connection == nullptr) {
            unitTable[i] = Slot{connection->attributes.unit, connection};
            return;
        }
    }
    connection->attributes.storage->close();
    failOpen(connection, msg::TooManyUnits);
}

Connection& selectUnit(int unit, StatementKind kind) {
    Connection* connection = nullptr;
    if (unit != DefaultUnit) {
        for (int i = 1; i < UnitSlots && connection == nullptr; ++i) {
            if (unitTable[i].connection != nullptr && unitTable[i].unit == unit) connection = unitTable[i].connection;
        }
    }
    if (connection == nullptr) {
        connection = kind == StatementKind::Read ? consoleIn : consoleOut;
    }
    unitTable[0].connection = consoleOut;
    IoContext& context = ioContext();
    context.kind = kind;
    context.connection = connection;
    return *connection;
}

void startWriting(Connection& connection) {
    const std::int64_t writePosition =
        connection.state.filePosition - (connection.state.lastIndex + 1) + connection.state.bufferIndex;
    connection.state.writing = true;
    if (connection.attributes.accessMode == AccessMode::Read) ioErrorStop(msg::ReadOnlyFile);
    if (connection.attributes.written != nullptr) [[unlikely]]
        *connection.attributes.written = true;
    connection.attributes.storage->cut(writePosition);
    connection.state.filePosition = writePosition;
    connection.state.bufferIndex = 0;
    connection.state.lastIndex = -1;
}

void closeConnection(Connection& connection) {
    ioContext().connection = &connection;
    // The state is given up before anything is written, so an error here leaves this
    // connection nothing to write when the exit procedures run again.
    if (connection.state.writing || connection.state.linePending) {
        const bool lineEnd = connection.state.linePending;
        connection.state.writing = false;
        connection.state.linePending = false;
        if (connection.state.dirty) writeBlock(connection, connection.state.bufferIndex);
        // Only the console leaves a line pending.
        if (lineEnd) connection.attributes.storage->append("\r\n", 2);
    }
    if (!isFileConnection(connection)) return;
    for (int i = 1; i < UnitSlots; ++i) {
        if (unitTable[i].connection == &connection) unitTable[i] = Slot{};
    }
    connection.attributes.storage->close();
    freeConnection(&connection);
}

void closeAllUnits() {
    ioContext().kind = StatementKind::Close;
    for (int i = 1; i < UnitSlots; ++i) {
        if (unitTable[i].connection != nullptr) closeConnection(*unitTable[i].connection);
    }
    Connection& console = selectUnit(DefaultUnit, StatementKind::Close);
    closeConnection(console);
}

Connection* consoleOutput() {
    return consoleOut;
}

const Connection* connectionInSlot(int slot) {
    if (slot < 0 || slot >= UnitSlots) return nullptr;
    return unitTable[slot].connection;
}

}  // namespace aki
