// Turning the report's 8-bit names into text that an SVG or a CSV file can hold.
#pragma once

#include <string>
#include <string_view>

#include "apps/tool_output/clean_text.h"

namespace aki {

// Bytes as valid UTF-8, one line (apps/tool_output/clean_text.h).
using tool::appendCleanText;
using tool::kReplacementCharacter;

// appendCleanText, with the five XML special characters as entity references, so
// the text is safe in element content and in quoted attribute values.
//   "A<B & \"C\"" -> "A&lt;B &amp; &quot;C&quot;"
void appendXmlText(std::string& out, std::string_view bytes);

// One text CSV field: the clean text, quoted (with doubled quotes inside) when it holds
// a comma, a quote or a blank at either end. A text that a spreadsheet would take as a
// formula (one that starts with =, +, -, @, a tab or a CR) gets a leading apostrophe
// inside quotes, so that it shows as the text it is.
//   "ST-1" -> "ST-1";   "A,B" -> "\"A,B\"";   " X" -> "\" X\"";   "=1+1" -> "\"'=1+1\""
void appendCsvField(std::string& out, std::string_view bytes);

}  // namespace aki
