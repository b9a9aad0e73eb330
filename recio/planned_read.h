// Read statements whose format and item types are fixed when the program is built.
//
// The walk over such a statement's format is carried out at compile time into a plan:
// the fields of its one record, each at a fixed column with its width and decimals.
// A statement whose whole record, line end included, is already in the block buffer,
// and whose field columns hold no CR, LF, comma or tab (nor any other byte below the
// CR), is read from its plan: every field taken at its column, with its width as a
// constant. Every other statement (a record that runs past the buffer or the file, a
// short record, a comma or a tab, a unit whose reads are observed or whose blanks
// count as zeros, the console) is read along the walk, decided before anything has
// been changed.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "decimal/byte_words.h"
#include "decimal/read_number.h"
#include "recio/read_side.h"
#include "recio/statements.h"
#include "recio/walk.h"

namespace aki {

struct ReadPlanField {
    EditKind kind = EditKind::End;
    std::int32_t column = 0;  // where the field starts in the record, from 0
    std::int32_t width = 0;
    std::int32_t decimals = 0;
    std::int32_t listIndex = 0;
};

template <std::size_t FieldCount>
struct ReadPlan {
    RecordFormat format;
    std::array<ReadPlanField, FieldCount> fields{};
    std::int32_t fieldColumns = 0;  // the columns the fields cover, from the first
};

namespace read_plan_detail {

// A side that records the fields the walk pairs with the list, in one record; while
// fields is null it only counts.
struct PlanningSide {
    ReadPlanField* fields = nullptr;
    std::int32_t fieldCount = 0;
    std::int32_t column = 0;
    bool ended = false;

