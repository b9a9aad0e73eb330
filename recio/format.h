// Record formats and format control: the walk that pairs each item of a statement's
// list with a data edit item and carries out the control items between them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "recio/messages.h"

namespace aki {

enum class EditKind : std::uint8_t {
    Literal,     // 'text'
    Skip,        // nX
    NewRecord,   // /
    GroupOpen,   // n(
    GroupClose,  // )
    CharField,   // Aw
    IntField,    // Iw
    RealField,   // Fw.d
    End,         // the format's closing parenthesis
};

inline constexpr std::int32_t NoReversion = -1;

struct EditItem {
    EditKind kind = EditKind::End;
    std::int32_t count = 1;     // list items served, or passes over a group
    std::int32_t width = 0;     // field width w, or the n of nX
    std::int32_t decimals = 0;  // the d of Fw.d
    std::string_view text;      // a literal's characters
    std::int32_t reversionIndex = NoReversion;  // End only

    constexpr bool isData() const {
        return kind == EditKind::CharField || kind == EditKind::IntField || kind == EditKind::RealField;
    }
};

using RecordFormat = std::span<const EditItem>;

// How deeply groups may nest; a deeper format is refused when it is compiled.
inline constexpr int MaxGroupDepth = 4;
// The widest numeric input field the read side collects.
inline constexpr int MaxNumericWidth = 64;

// ---------------------------------------------------------------------------------
// Formats are written in their usual shorthand, such as "(A10,F10.6)", and compiled
// into a constant table of edit items while the program is built. A malformed format
// does not compile.

template <std::size_t N>
struct FormatText {
    char chars[N]{};
    constexpr FormatText(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
    }
    constexpr std::size_t size() const { return N - 1; }
};

namespace format_detail {

// Runs over the shorthand, either counting items (items == nullptr) or storing them.
struct Parser {
    const char* text;
    std::size_t size;
    std::size_t at = 0;
    EditItem* items = nullptr;
    std::int32_t produced = 0;
    // Where format control resumes when a list outlasts the format: the last group
    // that is not inside another group, else the first item; none without data items.
    std::int32_t lastOuterGroup = 0;
    bool anyData = false;
    bool dataAfterLastOuterGroup = false;

    constexpr char peek() const { return at < size ? text[at] : '\0'; }
    constexpr bool isDigit(char c) const { return c >= '0' && c <= '9'; }
    constexpr std::int32_t number() {
        std::int32_t value = 0;
        if (!isDigit(peek())) throw "a number is expected";
        while (isDigit(peek())) {
            value = value * 10 + (text[at++] - '0');
            if (value > 32767) throw "a count or width is too large";
        }
        return value;
    }
    static constexpr EditItem itemOf(EditKind kind) {
        EditItem item;
        item.kind = kind;
        return item;
    }
    constexpr void emit(EditItem item) {
        if (items != nullptr) items[produced] = item;
        ++produced;
    }

    // The items between an opening parenthesis (already taken) and its closing one.
    constexpr void list(int depth) {
        for (;;) {
            char c = peek();
            if (c == ',') {
                ++at;
                continue;
            }
            if (c == ')') {
                ++at;
                return;
            }
            if (c == '\0') throw "a parenthesis is not closed";
            if (c == '/') {
                ++at;
                emit(itemOf(EditKind::NewRecord));
                continue;
            }
            if (c == '\'') {
                std::size_t start = ++at;
                while (peek() != '\'') {
                    if (peek() == '\0') throw "a literal is not closed";
                    ++at;
                }
                EditItem literal = itemOf(EditKind::Literal);
                literal.text = std::string_view(text + start, at - start);
                ++at;
                emit(literal);
                continue;
            }
            std::int32_t count = 1;
            bool counted = false;
            if (isDigit(c)) {
                count = number();
                counted = true;
                if (count < 1) throw "a count must be at least 1";
                c = peek();
            }
            ++at;
            switch (c) {
            case 'X': {
                EditItem skip = itemOf(EditKind::Skip);
                skip.width = count;
                emit(skip);
                break;
            }
            case '(': {
                if (depth + 1 > MaxGroupDepth) throw "groups nest too deeply";
                EditItem open = itemOf(EditKind::GroupOpen);
                open.count = count;
                if (depth == 0) {
                    lastOuterGroup = produced;
                    dataAfterLastOuterGroup = false;
                }
                emit(open);
                list(depth + 1);
                emit(itemOf(EditKind::GroupClose));
                break;
            }
            case 'A':
            case 'I':
            case 'F': {
                EditItem field = itemOf(c == 'A' ? EditKind::CharField : c == 'I' ? EditKind::IntField : EditKind::RealField);
                field.count = count;
                if (isDigit(peek())) field.width = number();
                if (c != 'A' && field.width < 1) throw "a numeric field needs a width";
                if (c != 'A' && field.width > MaxNumericWidth) throw "a numeric field is too wide";
                if (c == 'F') {
                    if (peek() != '.') throw "an F field needs its decimals";
                    ++at;
                    field.decimals = number();
                }
                anyData = dataAfterLastOuterGroup = true;
                emit(field);
                break;
            }
            default:
                throw counted ? "a count must precede X, a group or a field" : "an unknown edit item";
            }
        }
    }

