// Units: the binding of unit numbers to files and the console, and the opening and
// closing of their connections.
#pragma once

#include <cstdint>
#include <string_view>

#include "recio/connection.h"
#include "recio/io_context.h"

namespace aki {

inline constexpr std::int16_t DefaultUnit = -32768;
inline constexpr int UnitSlots = 21;

enum class OpenStatus : std::uint8_t { Old, New, Scratch, Unknown };

struct OpenOptions {
    OpenStatus status = OpenStatus::Unknown;
    bool blankZero = false;
    int blockSize = FileBufferSize;
    // A tool's in-process run: the unit is connected to this storage instead of the
    // named file, which is then only the name messages show; and the reads of the unit
    // are told to this observer.
    Storage* storage = nullptr;
    ReadObserver* readObserver = nullptr;
    // A tool's in-process run: the file opened in place of the named one, which is
    // again only the name messages show; terminated.
    const char* path = nullptr;
    // A tool's in-process run: set once the file is first cut for writing or a block is
    // written to it, so that a run that never began its report can be told apart.
    bool* written = nullptr;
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