    // The walk of a read stops at a literal before it comes here.
    constexpr void putLiteral(std::string_view) {}
    constexpr void skipColumns(std::int32_t columns) {
        if (columns > 0) throw "a planned read takes fields only";
    }
    constexpr void transferField(const TypedItem&, const EditItem& field) {
        if (field.width == 0) throw "a planned read needs the width of every field";
        if (fields != nullptr) fields[fieldCount] = {field.kind, column, field.width, field.decimals, fieldCount};
        ++fieldCount;
        column += field.width;
    }
    constexpr void endRecord() {
        if (ended) throw "a planned read reads one record";
        ended = true;
    }
};

static_assert(RecordSide<PlanningSide, TypedItem>);

template <const auto& Format, IoType... Types>
constexpr PlanningSide planned(ReadPlanField* fields) {
    const std::array<TypedItem, sizeof...(Types)> list{TypedItem{Types}...};
    PlanningSide side;
    side.fields = fields;
    format_detail::transferAll(StatementKind::Read, RecordFormat(Format), list, side);
    return side;
}

template <const auto& Format, IoType... Types>
constexpr auto plan() {
    constexpr PlanningSide counted = planned<Format, Types...>(nullptr);
    ReadPlan<counted.fieldCount> result;
    result.format = RecordFormat(Format);
    result.fieldColumns = planned<Format, Types...>(result.fields.data()).column;
    return result;
}

// Whether any of the Width bytes is a CR or an LF, which end the record text, a comma,
// which closes a numeric field, or a tab: the bytes that move the fields off their
// columns, and the tab, which the fields' rarer rules take. Every byte below the CR is
// taken for one of them, so that eight bytes go in two word tests.
template <std::int32_t Width>
[[gnu::always_inline]] inline bool holdsStopBytes(const unsigned char* bytes) {
    return holdsByteBelowOr<Width, '\r' + 1, ','>(bytes);
}

// The text of a numeric field of Width bytes without CR, LF, comma or tab, as the read
// side keeps it: blanks dropped, and zeros while nothing is kept. A field of blanks
// around one run of other bytes keeps that run, less its leading zeros, in place; any
// other is kept in text (room for the field's width).
template <std::int32_t Width>
[[gnu::always_inline]] inline std::string_view numberTextOf(const unsigned char* first, char* text) {
    const unsigned char* end = first + Width;
    bool inner = false;
    if constexpr (Width >= 8 && Width <= 16 && std::endian::native == std::endian::little) {
        const std::uint32_t nonBlank = bitsOfBytesOtherThan<Width, ' '>(first);
        if (nonBlank == 0) return {};
        end = first + (32 - std::countl_zero(nonBlank));
        first += std::countr_zero(nonBlank);
        const std::uint32_t run = nonBlank >> std::countr_zero(nonBlank);
        inner = (run & (run + 1)) != 0;
    } else {
        while (first < end && *first == ' ') ++first;
        while (end > first && end[-1] == ' ') --end;
        for (const unsigned char* at = first; at < end; ++at) inner |= *at == ' ';
    }
    if (!inner) [[likely]] {
        while (first < end && *first == '0') ++first;
        return {reinterpret_cast<const char*>(first), static_cast<std::size_t>(end - first)};
    }
    std::size_t kept = 0;
    for (; first < end; ++first) {
        const unsigned char byte = *first;
        if (byte == ' ' || (byte == '0' && kept == 0)) continue;
        text[kept++] = static_cast<char>(byte);
    }
    return {text, kept};
}

// The statement read from its plan, or false, with nothing changed, where the walk
// must read it.
template <const auto& Plan>
[[gnu::always_inline]] inline bool readFromPlan(Connection& connection, const IoItem* list) {
    constexpr std::size_t kFieldCount = Plan.fields.size();
    constexpr std::int32_t kColumns = Plan.fieldColumns;
    if (connection.attributes.recordKind != RecordKind::FormattedSequential ||
        connection.attributes.readObserver != nullptr || connection.attributes.blankZero) [[unlikely]] {
        return false;
    }
    ConnectionState& state = connection.state;
    const std::int32_t available = state.lastIndex + 1 - state.bufferIndex;
    // The fields' bytes and at least the line end after them.
    if (available <= kColumns) return false;
    const unsigned char* const record = state.buffer + state.bufferIndex;
    if (holdsStopBytes<kColumns>(record)) [[unlikely]]
        return false;
    const void* const lineEnd = std::memchr(record + kColumns, '\n', static_cast<std::size_t>(available - kColumns));
    if (lineEnd == nullptr) [[unlikely]]
        return false;

    // The values stored in list order.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        auto field = [&]<std::size_t F>() __attribute__((always_inline)) {
            constexpr const ReadPlanField& f = Plan.fields[F];
            const IoItem& item = list[f.listIndex];
            const unsigned char* const bytes = record + f.column;
            if constexpr (f.kind == EditKind::CharField) {
                char* variable = static_cast<char*>(item.variable);
                if (item.length >= f.width) [[likely]] {
                    std::memcpy(variable, bytes, f.width);
                    std::memset(variable + f.width, ' ', static_cast<std::size_t>(item.length - f.width));
                } else {
                    // A field wider than the variable keeps its last characters.
                    std::memcpy(variable, bytes + (f.width - item.length), static_cast<std::size_t>(item.length));
                }
            } else {
                char kept[f.width];
                const std::string_view text = numberTextOf<f.width>(bytes, kept);
                // A field that is no number stops the run just past its bytes, where the
                // walk would, before its variable is stored into.
                const auto store = [&](const auto& result, auto* variable) __attribute__((always_inline)) {
                    if (result.error != NumberError::None) [[unlikely]] {
                        state.bufferIndex += f.column + f.width;
                        numberErrorStop(result.error);
                    }
                    *variable = result.value;
                };
                if constexpr (f.kind == EditKind::IntField) {
                    store(parseInteger(text), static_cast<std::int32_t*>(item.variable));
                } else {
                    store(parseReal(text, f.decimals), static_cast<double*>(item.variable));
                }
            }
        };
        (field.template operator()<I>(), ...);
    }
    (std::make_index_sequence<kFieldCount>());
    state.bufferIndex = static_cast<std::int32_t>(static_cast<const unsigned char*>(lineEnd) - state.buffer) + 1;
    return true;
}

}  // namespace read_plan_detail

// The plan of a read statement of the format with a list of the given item types; a
// list that does not fit the format, or a format that is not fields of one record,
// does not compile.
template <const auto& Format, IoType... Types>
inline constexpr auto readPlan = read_plan_detail::plan<Format, Types...>();

namespace read_plan_detail {

template <const auto& Plan, std::size_t ListSize>
void executePlan(int unit, const std::array<IoItem, ListSize>& list) {
    Connection& connection = beginFormattedStatement(unit, StatementKind::Read);
    if (!readFromPlan<Plan>(connection, list.data())) [[unlikely]]
        readRecord(connection, Plan.format, IoList(list));
}

}  // namespace read_plan_detail

// A read statement of the format into the variables given, each a double, a 32-bit
// integer or a text (the characters of a variable), planned for their types.
template <const auto& Format, typename... Variables>
void executePlannedRead(int unit, Variables&&... variables) {
    const std::array<IoItem, sizeof...(Variables)> list{itemOf(variables)...};
    read_plan_detail::executePlan<readPlan<Format, ioTypeOf<std::remove_cvref_t<Variables>>()...>>(unit, list);
}

}  // namespace aki
