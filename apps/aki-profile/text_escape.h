// Turning the report's 8-bit names into text that an SVG or a CSV file can hold.
#pragma once

#include <string>
#include <string_view>

namespace aki {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Appends bytes as valid UTF-8: well-formed UTF-8 sequences are kept, every other
// byte becomes U+FFFD, a tab becomes a blank, and characters that XML does not allow
// (other control characters, U+FFFE, U+FFFF) become U+FFFD.
//   "ST-1"          -> "ST-1"
//   "\xC3\xA9t\xE9" -> "\xC3\xA9t" U+FFFD   (a Latin-1 byte is not UTF-8)
void appendCleanText(std::string& out, std::string_view bytes);

// appendCleanText, with the five XML special characters as entity references, so
// the text is safe in element content and in quoted attribute values.
//   "A<B & \"C\"" -> "A&lt;B &amp; &quot;C&quot;"
void appendXmlText(std::string& out, std::string_view bytes);

// One CSV field: the clean text, quoted (with doubled quotes inside) when it holds a
// comma, a quote or a blank at either end.
//   "ST-1" -> "ST-1";   "A,B" -> "\"A,B\"";   " X" -> "\" X\""
void appendCsvField(std::string& out, std::string_view bytes);

}  // namespace aki
