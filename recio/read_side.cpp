#include "recio/read_side.h"

#include <cstring>
#include <iterator>

#include "decimal/read_number.h"

namespace aki {
namespace {

constexpr unsigned char kLineFeed = '\n';
constexpr unsigned char kCarriageReturn = '\r';

bool endsRecordText(unsigned char byte) {
    return byte == kLineFeed || byte == kCarriageReturn;
}

std::size_t readBlockAt(Connection& connection, std::int64_t offset) {
    return connection.attributes.storage->readAt(connection.state.buffer,
                                                 static_cast<std::size_t>(connection.attributes.bufferSize), offset);
}

// Whether the file holds only Ctrl-Z and NUL bytes from offset on. If it does not,
// remembers how far it is known to hold ordinary bytes, so that the same run is never
// searched twice. Leaves the buffer clobbered.
bool onlyPaddingFrom(Connection& connection, std::int64_t offset) {
    for (;;) {
        const std::size_t count = readBlockAt(connection, offset);
        if (count == 0) return true;
        for (std::size_t i = 0; i < count; ++i) {
            if (!isEndPadding(connection.state.buffer[i])) {
                connection.state.ordinaryBytesBefore = offset + static_cast<std::int64_t>(i) + 1;
                return false;
            }
        }
        offset += static_cast<std::int64_t>(count);
    }
}

// The message of each reason a field's text is not a number, by NumberError.
constexpr int kNumberErrorMessages[] = {
    0,                     // None
    msg::IntegerOverflow,  // IntegerOverflow
    msg::InvalidInteger,   // InvalidInteger
    msg::MultipleRadix,    // MultipleRadix
    msg::IllegalRadix,     // IllegalRadix
    msg::RealIndefinite,   // RealIndefinite
    msg::InvalidReal,      // InvalidReal
    msg::RealOverflow,     // RealOverflow
};
static_assert(std::size(kNumberErrorMessages) == static_cast<std::size_t>(NumberError::RealOverflow) + 1);

void stopOnNumberError(NumberError error) {
    if (error != NumberError::None) [[unlikely]]
        numberErrorStop(error);
}

}  // namespace

void numberErrorStop(NumberError error) {
    ioErrorStop(kNumberErrorMessages[static_cast<std::size_t>(error)]);
}

void fillBuffer(Connection& connection) {
    std::size_t count = readBlockAt(connection, connection.state.filePosition);
    const std::int64_t blockEnd = connection.state.filePosition + static_cast<std::int64_t>(count);
    if (count > 0 && blockEnd > connection.state.ordinaryBytesBefore &&
        isEndPadding(connection.state.buffer[count - 1])) {
        std::size_t ordinary = count;
        while (ordinary > 0 && isEndPadding(connection.state.buffer[ordinary - 1])) --ordinary;
        if (ordinary > 0) {
            // The run is examined again with the next load, which tells whether it
            // reaches the end of the file.
            count = ordinary;
        } else if (onlyPaddingFrom(connection, blockEnd)) {
            count = 0;
        } else {
            count = readBlockAt(connection, connection.state.filePosition);
        }
    }
    if (count == 0) {
        if (connection.state.lastDelivered >= 0 && connection.state.lastDelivered != kLineFeed &&
            !connection.state.lineEndSupplied) {
            connection.state.lineEndSupplied = true;
            connection.state.buffer[0] = kLineFeed;
            count = 1;
        } else {
            connection.state.atEndOfFile = true;
            ioErrorStop(msg::EndOfFile);
        }
    } else {
        connection.state.filePosition += static_cast<std::int64_t>(count);
    }
    connection.state.lastDelivered = connection.state.buffer[count - 1];
    connection.state.bufferIndex = 0;
    connection.state.lastIndex = static_cast<std::int32_t>(count) - 1;
}

unsigned char ReadSide::peek() {
    if (connection_.state.bufferIndex > connection_.state.lastIndex) fillBuffer(connection_);
    return connection_.state.buffer[connection_.state.bufferIndex];
}

// Literals never reach the read side: format control stops the run first.
void ReadSide::putLiteral(std::string_view) {
    ioErrorStop(msg::LiteralOnInput);
}

void ReadSide::skipColumns(std::int32_t count) {
    for (; count > 0 && !endsRecordText(peek()); --count) ++connection_.state.bufferIndex;
}

void ReadSide::endRecord() {
    while (peek() != kLineFeed) ++connection_.state.bufferIndex;
    ++connection_.state.bufferIndex;
    if (connection_.attributes.readObserver != nullptr) [[unlikely]]
        connection_.attributes.readObserver->recordEnds(readPosition(connection_));
}

namespace {

// The rules of the two kinds of field, over the field's bytes: peek() gives the next
// byte and take() moves past it (see ReadSide::overFieldBytes).

// A character field into its variable; returns how many characters were stored.
template <typename Peek, typename Take>
std::int32_t storeCharacters(char* variable, std::int32_t length, std::int32_t width, Peek peek, Take take) {
    // A field wider than the variable keeps its last characters.
    for (std::int32_t skip = width - length; skip > 0; --skip) {
        if (endsRecordText(peek())) return 0;
        take();
    }
    const std::int32_t wanted = width < length ? width : length;
    std::int32_t stored = 0;
    while (stored < wanted) {
        const unsigned char byte = peek();
        if (endsRecordText(byte)) break;
        variable[stored++] = static_cast<char>(byte);
        take();
    }
    return stored;
}

// The characters of a numeric field that carry its value, into text; returns how many.
// Blanks are dropped wherever they stand, or in the zero blank mode count as zeros.
template <bool BlanksAreZeros, typename Peek, typename Take>
std::int32_t collectNumberText(char* text, std::int32_t width, Peek peek, Take take) {
    std::int32_t kept = 0;
    for (std::int32_t taken = 0; taken < width; ++taken) {
        unsigned char byte = peek();
        if (endsRecordText(byte)) break;
        take();
        if (byte == ',') break;
        if (BlanksAreZeros && byte == ' ') {
            byte = '0';
        } else if (byte == ' ' || byte == '\t') {
            continue;
        }
        if (byte == '0' && kept == 0) continue;
        text[kept++] = static_cast<char>(byte);
    }
    return kept;
}

}  // namespace

template <typename Transfer>
std::int32_t ReadSide::overFieldBytes(std::int32_t width, Transfer transfer) {
    if (connection_.state.lastIndex + 1 - connection_.state.bufferIndex >= width) [[likely]] {
        // The whole field is in the buffer: no load can be needed on the way.
        const unsigned char* const start = connection_.state.buffer + connection_.state.bufferIndex;
        const unsigned char* next = start;
        const std::int32_t result = transfer([&] { return *next; }, [&] { ++next; });
        connection_.state.bufferIndex += static_cast<std::int32_t>(next - start);
        return result;
    }
    return transfer([&] { return peek(); }, [&] { ++connection_.state.bufferIndex; });
}

void ReadSide::readCharacters(char* variable, std::int32_t length, std::int32_t width) {
    if (width == 0) width = length;
    const std::int32_t stored = overFieldBytes(width, [&](auto peekByte, auto takeByte) {
        return storeCharacters(variable, length, width, peekByte, takeByte);
    });
    std::memset(variable + stored, ' ', static_cast<std::size_t>(length - stored));
}

std::string_view ReadSide::collectNumber(std::int32_t width) {
    const std::int32_t kept = overFieldBytes(width, [&](auto peekByte, auto takeByte) {
        if (blanksAreZeros_) [[unlikely]]
            return collectNumberText<true>(numberText_, width, peekByte, takeByte);
        return collectNumberText<false>(numberText_, width, peekByte, takeByte);
    });
    return {numberText_, static_cast<std::size_t>(kept)};
}

// The observer, where there is one, is told of the field between the taking of its
// bytes and their conversion; without one this is the plain transfer.
template <bool Observed>
void ReadSide::transferFieldTold(const IoItem& item, const EditItem& field) {
    std::int64_t first = 0;
    if constexpr (Observed) first = readPosition(connection_);
    const auto tell = [&] {
        if constexpr (Observed)
            connection_.attributes.readObserver->fieldTaken(item, field, first, readPosition(connection_));
    };
    switch (field.kind) {
        case EditKind::CharField:
            readCharacters(static_cast<char*>(item.variable), item.length, field.width);
            tell();
            return;
        case EditKind::IntField: {
            const std::string_view text = collectNumber(field.width);
            tell();
            const IntegerResult result = parseInteger(text);
            stopOnNumberError(result.error);
            *static_cast<std::int32_t*>(item.variable) = result.value;
            return;
        }
        case EditKind::RealField: {
            const std::string_view text = collectNumber(field.width);
            tell();
            const RealResult result = parseReal(text, field.decimals);
            stopOnNumberError(result.error);
            *static_cast<double*>(item.variable) = result.value;
            return;
        }
        default:
            return;
    }
}

void ReadSide::transferField(const IoItem& item, const EditItem& field) {
    if (connection_.attributes.readObserver != nullptr) [[unlikely]] {
        transferFieldTold<true>(item, field);
    } else {
        transferFieldTold<false>(item, field);
    }
}

}  // namespace aki
