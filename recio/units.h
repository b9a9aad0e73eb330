// Units and their connections: the binding of unit numbers to files and the console.
#pragma once

#include <cstdint>
#include <string_view>

#include "os/os.h"
#include "recio/messages.h"

namespace aki {

enum class RecordKind : std::uint8_t { Terminal, FormattedSequential, Other };
enum class AccessMode : std::uint8_t { Read, ReadWrite, Write };

// The state of one connected unit. It lives from the open to the close, so its
// block buffer carries bytes across statements; nothing of one statement is kept here.
struct Connection {
    char* fileName = nullptr;  // heap copy, not terminated
    int fileNameLength = 0;
    os::Handle handle;
    std::int16_t unit = 0;
    RecordKind recordKind = RecordKind::FormattedSequential;
    bool dirty = false;        // the buffer holds bytes not yet written
    bool writing = false;      // file: the cut is done; console: a line is left open
    bool blankZero = false;    // blanks in numeric input count as zeros
    bool atEndOfFile = false;  // a read found the file exhausted
    bool controlDone = false;  // console: the current record's carriage control is out
    unsigned char* buffer = nullptr;
    std::int32_t bufferIndex = 0;  // next byte to transfer
    std::int32_t lastIndex = -1;   // last valid (reading) or usable (writing) byte
    std::int32_t bufferSize = 0;
    std::int64_t filePosition = 0;  // offset just past the last block read or written
    AccessMode accessMode = AccessMode::ReadWrite;

    // Input bookkeeping for the end of the deck: the last byte handed out, whether a
    // final line end has been supplied, and how far the file is known to hold ordinary
    // bytes after a run of Ctrl-Z or NUL bytes.
    int lastDelivered = -1;
    bool lineEndSupplied = false;
    std::int64_t ordinaryBytesBefore = 0;

    std::string_view name() const { return {fileName, static_cast<std::size_t>(fileNameLength)}; }
};

inline constexpr std::int16_t DefaultUnit = -32768;
inline constexpr int UnitSlots = 21;
inline constexpr int FileBufferSize = 1024;
inline constexpr int ConsoleBufferSize = 132;

enum class OpenStatus : std::uint8_t { Old, New, Scratch, Unknown };

struct OpenOptions {
    OpenStatus status = OpenStatus::Unknown;
    bool blankZero = false;
    int blockSize = FileBufferSize;
};

// Start-up: makes the console connection or connections and registers closeAllUnits
// as an exit procedure. Calling it again starts the unit table afresh.
void initializeUnits();

// Connects unit to the named file; any failure ends the run (statement OPEN).
void openUnit(int unit, std::string_view fileText, const OpenOptions& options);

// The connection of unit, made current for the statement of the given kind. The
// default unit is the console: its input side for reads, its output side otherwise.
Connection& selectUnit(int unit, StatementKind kind);

// Cuts a formatted sequential file at the write position and enters the writing state.
void startWriting(Connection& connection);

void closeConnection(Connection& connection);

// The exit procedure: closes every connected unit in slot order, then the console.
void closeAllUnits();

Connection* consoleOutput();
// The connection in slot (0 to 20), or nullptr; for tests.
const Connection* connectionInSlot(int slot);

}  // namespace aki
