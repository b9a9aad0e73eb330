// Record formats: the edit items of a record layout, written in their usual shorthand
// and compiled into constant tables while the program is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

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
    std::int32_t count = 1;                     // list items served, or passes over a group
    std::int32_t width = 0;                     // field width w, or the n of nX
    std::int32_t decimals = 0;                  // the d of Fw.d
    std::string_view text;                      // a literal's characters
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
                    EditItem field = itemOf(c == 'A'   ? EditKind::CharField
                                            : c == 'I' ? EditKind::IntField
                                                       : EditKind::RealField);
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

}  // namespace aki
