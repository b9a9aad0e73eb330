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

}  // namespace aki::deck
