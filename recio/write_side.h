// The write side of the record operations: records are assembled straight into the
// connection's block buffer and reach the file, or the screen, a block at a time.
#pragma once

#include <cstdint>
#include <cstring>

#include "decimal/write_number.h"
#include "recio/units.h"
#include "recio/walk.h"

namespace aki {

// Small moves of bytes within the block buffer, which the library's memcpy and memset
// would make calls of; a record's pieces are a few to a hundred bytes.
namespace block_bytes {

// Copies count bytes, all of them from and to within the given ranges.
inline void copy(unsigned char* out, const char* from, std::int32_t count) {
    if (count >= 8) {
        std::int32_t i = 0;
        for (; i + 8 < count; i += 8) std::memcpy(out + i, from + i, 8);
        std::memcpy(out + count - 8, from + count - 8, 8);  // overlaps what went before
    } else if (count >= 4) {
        std::memcpy(out, from, 4);
        std::memcpy(out + count - 4, from + count - 4, 4);
    } else {
        for (std::int32_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(from[i]);
    }
}

}  // namespace block_bytes

// An I or F field of item written in place after blanks blanks, with the words stored
// past it that decimal/write_number.h allows; returns the bytes written (blanks + w).
std::int32_t writeNumericField(const IoItem& item, const EditItem& field, std::int32_t blanks, char* out);

class WriteSide {
public:
    // The begin step of a write statement: the first write to a file cuts it.
    explicit WriteSide(Connection& connection) : connection_(connection) {
        if (connection.attributes.recordKind == RecordKind::FormattedSequential && !connection.state.writing)
            startWriting(connection);
    }

    void putLiteral(std::string_view text) { put(text.data(), static_cast<std::int32_t>(text.size())); }
    // Blanks owed at the end of a record are dropped, so a trailing skip adds nothing.
    void skipColumns(std::int32_t count) { pendingBlanks_ += static_cast<std::uint32_t>(count); }

    void transferField(const IoItem& item, const EditItem& field) {
        if (field.kind == EditKind::CharField) {
            // Any variable through Aw is its stored bytes; the leftmost w of them, or all
            // of them right-justified in w columns.
            const std::int32_t length = item.length;
            const std::int32_t width = field.width == 0 ? length : field.width;
            if (width > length) pendingBlanks_ += static_cast<std::uint32_t>(width - length);
            put(static_cast<const char*>(item.variable), width < length ? width : length);
            return;
        }
        if (pendingBlanks_ <= FileBufferSize) [[likely]] {
            // Straight into the buffer when it has room for all the conversion stores.
            const auto blanks = static_cast<std::int32_t>(pendingBlanks_);
            if (room() >= blanks + field.width + BytesStoredPastField) [[likely]] {
                const std::int32_t written = writeNumericField(
                    item, field, blanks,
                    reinterpret_cast<char*>(connection_.state.buffer + connection_.state.bufferIndex));
                connection_.state.bufferIndex += written;
                connection_.state.dirty = true;
                column_ += static_cast<std::uint32_t>(written);
                pendingBlanks_ = 0;
                return;
            }
        }
        transferFieldThroughBlocks(item, field);
    }

    void endRecord() {
        pendingBlanks_ = 0;
        if (connection_.attributes.recordKind == RecordKind::Terminal) {
            endConsoleRecord();
        } else {
            put("\r\n", 2);
        }
        column_ = 0;
    }

    // The bytes of a record made elsewhere, put as the walk would put them.
    void putRecordBytes(const char* bytes, std::int32_t length) { putThroughBlocks(bytes, length); }

private:
    // The bytes left in the block buffer; a write statement may fill it to its last byte.
    std::int32_t room() const { return connection_.attributes.bufferSize - connection_.state.bufferIndex; }

    // The owed blanks, then the text. When both fit in the buffer with 16 bytes to
    // spare, in place; else through the general path, which writes full blocks.
    void put(const char* text, std::int32_t length) {
        const std::int32_t blanks = static_cast<std::int32_t>(pendingBlanks_);
        if (blanks <= FileBufferSize && room() >= blanks + length + 16) [[likely]] {
            unsigned char* out = connection_.state.buffer + connection_.state.bufferIndex;
            if (blanks > 0) blanksWithin16(reinterpret_cast<char*>(out), blanks);
            block_bytes::copy(out + blanks, text, length);
            connection_.state.bufferIndex += blanks + length;
            connection_.state.dirty = true;
            column_ += static_cast<std::uint32_t>(blanks + length);
            pendingBlanks_ = 0;
            return;
        }
        putThroughBlocks(text, length);
    }
    void putThroughBlocks(const char* text, std::int32_t length);
    // Puts count bytes as many at a time as the buffer has room for, writing each full
    // block first; fill(out, n) stores the next n of them at out.
    template <typename Fill>
    void putInChunks(std::int32_t count, Fill fill);
    void putPendingBlanks();
    // A field whose text does not go straight into the buffer: the buffer is too full for
    // the words the conversions store.
    void transferFieldThroughBlocks(const IoItem& item, const EditItem& field);
    // The console's end of record: the record goes to the screen at once.
    void endConsoleRecord();

    Connection& connection_;
    std::uint32_t column_ = 0;         // characters put into the current record
    std::uint32_t pendingBlanks_ = 0;  // blanks owed before the next character
};

static_assert(RecordSide<WriteSide>);

// Writes the first count bytes of the buffer to the connection's storage, through the
// carriage control of the console for the terminal kind; then the buffer is empty.
void writeBlock(Connection& connection, std::int32_t count);

}  // namespace aki
