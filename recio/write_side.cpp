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

// One fixed area for the text of the field being converted.
FieldText fieldArea;
// And one for a whole numeric field, with room for the words the short form stores past
// its end.
char shortArea[MaxNumericWidth + ShortRealFieldExtent];

void formatIntegerField(std::int32_t value, std::int32_t width, FieldText& field) {
    char digits[12];
    std::int32_t count = 0;
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    field.length = 0;
    field.paddingCount = 0;
    if (count + (value < 0 ? 1 : 0) > width) {
        field.padding = '*';
        field.paddingCount = width;
        return;
    }
    if (value < 0) field.text[field.length++] = '-';
    while (count > 0) field.text[field.length++] = digits[--count];
}

void deliver(os::Handle handle, const void* bytes, std::size_t count) {
    const os::TransferResult done = os::writeAll(handle, bytes, count);
    if (done.failure != os::Failure::None) ioErrorStop(writeFailureMessage(done.failure));
}

}  // namespace

int writeFailureMessage(os::Failure failure) {
    return failure == os::Failure::AccessDenied ? msg::ReadOnlyFile : msg::NoSpace;
}

void writeBlock(Connection& connection, std::int32_t count) {
    // The buffer is given up before the write, so a failure leaves nothing to retry.
    connection.bufferIndex = 0;
    connection.dirty = false;
    if (count <= 0) return;
    const unsigned char* bytes = connection.buffer;
    if (connection.recordKind == RecordKind::Terminal) {
        if (!connection.controlDone) {
            const CarriageControl& control = carriageControlFor(bytes[0]);
            const std::string_view lineControl = connection.writing ? control.lineOpen : control.noLineOpen;
            connection.controlDone = true;
            if (!lineControl.empty()) deliver(os::standardOutput(), lineControl.data(), lineControl.size());
            ++bytes;
            --count;
        }
        if (count > 0) deliver(connection.handle, bytes, static_cast<std::size_t>(count));
        return;
    }
    connection.filePosition += count;
    deliver(connection.handle, bytes, static_cast<std::size_t>(count));
}

void WriteSide::makeRoom() {
    if (connection_.bufferIndex > connection_.lastIndex) writeBlock(connection_, connection_.bufferIndex);
}

void WriteSide::putRepeated(char byte, std::int32_t count) {
    column_ += static_cast<std::uint32_t>(count);
    while (count > 0) {
        makeRoom();
        const std::int32_t room = connection_.lastIndex + 1 - connection_.bufferIndex;
        const std::int32_t now = count < room ? count : room;
        std::memset(connection_.buffer + connection_.bufferIndex, byte, static_cast<std::size_t>(now));
        connection_.bufferIndex += now;
        connection_.dirty = true;
        count -= now;
    }
}

void WriteSide::putPendingBlanks() {
    if (pendingBlanks_ == 0) return;
    const std::uint32_t owed = pendingBlanks_;
    pendingBlanks_ = 0;
    putRepeated(' ', static_cast<std::int32_t>(owed));
}

void WriteSide::putThroughBlocks(const char* text, std::int32_t length) {
    putPendingBlanks();
    column_ += static_cast<std::uint32_t>(length);
    while (length > 0) {
        makeRoom();
        const std::int32_t room = connection_.lastIndex + 1 - connection_.bufferIndex;
        const std::int32_t now = length < room ? length : room;
        std::memcpy(connection_.buffer + connection_.bufferIndex, text, static_cast<std::size_t>(now));
        connection_.bufferIndex += now;
        connection_.dirty = true;
        text += now;
        length -= now;
    }
}

std::int32_t writeGeneralField(const IoItem& item, EditKind kind, std::int32_t width, std::int32_t decimals,
                               std::int32_t blanks, char* out) {
    if (kind == EditKind::RealField) {
        formatRealField(*static_cast<const double*>(item.variable), width, decimals, fieldArea);
    } else {
        formatIntegerField(*static_cast<const std::int32_t*>(item.variable), width, fieldArea);
    }
    const std::int32_t lead = blanks + width - fieldArea.size();
    std::memset(out, ' ', static_cast<std::size_t>(lead));
    std::memcpy(out + lead, fieldArea.text, static_cast<std::size_t>(fieldArea.length));
    std::memset(out + lead + fieldArea.length, fieldArea.padding, static_cast<std::size_t>(fieldArea.paddingCount));
    return blanks + width;
}

void WriteSide::transferFieldThroughBlocks(const IoItem& item, const EditItem& field) {
    // The field, right-justified, in its own area (numeric fields are at most 64 wide),
    // then into the record.
    std::int32_t written = -1;
    if (field.kind == EditKind::RealField) {
        written = writeShortRealField(*static_cast<const double*>(item.variable), field.width, field.decimals, 0,
                                      shortArea);
    }
    if (written < 0) written = writeGeneralField(item, field.kind, field.width, field.decimals, 0, shortArea);
    putThroughBlocks(shortArea, written);
}

void WriteSide::endConsoleRecord() {
    if (column_ == 0) put(" ", 1);
    // What is still in the buffer is the rest of the record.
    writeBlock(connection_, connection_.bufferIndex);
    connection_.writing = true;
    connection_.controlDone = false;
}

}  // namespace aki
