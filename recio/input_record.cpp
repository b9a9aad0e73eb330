/*
 * Takes formatted records out of a connection's block buffer and stores their fields in the
 * variables of a read list. Field and record operations look at bytes through peek, which calls
 * fillBuffer once the buffer is used up; a field that is already loaded whole is read straight
 * from the buffer. Fields stop in front of a carriage return or line feed without consuming it, so
 * endRecord has to step past the line feed before the next record can be read. Failures end the
 * run through ioErrorStop.
 */
#include "recio/input_record.h"

#include <cstring>

#include "recio/os.h"
#include "recio/read_convert.h"

namespace aki {
namespace {

constexpr unsigned char kLineFeed = '\n';
constexpr unsigned char kCarriageReturn = '\r';

// A carriage return ends the text as well, so records ending in CR LF leave no stray character in
// a field.
bool endsRecordText(unsigned char byte) { return byte == kLineFeed || byte == kCarriageReturn; }
bool isEndPadding(unsigned char byte) { return byte == 0x1A || byte == 0x00; }

// Leaves filePosition alone, so the same call serves both normal loads and looking ahead. A count
// of 0 means the end of the file.
std::size_t readBlockAt(Connection& connection, std::int64_t offset) {
    const os::TransferResult got =
        os::readAt(connection.handle, connection.buffer, static_cast<std::size_t>(connection.bufferSize), offset);
    if (got.failure != os::Failure::None) ioErrorStop(msg::NotOpenForReading);
    return got.count;
}

// Whether the file holds only Ctrl-Z and NUL bytes from offset on. If it does not,
// remembers how far it is known to hold ordinary bytes, so that the same run is never
// searched twice. Leaves the buffer clobbered.
bool onlyPaddingFrom(Connection& connection, std::int64_t offset) {
    for (;;) {
        const std::size_t count = readBlockAt(connection, offset);
        if (count == 0) return true;
        for (std::size_t i = 0; i < count; ++i) {
            if (!isEndPadding(connection.buffer[i])) {
                // One past the ordinary byte found: with offset 1024 and i 10 this becomes 1035.
                connection.ordinaryBytesBefore = offset + static_cast<std::int64_t>(i) + 1;
                return false;
            }
        }
        offset += static_cast<std::int64_t>(count);
    }
}

}  // namespace

void fillBuffer(Connection& connection) {
    std::size_t count = readBlockAt(connection, connection.filePosition);
    const std::int64_t blockEnd = connection.filePosition + static_cast<std::int64_t>(count);
    // When ordinaryBytesBefore reaches the block's end or beyond, an ordinary byte is known to
    // follow this padding, so it is data and needs no search.
    if (count > 0 && blockEnd > connection.ordinaryBytesBefore && isEndPadding(connection.buffer[count - 1])) {
        // For the bytes A, B, line feed, Ctrl-Z, ordinary drops from 4 to 3. The Ctrl-Z then
        // starts the next load, where it is found to run to the end and is dropped.
        std::size_t ordinary = count;
        while (ordinary > 0 && isEndPadding(connection.buffer[ordinary - 1])) --ordinary;
        if (ordinary > 0) {
            // The run is examined again with the next load, which tells whether it
            // reaches the end of the file.
            count = ordinary;
        } else if (onlyPaddingFrom(connection, blockEnd)) {
            count = 0;
        } else {
            // The search overwrote the buffer, so the block is loaded again; its padding bytes are
            // delivered as data.
            count = readBlockAt(connection, connection.filePosition);
        }
    }
    if (count == 0) {
        // A last record without a line feed is given one, so that endRecord can finish it; the
        // load after that reports the end of file. A negative lastDelivered gets no such line
        // feed.
        if (connection.lastDelivered >= 0 && connection.lastDelivered != kLineFeed && !connection.lineEndSupplied) {
            connection.lineEndSupplied = true;
            connection.buffer[0] = kLineFeed;
            count = 1;
        } else {
            connection.atEndOfFile = true;
            ioErrorStop(msg::EndOfFile);
        }
    } else {
        // Advances by the bytes kept, not the bytes read, so a padding run held back is read
        // again. The supplied line feed does not count, as it is not in the file.
        connection.filePosition += static_cast<std::int64_t>(count);
    }
    connection.lastDelivered = connection.buffer[count - 1];
    connection.bufferIndex = 0;
    // lastIndex is inclusive, and count is at least 1 here because the end of file has already
    // stopped the run.
    connection.lastIndex = static_cast<std::int32_t>(count) - 1;
}

unsigned char ReadSide::peek() {
    if (connection_.bufferIndex > connection_.lastIndex) fillBuffer(connection_);
    return connection_.buffer[connection_.bufferIndex];
}

// Literals never reach the read side: format control stops the run first.
void ReadSide::putLiteral(std::string_view) { ioErrorStop(msg::LiteralOnInput); }

// Columns past the end of a short record are ignored. The count is tested before peek, so a
// finished skip never forces a load.
void ReadSide::skipColumns(std::int32_t count) {
    for (; count > 0 && !endsRecordText(peek()); --count) ++connection_.bufferIndex;
}

// Only a line feed ends the record; unread fields and carriage returns before it are dropped.
void ReadSide::endRecord() {
    while (peek() != kLineFeed) ++connection_.bufferIndex;
    ++connection_.bufferIndex;
}

void ReadSide::readCharacters(char* variable, std::int32_t length, std::int32_t width) {
    // An A edit item without a width takes the variable's own length.
    if (width == 0) width = length;
    if (width <= length && connection_.lastIndex + 1 - connection_.bufferIndex >= width) [[likely]] {
        // The whole field is in the buffer: no load can be needed on the way.
        const unsigned char* field = connection_.buffer + connection_.bufferIndex;
        // With length 10, width 4 and only AB left in the record, 2 characters are stored, 8
        // blanks follow, and the index stays at the record's end.
        std::int32_t stored = 0;
        while (stored < width && !endsRecordText(field[stored])) ++stored;
        std::memcpy(variable, field, static_cast<std::size_t>(stored));
        std::memset(variable + stored, ' ', static_cast<std::size_t>(length - stored));
        connection_.bufferIndex += stored;
        return;
    }
    std::int32_t stored = 0;
    bool recordTextEnded = false;
    // A field wider than the variable keeps its last characters.
    for (std::int32_t skip = width - length; skip > 0; --skip) {
        if (endsRecordText(peek())) {
            recordTextEnded = true;
            break;
        }
        ++connection_.bufferIndex;
    }
    const std::int32_t wanted = width < length ? width : length;
    while (!recordTextEnded && stored < wanted) {
        const unsigned char byte = peek();
        if (endsRecordText(byte)) break;
        variable[stored++] = static_cast<char>(byte);
        ++connection_.bufferIndex;
    }
    std::memset(variable + stored, ' ', static_cast<std::size_t>(length - stored));
}

// Gathers the field without blanks, tabs and leading zeros; the view is overwritten by the next
// call. Both loops must follow the same rules, since which one runs depends only on where the
// block happens to end.
std::string_view ReadSide::collectNumber(std::int32_t width) {
    std::int32_t kept = 0;
    if (connection_.lastIndex + 1 - connection_.bufferIndex >= width) [[likely]] {
        // The whole field is in the buffer: no load can be needed on the way.
        const unsigned char* field = connection_.buffer + connection_.bufferIndex;
        std::int32_t taken = 0;
        while (taken < width) {
            const unsigned char byte = field[taken];
            if (endsRecordText(byte)) break;
            ++taken;
            // The comma is consumed but not kept, and ends the field early: 007, in a width of 8
            // yields 7 and takes 4 bytes.
            if (byte == ',') break;
            if (byte == ' ' || byte == '\t') continue;
            // Only zeros before the first kept character go, so -05 stays whole while 000 gives an
            // empty text, just as a blank field does.
            if (byte == '0' && kept == 0) continue;
            numberText_[kept++] = static_cast<char>(byte);
        }
        connection_.bufferIndex += taken;
        return {numberText_, static_cast<std::size_t>(kept)};
    }
    for (std::int32_t taken = 0; taken < width; ++taken) {
        const unsigned char byte = peek();
        if (endsRecordText(byte)) break;
        ++connection_.bufferIndex;
        if (byte == ',') break;
        if (byte == ' ' || byte == '\t') continue;
        if (byte == '0' && kept == 0) continue;
        numberText_[kept++] = static_cast<char>(byte);
    }
    return {numberText_, static_cast<std::size_t>(kept)};
}

// The cast follows the edit kind alone, so the item's type must already match it. A conversion
// error stops the run before the variable is changed.
void ReadSide::transferField(const IoItem& item, const EditItem& field) {
    switch (field.kind) {
    case EditKind::CharField:
        readCharacters(static_cast<char*>(item.variable), item.length, field.width);
        return;
    case EditKind::IntField: {
        const IntegerResult result = parseInteger(collectNumber(field.width));
        if (result.error != 0) ioErrorStop(result.error);
        *static_cast<std::int32_t*>(item.variable) = result.value;
        return;
    }
    case EditKind::RealField: {
        const RealResult result = parseReal(collectNumber(field.width), field.decimals);
        if (result.error != 0) ioErrorStop(result.error);
        *static_cast<double*>(item.variable) = result.value;
        return;
    }
    default:
        return;
    }
}

}  // namespace aki
