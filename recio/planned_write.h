// Write statements whose format and item types are fixed when the program is built.
//
// The walk over such a statement's format is carried out at compile time into a plan
// for a file record: runs of literal bytes (text, the blanks of skips that something
// follows, line ends) and fields with the blanks owed before them. A statement to a
// file is then written from its plan, straight into the block buffer when every byte
// fits in the room left there, else into an area of its own and from there through
// the blocks, as the walk would put it. No walk, no dispatch per item, and each real
// field is converted with its width and decimals as constants. Console statements
// take the walk.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "decimal/write_number.h"
#include "recio/statements.h"
#include "recio/units.h"
#include "recio/walk.h"
#include "recio/write_side.h"

namespace aki {

enum class PlanStepKind : std::uint8_t { Bytes, Field };

struct PlanStep {
    PlanStepKind kind = PlanStepKind::Bytes;
    std::int32_t offset = 0;         // Bytes: where they start in the plan's text
    std::int32_t length = 0;         // Bytes: how many
    std::int32_t blanks = 0;         // Field: blanks owed before it
    std::int32_t width = 0;          // Field: w
    std::int32_t decimals = 0;       // Field: d
    EditKind field = EditKind::End;  // Field: its edit kind
    std::int32_t listIndex = 0;      // Field: the list item it transfers
    std::int32_t place = 0;          // where its bytes start among the statement's
};

template <std::size_t StepCount, std::size_t TextSize>
struct WritePlan {
    RecordFormat format;
    std::array<PlanStep, StepCount> steps{};
    std::array<char, TextSize> text{};
    // The bytes the statement writes: its literal bytes, and each field's width with
    // the blanks before it. Every field takes its width whatever its value, so each
    // step's place is known as well.
    std::int32_t bytesWritten = 0;
};

namespace plan_detail {

// A side that records what the walk does to a file record; while steps and text are
// null it only counts.
struct PlanningSide {
    PlanStep* steps = nullptr;
    char* text = nullptr;
    std::int32_t stepCount = 0;
    std::int32_t textSize = 0;
    std::int32_t nextItem = 0;
    std::int32_t pendingBlanks = 0;
    std::int32_t bytesWritten = 0;  // by the steps planned so far
    bool inBytes = false;           // the last step is a run of bytes that may grow

    constexpr void addStep(const PlanStep& step) {
        if (steps != nullptr) steps[stepCount] = step;
        ++stepCount;
    }
    constexpr void addBytes(std::string_view bytes) {
        if (!inBytes) {
            PlanStep run;
            run.offset = textSize;
            run.place = bytesWritten;
            addStep(run);
            inBytes = true;
        }
        for (char c : bytes) {
            if (text != nullptr) text[textSize] = c;
            ++textSize;
        }
        if (steps != nullptr) steps[stepCount - 1].length += static_cast<std::int32_t>(bytes.size());
        bytesWritten += static_cast<std::int32_t>(bytes.size());
    }
    constexpr void putOwedBlanks() {
        for (; pendingBlanks > 0; --pendingBlanks) addBytes(" ");
    }

