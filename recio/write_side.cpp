#include "recio/write_side.h"

#include <cstring>

namespace aki {
namespace {

// Line control written for the first character of a console record, with a line left
// open by the previous record and without one.
struct CarriageControl {
    std::string_view lineOpen;
    std::string_view noLineOpen;
};

constexpr CarriageControl kBlankControl{"\r\n", ""};
constexpr CarriageControl kDoubleSpaceControl{"\r\n\r\n", "\r\n"};
constexpr CarriageControl kNewPageControl{"\r\n\f\b \r", "\r\n\f\b \r"};
constexpr CarriageControl kOverprintControl{"\r", "\r"};

const CarriageControl& carriageControlFor(unsigned char first) {
    switch (first) {
        case '0':
            return kDoubleSpaceControl;
        case '1':
            return kNewPageControl;
        case '+':
            return kOverprintControl;
        default:
            return kBlankControl;  // a blank and every other character
    }
}

// The area for a field that does not go straight into the buffer, with room for the
// words the conversions store past its end.
char fieldArea[MaxNumericWidth + BytesStoredPastField];

}  // namespace

void writeBlock(Connection& connection, std::int32_t count) {
    // The buffer is given up before the write, so a failure leaves nothing to retry.
    connection.state.bufferIndex = 0;
    connection.state.dirty = false;
    if (count <= 0) return;
    if (connection.attributes.written != nullptr) [[unlikely]]
        *connection.attributes.written = true;
    const unsigned char* bytes = connection.state.buffer;
    Storage& storage = *connection.attributes.storage;
    if (connection.attributes.recordKind == RecordKind::Terminal) {
        if (!connection.state.controlDone) {
            const CarriageControl& control = carriageControlFor(bytes[0]);
            const std::string_view lineControl = connection.state.linePending ? control.lineOpen : control.noLineOpen;
            connection.state.controlDone = true;
            if (!lineControl.empty()) storage.append(lineControl.data(), lineControl.size());
            ++bytes;
            --count;
        }
        if (count > 0) storage.append(bytes, static_cast<std::size_t>(count));
        return;
    }
    connection.state.filePosition += count;
    storage.append(bytes, static_cast<std::size_t>(count));
}

template <typename Fill>
void WriteSide::putInChunks(std::int32_t count, Fill fill) {
    column_ += static_cast<std::uint32_t>(count);
    while (count > 0) {
        if (room() == 0) writeBlock(connection_, connection_.state.bufferIndex);
        const std::int32_t now = count < room() ? count : room();
        fill(connection_.state.buffer + connection_.state.bufferIndex, static_cast<std::size_t>(now));
        connection_.state.bufferIndex += now;
        connection_.state.dirty = true;
        count -= now;
    }
}

void WriteSide::putPendingBlanks() {
    if (pendingBlanks_ == 0) return;
    const auto owed = static_cast<std::int32_t>(pendingBlanks_);
    pendingBlanks_ = 0;
    putInChunks(owed, [](unsigned char* out, std::size_t count) { std::memset(out, ' ', count); });
}

void WriteSide::putThroughBlocks(const char* text, std::int32_t length) {
    putPendingBlanks();
    putInChunks(length, [&text](unsigned char* out, std::size_t count) {
        std::memcpy(out, text, count);
        text += count;
    });
}

std::int32_t writeNumericField(const IoItem& item, const EditItem& field, std::int32_t blanks, char* out) {
    if (field.kind == EditKind::RealField) {
        return writeRealField(*static_cast<const double*>(item.variable), field.width, field.decimals, blanks, out);
    }
    return writeIntegerField(*static_cast<const std::int32_t*>(item.variable), field.width, blanks, out);
}

void WriteSide::transferFieldThroughBlocks(const IoItem& item, const EditItem& field) {
    // The field, right-justified, in its own area (numeric fields are at most 64 wide),
    // then into the record.
    putThroughBlocks(fieldArea, writeNumericField(item, field, 0, fieldArea));
}

void WriteSide::endConsoleRecord() {
    if (column_ == 0) put(" ", 1);
    // What is still in the buffer is the rest of the record.
    writeBlock(connection_, connection_.state.bufferIndex);
    connection_.state.linePending = true;
    connection_.state.controlDone = false;
}

}  // namespace aki