    constexpr std::int32_t reversionIndex() const {
        if (!anyData) return NoReversion;
        if (!dataAfterLastOuterGroup) throw "reversion would resume where no data item follows";
        return lastOuterGroup;
    }

    // The whole format; returns its number of items, the End item included.
    constexpr std::int32_t format() {
        if (peek() != '(') throw "a format starts with a parenthesis";
        ++at;
        list(0);
        if (at != size) throw "text follows the format";
        const std::int32_t count = produced + 1;
        EditItem end = itemOf(EditKind::End);
        end.reversionIndex = reversionIndex();
        emit(end);
        return count;
    }
};

template <std::size_t N>
constexpr std::int32_t itemCount(const FormatText<N>& format) {
    Parser parser{format.chars, format.size()};
    return parser.format();
}

template <FormatText Text>
constexpr auto compile() {
    constexpr std::int32_t count = itemCount(Text);
    std::array<EditItem, count> items{};
    Parser parser{Text.chars, Text.size()};
    parser.items = items.data();
    parser.format();
    return items;
}

}  // namespace format_detail

// The edit items of a format written in shorthand, built at compile time.
template <FormatText Text>
inline constexpr auto compiledFormat = format_detail::compile<Text>();

// ---------------------------------------------------------------------------------
// Item lists.

enum class IoType : std::uint8_t { Character, Integer32, Real64 };

// One variable of a statement's list; the list refers to the caller's variables and
// owns none of them.
struct IoItem {
    IoType type;
    void* variable;
    std::int32_t length;  // characters of a Character variable; bytes otherwise

