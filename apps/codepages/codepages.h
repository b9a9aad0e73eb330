// The code pages the names in old decks were typed in. A deck holds bytes (the
// program reads them with no translation), and a station or stream name was typed in
// the code page of the machine of its day: 437 or 850 in Western offices, 932
// (Shift_JIS) in Japanese ones. The tools use these functions to show such names as
// Unicode, to write Unicode names back as a deck's bytes, and to warn when a
// two-byte character straddles a fixed-width field.
//
// The tables are Python's codec tables (tools/gen_codepages.py), so cp932 is
// Python's cp932: Shift_JIS with Microsoft's extensions, 0x80 -> U+0080,
// 0xA0 -> U+F8F0 and 0xFD to 0xFF -> U+F8F1 to U+F8F3.
//
// Invalid bytes: decode turns each invalid unit into one U+FFFD and goes on with the
// byte after it. A unit is
//   - in a single-byte page: one byte that the page leaves undefined
//     (cp1252 "A\x81B" -> "A\uFFFDB");
//   - in a double-byte page: one byte that is no character alone and does not begin
//     a defined two-byte code with the byte after it. A lead byte whose next byte
//     does not complete a code gives one U+FFFD, and that next byte is decoded on its
//     own: cp932 "\x82 " -> "\uFFFD ", "\x85\x40" -> "\uFFFD@", a lead byte at the
//     end -> "\uFFFD";
//   - in UTF-8: a maximal subpart of an ill-formed sequence (the Unicode Standard's
//     recommended practice): "\xE3\x81" -> one U+FFFD, "\xED\xA0\x80" (a surrogate)
//     -> three, "\xC0\xAF" -> two.
// So a name decodes to as many characters as the deck's reader sees, and the bytes of
// every valid character survive an invalid neighbour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace aki::codepages {

enum class CodePage : std::uint8_t {
    utf8,
    latin1,
    cp437,
    cp850,
    cp852,
    cp866,
    cp1250,
    cp1251,
    cp1252,
    cp932,
    cp936,
    cp949,
    cp950,
};

// The page of a name, case-insensitive: utf-8, latin-1 (also latin1, iso-8859-1),
// cp437, cp850, cp852, cp866, cp1250, cp1251, cp1252, cp932 (also shift_jis, sjis),
// cp936, cp949, cp950. nullopt for any other name.
std::optional<CodePage> codePageNamed(std::string_view name);

// The page's name as codePageNamed takes it first: "utf-8", "latin-1", "cp932", ...
std::string_view nameOf(CodePage page);

// The pages' own names, in the order of CodePage, for a message that lists them:
// "utf-8, latin-1, cp437, cp850, cp852, cp866, cp1250, cp1251, cp1252, cp932, cp936,
// cp949, cp950".
std::string knownCodePageNames();

// Whether the page has two-byte codes: cp932, cp936, cp949, cp950.
bool isDoubleByte(CodePage page);

// Whether the byte begins a two-byte code of a double-byte page (cp932: 0x81 to 0x9F
// and 0xE0 to 0xFC). False for every byte of the other pages, UTF-8 included.
bool isLeadByte(CodePage page, unsigned char byte);

// One decoding step: what the bytes at a position are.
enum class UnitKind : std::uint8_t {
    character,   // a character of the page
    invalid,     // a byte that neither is a character nor begins one
    unfinished,  // the beginning of a character that the next byte does not continue
    truncated,   // the beginning of a character cut by the end of the bytes
};
struct Unit {
    char32_t scalar;      // the character; U+FFFD unless kind is character
    std::uint8_t length;  // bytes taken, at least 1
    UnitKind kind;
};
// The unit at bytes[position]; position < bytes.size().
//   cp932 "\x82\xA0" at 0 -> {U+3042, 2, character}    "\x82" at 0 -> {U+FFFD, 1, truncated}
Unit unitAt(CodePage page, std::string_view bytes, std::size_t position);

// The bytes as UTF-8, one U+FFFD for each invalid unit (see above).
//   cp437 "\x81" -> "\xC3\xBC" (ü)    cp932 "\x83\x41" -> "\xE3\x82\xA2" (ア)
std::string decode(CodePage page, std::string_view bytes);

// The first character that encode cannot give: one the page has no code for, or the
// point where the text is not well-formed UTF-8.
struct Unencodable {
    std::size_t offset;  // of its first byte in the UTF-8 text
    char32_t character;  // U+FFFD when the text is ill-formed there
    bool illFormed;      // the UTF-8 text itself is broken at offset
};
struct Encoded {
    std::string bytes;  // the text in the page; on failure, the characters before it
    std::optional<Unencodable> failure;
};
// The UTF-8 text in the page. Every character encoded decodes back to itself: where
// a page has two codes for one character, the one Python's encoder gives; where
// Python's encoder maps a character one way only (cp932 U+00A2 to the full-width cent
// sign), it has no code here.
//   cp1252 "\xE2\x82\xAC" (€) -> "\x80"    cp437 "\xE2\x82\xAC" -> failure {0, U+20AC}
Encoded encode(CodePage page, std::string_view utf8);

// How a fixed-width field of a record meets the characters of a double-byte page or
// of UTF-8. The record is one line without its line end, read from its first byte, so
// that a trail byte is never taken for a lead byte.
enum class FieldEnd : std::uint8_t {
    whole,                // the field's last character ends with it (or the field is empty)
    splitCharacter,       // a character begins in the field and ends in the next one
    unfinishedCharacter,  // the field ends in the beginning of a character that the next
                          // byte does not continue
    cutByRecordEnd,       // the field ends in the beginning of a character, and the record
                          // ends before that character does
};
struct FieldBoundary {
    bool startsInsideCharacter;  // the field's first byte continues a character begun before it
    FieldEnd end;
    // The unit holding the field's last byte: where it begins (from 0), its bytes.
    std::size_t lastUnitStart = 0;
    std::size_t lastUnitLength = 0;
};
// The field of columns firstColumn to firstColumn + width - 1 (counted from 1, one
// byte a column), cut short where the record is. Single-byte pages: always whole.
//   cp932, columns 1 to 10: "STATION\x82\xA0X" -> whole (あ in columns 8 and 9);
//   "NAME12345\x82\xA0" -> splitCharacter (あ in columns 10 and 11);
//   "NAME12345\x82" -> cutByRecordEnd; "NAME12345\x82 1.0" -> unfinishedCharacter.
FieldBoundary fieldBoundary(CodePage page, std::string_view record, std::size_t firstColumn, std::size_t width);

}  // namespace aki::codepages
