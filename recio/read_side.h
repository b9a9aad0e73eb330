// The read side of the record operations: records cut from the file through the
// connection's block buffer, fields converted to values.
#pragma once

#include <cstdint>

#include "decimal/read_number.h"
#include "recio/units.h"
#include "recio/walk.h"

namespace aki {

// Told where each record and field of the reads of one unit lies in its file, as byte
// offsets, for a tool that shows how the program reads a deck. A field is told after
// its bytes are taken and before they are converted, so that a field whose conversion
// stops the run has been told too; its value is in the item's variable once the next
// notification comes. The program connects no observer.
class ReadObserver {
public:
    // A read statement with this format begins at offset.
    virtual void recordBegins(RecordFormat format, std::int64_t offset) = 0;
    // The field took the bytes from first to end (exclusive); a comma that closed it is
    // among them.
    virtual void fieldTaken(const IoItem& item, const EditItem& field, std::int64_t first, std::int64_t end) = 0;
    // The record's line end has been taken; the next record begins at offset.
    virtual void recordEnds(std::int64_t offset) = 0;

protected:
    ~ReadObserver() = default;
};

// The offset in the file of the next byte a read takes. The line end supplied after a
// last record that has none stands at the end of the file.
inline std::int64_t readPosition(const Connection& connection) {
    const std::int64_t buffered = connection.state.lineEndSupplied ? 0 : connection.state.lastIndex + 1;
    return connection.state.filePosition - buffered + connection.state.bufferIndex;
}

// Ctrl-Z and NUL: a run of them that reaches the end of a file is not part of it.
inline bool isEndPadding(unsigned char byte) {
    return byte == 0x1A || byte == 0x00;
}

class ReadSide {
public:
    // The begin step of a read statement: the statement takes the unit's blank mode,
    // and reading goes on where the last one stopped.
    explicit ReadSide(Connection& connection)
        : connection_(connection), blanksAreZeros_(connection.attributes.blankZero) {}

    void putLiteral(std::string_view text);
    void skipColumns(std::int32_t count);
    void transferField(const IoItem& item, const EditItem& field);
    void endRecord();

private:
    // The next byte, loading a block when the buffer is used up; not taken.
    unsigned char peek();
    // Runs transfer(peek, take) over the bytes of a field of the given width, giving it
    // the quicker pair when the whole field is in the buffer; returns its result.
    template <typename Transfer>
    std::int32_t overFieldBytes(std::int32_t width, Transfer transfer);
    void readCharacters(char* variable, std::int32_t length, std::int32_t width);
    // Collects the characters of a numeric field that carry its value.
    std::string_view collectNumber(std::int32_t width);
    template <bool Observed>
    void transferFieldTold(const IoItem& item, const EditItem& field);

    Connection& connection_;
    const bool blanksAreZeros_;  // the statement's blank mode
    char numberText_[MaxNumericWidth];
};

static_assert(RecordSide<ReadSide>);

// Ends the run with the message of a numeric field whose text is not a number of its
// kind.
[[noreturn]] void numberErrorStop(NumberError error);

// Loads the next block of the file into the buffer. A run of Ctrl-Z and NUL bytes that
// reaches the end of the file is not part of it, and a last record without a line end
// gets one. Past the end, the run stops with the end-of-file error.
void fillBuffer(Connection& connection);

}  // namespace aki
