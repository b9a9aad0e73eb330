// The formats of the report's write statements and of the closing line, and where
// the fields of the report's records stand, derived from those formats when the
// program is built: whatever reads a report follows a change of a format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recio/format.h"
#include "recio/units.h"
#include "recio/walk.h"

namespace aki {

inline constexpr int ReportUnit = 6;
inline constexpr int ConsoleUnit = DefaultUnit;  // the default unit *
inline constexpr const char* ReportFileName = "AKI.OUT";

inline constexpr auto& kTitleBlock =
    compiledFormat<"('1',///,24X,48('@'),/,25X,'AVERAGE BED-SLOPE AND BED-ELEVATION CALCULATION')">;
inline constexpr auto& kMethodBlock = compiledFormat<"(25X,'            BY AKI-KOISHI EQUATION',/,24X,48('@'))">;
inline constexpr auto& kStreamNameBlock = compiledFormat<"(//,25X,'STREAM NAME ;',A80,//)">;
inline constexpr auto& kParameterLine = compiledFormat<"(15X,'B  = ',F10.3,6X,'Io = ',F10.5,6X,'Ho = ',F10.5)">;
inline constexpr auto& kColumnHeader = compiledFormat<
    "(/,4X,94('='),/,5X,'ST.NO.',4X,'DIS(KM)',6X,'I1',8X,'I2',9X,'I ',8X,'AVE',6X,'DX(M)',5X,'CEL(M)',4X,"
    "'BEL(EL.M)',/,4X,94('-'),/)">;
inline constexpr auto& kStationRow = compiledFormat<"((5X,A10,F6.3,4F11.7,F9.1,F10.3,F12.3),/)">;
inline constexpr auto& kClosingRule = compiledFormat<"(4X,94('='))">;
inline constexpr auto& kClosingLine = compiledFormat<"(10X,'==== TERMINATE CALCULATION RUNNING PROCESS ====')">;

// The columns of one field of a record, from 1.
struct FieldPlace {
    int firstColumn;
    int width;
    int decimals;
};

// A literal of a record: its first column, from 1, and its text.
struct LiteralPlace {
    int firstColumn;
    std::string_view text;
};

// The fields of the first record a statement writes with anything in it (empty records
// before it are passed over), and that record's length.
template <std::size_t FieldCount>
struct RecordLayout {
    std::array<FieldPlace, FieldCount> fields{};
    int length = 0;
};

namespace report_layout_detail {

// A side that follows the columns of the first record a walk makes with a field or a
// literal in it, and notes its fields and literals (only counts those where the
// place for them is null).
struct ColumnSide {
    FieldPlace* fields = nullptr;
    LiteralPlace* literals = nullptr;
    std::size_t fieldCount = 0;
    std::size_t literalCount = 0;
    int column = 0;
    int pendingBlanks = 0;
    int length = -1;  // set at the end of that record

    constexpr bool inFirstRecord() const { return length < 0; }
    constexpr void putLiteral(std::string_view text) {
        column += pendingBlanks;
        pendingBlanks = 0;
        if (inFirstRecord()) {
            if (literals != nullptr) literals[literalCount] = {column + 1, text};
            ++literalCount;
        }
        column += static_cast<int>(text.size());
    }
    constexpr void skipColumns(std::int32_t count) { pendingBlanks += count; }
    constexpr void transferField(const TypedItem&, const EditItem& field) {
        column += pendingBlanks;
        pendingBlanks = 0;
        if (inFirstRecord()) {
            if (fields != nullptr) fields[fieldCount] = {column + 1, field.width, field.decimals};
            ++fieldCount;
        }
        column += field.width;
    }
    constexpr void endRecord() {
        if (inFirstRecord() && (fieldCount != 0 || literalCount != 0)) length = column;
        column = 0;
        pendingBlanks = 0;
    }
};

template <const auto& Format, IoType... Types>
constexpr ColumnSide walkColumns(FieldPlace* fields, LiteralPlace* literals) {
    ColumnSide side;
    side.fields = fields;
    side.literals = literals;
    const std::array<TypedItem, sizeof...(Types)> list{TypedItem{Types}...};
    format_detail::transferAll(StatementKind::Write, RecordFormat(Format), list, side);
    if (side.fieldCount != sizeof...(Types)) throw "every field of the list must stand in the laid-out record";
    return side;
}

template <const auto& Format, IoType... Types>
constexpr auto columnsOf() {
    RecordLayout<sizeof...(Types)> result;
    result.length = walkColumns<Format, Types...>(result.fields.data(), nullptr).length;
    return result;
}

template <const auto& Format, IoType... Types>
constexpr auto literalsOf() {
    std::array<LiteralPlace, walkColumns<Format, Types...>(nullptr, nullptr).literalCount> result{};
    walkColumns<Format, Types...>(nullptr, result.data());
    return result;
}

}  // namespace report_layout_detail

// The stream name's record: its label, then the name.
inline constexpr auto kStreamNameLayout = report_layout_detail::columnsOf<kStreamNameBlock, IoType::Character>();
inline constexpr auto kStreamNameLabels = report_layout_detail::literalsOf<kStreamNameBlock, IoType::Character>();

// The parameter line: B, Io, Ho, each after its label.
inline constexpr auto kParameterLineLayout =
    report_layout_detail::columnsOf<kParameterLine, IoType::Real64, IoType::Real64, IoType::Real64>();
inline constexpr auto kParameterLabels =
    report_layout_detail::literalsOf<kParameterLine, IoType::Real64, IoType::Real64, IoType::Real64>();

// A station row: the name, then DIS(KM), I1, I2, I, AVE, DX(M), CEL(M), BEL(EL.M).
inline constexpr auto kStationRowLayout =
    report_layout_detail::columnsOf<kStationRow, IoType::Character, IoType::Real64, IoType::Real64, IoType::Real64,
                                    IoType::Real64, IoType::Real64, IoType::Real64, IoType::Real64, IoType::Real64>();

}  // namespace aki
