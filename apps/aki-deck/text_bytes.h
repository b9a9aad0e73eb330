// A deck's bytes as JSON text and back, without loss. A deck holds 8-bit bytes and JSON
// holds Unicode text: UTF-8 in the deck stays the characters it spells, and each byte
// that is not part of well-formed UTF-8 (a name typed in another code page) becomes
// the private-use character U+EF80 + (byte - 0x80), and that character turns back into
// the byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "apps/codepages/codepages.h"

namespace aki::deck {

// Well-formed UTF-8 for any bytes.
//   "ST-1" -> "ST-1"    "\xC3\xA9" -> "\xC3\xA9" (é)    "\xE9" -> "\xEE\xBF\xA9" (U+EFE9)
std::string jsonTextOfBytes(std::string_view bytes);

// The bytes of JSON text (UTF-8, as the JSON parser gives it), inverting
// jsonTextOfBytes. nullopt when the text is not well-formed UTF-8.
std::optional<std::string> bytesOfJsonText(std::string_view text);

// A name without the blanks at its end, which only pad its field.
//   "ST-1      " -> "ST-1"    "  A B  " -> "  A B"    "A\t" -> "A\t"
std::string withoutPadding(std::string_view name);

// The bytes as one line of text for the screen: printable ASCII and well-formed
// UTF-8 as they are, a tab as \t, every other byte as \xNN, a backslash as \\.
std::string shownText(std::string_view bytes);

// The bytes quoted for a message: whole up to kExcerptBytes, else their first
// kExcerptBytes bytes marked as cut, and their length: that of the whole text, which
// may be totalBytes when only its first bytes are at hand.
//   "ST-1" -> "\"ST-1\""    100,000,000 bytes of X -> "\"XXXX...XXXX…\" (100000000 bytes)"
inline constexpr std::size_t kExcerptBytes = 40;
std::string quotedExcerpt(std::string_view bytes, std::size_t totalBytes = 0);

// How a deck's names become text and back. Without a code page (and for UTF-8) as
// jsonTextOfBytes and bytesOfJsonText do. With one, each character of the page is the
// character it is, and every other byte (an invalid one, or a code that the page writes
// otherwise) stays the private-use character of jsonTextOfBytes, so that the bytes
// come back whole.
//   cp932 "\x82\xA0" -> "あ"    cp437 "\x9A" -> "Ü"    cp932 "\x82" -> U+EF82
class NameText {
public:
    NameText() = default;
    explicit NameText(std::optional<codepages::CodePage> page) : page_(page) {}
    std::optional<codepages::CodePage> page() const { return page_; }

    // Well-formed UTF-8 for any bytes.
    std::string text(std::string_view bytes) const;
    // The bytes of the text, inverting text(); nullopt with problem set when the
    // text is not well-formed or holds a character the page has no code for.
    //   cp437 "A€" -> nullopt, problem "character 2, U+20AC \"€\", has no code in cp437"
    std::optional<std::string> bytes(std::string_view text, std::string& problem) const;
    // For the listing: as shownText, with the characters of the page shown as
    // themselves and every other byte as \xNN.
    std::string shown(std::string_view bytes) const;
    // As quotedExcerpt, the cut between characters.
    std::string quoted(std::string_view bytes) const;

private:
    std::optional<codepages::CodePage> page_;
};

}  // namespace aki::deck
