// The state of one connected unit, kept apart by lifetime: what connecting the unit
// fixed, and where the transfers through it stand. A connection lives from the open to
// the close, so its block buffer carries bytes across statements; nothing of one
// statement is kept here.
#pragma once

#include <cstdint>
#include <string_view>

#include "recio/storage.h"

namespace aki {

class ReadObserver;

// The console, and every file an open connects; Other stands for the kinds of record
// other forms and accesses give, which this program never makes.
enum class RecordKind : std::uint8_t { Terminal, FormattedSequential, Other };
enum class AccessMode : std::uint8_t { Read, ReadWrite, Write };

inline constexpr int FileBufferSize = 1024;
inline constexpr int ConsoleBufferSize = 132;

// Set when the unit is connected; an open of the same unit on the same file changes
// only the blank mode.
struct ConnectionAttributes {
    char* fileName = nullptr;  // heap copy, terminated for the operating system
    int fileNameLength = 0;
    // Where the bytes are read and written: namedFile, the console's streams, or a
    // storage the caller supplied to the open, in which case the file name is only the
    // name messages show.
    Storage* storage = nullptr;
    FileStorage namedFile;  // the handle of the file the open names, when it is opened
    std::int16_t unit = 0;
    RecordKind recordKind = RecordKind::FormattedSequential;
    AccessMode accessMode = AccessMode::ReadWrite;  // as the file was finally opened
    // The blank mode each read statement takes at its begin: blanks in numeric input
    // count as zeros; clear, they are dropped.
    bool blankZero = false;
    std::int32_t bufferSize = 0;  // bytes of the block buffer
    // For a tool that shows how the program reads a deck: told where each record and
    // field read lies. Null for every file the program opens.
    ReadObserver* readObserver = nullptr;
    // For a tool's in-process run: set once anything is cut or written. Null otherwise.
    bool* written = nullptr;

    std::string_view name() const { return {fileName, static_cast<std::size_t>(fileNameLength)}; }
};

// Where the transfers stand: the block buffer and the positions, carried from one
// statement to the next.
struct ConnectionState {
    unsigned char* buffer = nullptr;  // bufferSize bytes
    std::int32_t bufferIndex = 0;     // next byte to transfer
    // Reading: the last valid byte, -1 when the buffer is empty. Writing uses the whole
    // buffer.
    std::int32_t lastIndex = -1;
    std::int64_t filePosition = 0;  // offset just past the last block read or written
    bool dirty = false;             // the buffer holds bytes not yet written
    bool writing = false;           // file: cut at the write position, written from there on
    bool linePending = false;       // console: a record is shown without its line end
    bool controlDone = false;       // console: the current record's carriage control is out
    bool atEndOfFile = false;       // a read found the file exhausted

    // Input bookkeeping for the end of the deck: the last byte handed out, whether a
    // final line end has been supplied, and how far the file is known to hold ordinary
    // bytes after a run of Ctrl-Z or NUL bytes.
    int lastDelivered = -1;
    bool lineEndSupplied = false;
    std::int64_t ordinaryBytesBefore = 0;
};

struct Connection {
    ConnectionAttributes attributes;
    ConnectionState state;
};

}  // namespace aki