    constexpr void putLiteral(std::string_view literal) {
        putOwedBlanks();
        addBytes(literal);
    }
    constexpr void skipColumns(std::int32_t columns) { pendingBlanks += columns; }
    constexpr void transferField(const TypedItem&, const EditItem& field) {
        // The width of Aw without w is the variable's length, known only when it runs.
        if (field.width == 0) throw "a planned statement needs the width of every field";
        PlanStep step;
        step.kind = PlanStepKind::Field;
        step.blanks = pendingBlanks;
        step.width = field.width;
        step.decimals = field.decimals;
        step.field = field.kind;
        step.listIndex = nextItem++;
        step.place = bytesWritten;
        addStep(step);
        bytesWritten += pendingBlanks + field.width;
        pendingBlanks = 0;
        inBytes = false;
    }
    // Blanks owed at the end of a record are dropped.
    constexpr void endRecord() {
        pendingBlanks = 0;
        addBytes("\r\n");
    }
};

static_assert(RecordSide<PlanningSide, TypedItem>);

template <const auto& Format, IoType... Types>
constexpr PlanningSide planned(PlanStep* steps, char* text) {
    const std::array<TypedItem, sizeof...(Types)> list{TypedItem{Types}...};
    PlanningSide side;
    side.steps = steps;
    side.text = text;
    format_detail::transferAll(StatementKind::Write, RecordFormat(Format), list, side);
    return side;
}

template <const auto& Format, IoType... Types>
constexpr auto plan() {
    constexpr PlanningSide counted = planned<Format, Types...>(nullptr, nullptr);
    WritePlan<counted.stepCount, counted.textSize> result;
    result.format = RecordFormat(Format);
    result.bytesWritten = planned<Format, Types...>(result.steps.data(), result.text.data()).bytesWritten;
    return result;
}

// The value of a field's list item, read before anything is stored into the record, so
// that the stores, which may alias any variable, leave the compiler nothing to read again.
template <const auto& Plan, std::size_t I>
[[gnu::always_inline]] inline auto fieldValue(const IoItem* list) {
    constexpr const PlanStep& Step = Plan.steps[I];
    const IoItem& item = list[Step.listIndex];
    if constexpr (Step.field == EditKind::RealField) {
        return *static_cast<const double*>(item.variable);
    } else if constexpr (Step.field == EditKind::CharField) {
        return item;
    } else {
        return *static_cast<const std::int32_t*>(item.variable);
    }
}

// The statement's Plan.bytesWritten bytes, written from out on, with room for the whole
// words stored past them. Each step goes to its own place, so the fields' conversions
// do not wait on one another.
template <const auto& Plan>
[[gnu::always_inline]] inline void writeFromPlan(char* out, const IoItem* list) {
    auto step = [&]<std::size_t I>(const auto& value) __attribute__((always_inline)) {
        constexpr const PlanStep& s = Plan.steps[I];
        char* at = out + s.place;
        if constexpr (s.kind == PlanStepKind::Bytes) {
            std::memcpy(at, Plan.text.data() + s.offset, static_cast<std::size_t>(s.length));
        } else if constexpr (s.field == EditKind::CharField) {
            // The leftmost w characters, as a text at least as long as the field gives them.
            if (value.length >= s.width) [[likely]] {
                if constexpr (s.blanks > 0) blanksWithin16(at, s.blanks);
                block_bytes::copy(reinterpret_cast<unsigned char*>(at + s.blanks),
                                  static_cast<const char*>(value.variable), s.width);
                return;
            }
            const std::int32_t shown = value.length;
            const std::int32_t blanks = s.blanks + s.width - shown;
            if (blanks > 0) blanksWithin16(at, blanks);
            block_bytes::copy(reinterpret_cast<unsigned char*>(at + blanks), static_cast<const char*>(value.variable),
                              shown);
        } else if constexpr (s.field == EditKind::RealField) {
            writeFixedRealField<s.width, s.decimals>(value, s.blanks, at);
        } else {
            writeIntegerField(value, s.width, s.blanks, at);
        }
    };
    [&]<std::size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
        // A literal run takes no value: a zero stands in for it.
        const auto values = std::make_tuple([&] {
            if constexpr (Plan.steps[I].kind == PlanStepKind::Field) {
                return fieldValue<Plan, I>(list);
            } else {
                return 0;
            }
        }()...);
        (step.template operator()<I>(std::get<I>(values)), ...);
    }
    (std::make_index_sequence<Plan.steps.size()>());
}

// Where a statement near the end of the buffer is made before it is put through it.
template <const auto& Plan>
char planArea[Plan.bytesWritten + BytesStoredPastField];

}  // namespace plan_detail

// The plan of a write statement of the format with a list of the given item types;
// a list that does not fit the format does not compile.
template <const auto& Format, IoType... Types>
inline constexpr auto writePlan = plan_detail::plan<Format, Types...>();

namespace plan_detail {

template <const auto& Plan, std::size_t ListSize>
void executePlan(int unit, const std::array<IoItem, ListSize>& list) {
    Connection& connection = beginFormattedStatement(unit, StatementKind::Write);
    if (connection.attributes.recordKind != RecordKind::FormattedSequential) [[unlikely]] {
        WriteSide side(connection);
        format_detail::transferAll(StatementKind::Write, Plan.format, list, side);
        return;
    }
    // The first write to a file cuts it, as the write side's begin step does.
    if (!connection.state.writing) [[unlikely]]
        startWriting(connection);
    // Straight into the buffer when it has room for every byte and for the whole words the
    // conversions store past them; else into the statement's own area first. One copy of
    // the statement's code serves both.
    const std::int32_t index = connection.state.bufferIndex;
    const bool room = connection.attributes.bufferSize - index >= Plan.bytesWritten + BytesStoredPastField;
    char* out = room ? reinterpret_cast<char*>(connection.state.buffer + index) : planArea<Plan>;
    writeFromPlan<Plan>(out, list.data());
    if (room) [[likely]] {
        connection.state.bufferIndex = index + Plan.bytesWritten;
        connection.state.dirty = true;
        return;
    }
    WriteSide side(connection);
    side.putRecordBytes(out, Plan.bytesWritten);
}

}  // namespace plan_detail

// A write statement of the format whose list is the values given, each a double, a
// 32-bit integer or a text (the characters of a variable), planned for their types.
template <const auto& Format, typename... Values>
void executePlannedWrite(int unit, const Values&... values) {
    const std::array<IoItem, sizeof...(Values)> list{itemOf(values)...};
    plan_detail::executePlan<writePlan<Format, ioTypeOf<Values>()...>>(unit, list);
}

}  // namespace aki