    static IoItem character(char* text, std::int32_t length) { return {IoType::Character, text, length}; }
    static IoItem integer(std::int32_t& value) { return {IoType::Integer32, &value, sizeof value}; }
    static IoItem real(double& value) { return {IoType::Real64, &value, sizeof value}; }
    // Write statements take values only; the variable is never stored into.
    static IoItem real(const double& value) { return real(const_cast<double&>(value)); }
};

using IoList = std::span<const IoItem>;

// The four record operations that format control drives; the read and the write
// directions each implement them.
class RecordSide {
public:
    virtual void putLiteral(std::string_view text) = 0;
    virtual void skipColumns(std::int32_t count) = 0;
    virtual void transferField(const IoItem& item, const EditItem& field) = 0;
    virtual void endRecord() = 0;

protected:
    ~RecordSide() = default;
};

struct GroupPass {
    std::int32_t resumeIndex;
    std::int32_t passesLeft;
};

// Format-control state of one executing statement.
struct FormatCursor {
    std::int32_t position = 0;
    const EditItem* lastData = nullptr;
    std::int32_t usesLeft = 0;
    std::array<GroupPass, MaxGroupDepth> groupStack{};
    std::int32_t groupDepth = 0;
    StatementKind direction = StatementKind::Write;
};

namespace format_detail {

enum class WalkMode : std::uint8_t { FindData, Finish };

// The one walk behind nextDataItem and finishFormat. Returns the data item found, or
// nullptr where the finishing walk stops. A template over the side, so that a statement
// of a known direction calls its side's operations directly, without a virtual call.
template <WalkMode mode, typename Side>
constexpr const EditItem* walk(FormatCursor& cursor, RecordFormat format, Side& side) {
    if (cursor.usesLeft > 0) {
        --cursor.usesLeft;
        return mode == WalkMode::FindData ? cursor.lastData : nullptr;
    }
    for (;;) {
        const EditItem& item = format[static_cast<std::size_t>(cursor.position++)];
        switch (item.kind) {
        case EditKind::Literal:
            if (cursor.direction == StatementKind::Read) ioErrorStop(msg::LiteralOnInput);
            side.putLiteral(item.text);
            break;
        case EditKind::Skip:
            side.skipColumns(item.width);
            break;
        case EditKind::NewRecord:
            side.endRecord();
            break;
        case EditKind::GroupOpen:
            // The compiled format never nests deeper than the stack holds.
            cursor.groupStack[static_cast<std::size_t>(cursor.groupDepth++)] = {cursor.position, item.count};
            break;
        case EditKind::GroupClose: {
            GroupPass& group = cursor.groupStack[static_cast<std::size_t>(cursor.groupDepth - 1)];
            if (--group.passesLeft > 0) {
                cursor.position = group.resumeIndex;
            } else {
                --cursor.groupDepth;
            }
            break;
        }
        case EditKind::CharField:
        case EditKind::IntField:
        case EditKind::RealField:
            if constexpr (mode == WalkMode::Finish) {
                --cursor.position;  // the item is not carried out
                return nullptr;
            }
            cursor.usesLeft = item.count - 1;
            cursor.lastData = &item;
            return &item;
        case EditKind::End:
            if constexpr (mode == WalkMode::Finish) {
                --cursor.position;
                return nullptr;
            }
            if (item.reversionIndex == NoReversion) {
                --cursor.position;
                return &item;
            }
            cursor.position = item.reversionIndex;
            side.endRecord();
            break;
        }
    }
}

// The pairing of a list item of the given type with the data item chosen for it.
[[gnu::always_inline]] constexpr void checkType(IoType type, const EditItem& field) {
    if (field.kind == EditKind::CharField) return;
    switch (type) {
    case IoType::Character:
        ioErrorStop(msg::CharacterNeedsA);
    case IoType::Integer32:
        if (field.kind != EditKind::IntField) ioErrorStop(msg::IntegerNeedsI);
        return;
    case IoType::Real64:
        if (field.kind != EditKind::RealField) ioErrorStop(msg::RealNeedsEFDG);
        return;
    }
}

// The body of a statement: the walk over the whole list, the type checks, the
// finishing walk and the closing end of record. The list's items need only a type; a
// side given a list of types alone, at compile time, plans the statement.
template <typename Side, typename List>
constexpr void transferAll(StatementKind direction, RecordFormat format, const List& list, Side& side) {
    FormatCursor cursor;
    cursor.direction = direction;
    for (const auto& listItem : list) {
        const EditItem& field = *walk<WalkMode::FindData>(cursor, format, side);
        checkType(listItem.type, field);
        side.transferField(listItem, field);
    }
    walk<WalkMode::Finish>(cursor, format, side);
    side.endRecord();
}

}  // namespace format_detail

// The data item for the next list item, carrying out every control item on the way;
// for a format without data items, its End item.
const EditItem& nextDataItem(FormatCursor& cursor, RecordFormat format, RecordSide& side);
// After the last list item: carries out the control items up to the next data item
// or the end of the format.
void finishFormat(FormatCursor& cursor, RecordFormat format, RecordSide& side);

// The body of a statement on a side that has begun: the walk over the whole list,
// the type checks, the finishing walk and the closing end of record.
void transferList(StatementKind direction, RecordFormat format, IoList list, RecordSide& side);

struct Connection;
// The connection of a formatted statement's unit, made current; ends the run when the
// unit is connected for another kind of record.
Connection& beginFormattedStatement(int unit, StatementKind kind);

void executeWrite(int unit, RecordFormat format, IoList list);
void executeRead(int unit, RecordFormat format, IoList list);
inline void executeWrite(int unit, RecordFormat format, std::initializer_list<IoItem> list = {}) {
    executeWrite(unit, format, IoList(list.begin(), list.size()));
}
inline void executeRead(int unit, RecordFormat format, std::initializer_list<IoItem> list) {
    executeRead(unit, format, IoList(list.begin(), list.size()));
}

}  // namespace aki
