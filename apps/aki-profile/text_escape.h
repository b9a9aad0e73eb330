// Turning the report's 8-bit names into text that an SVG or a CSV file can hold.
#pragma once

#include <string>
#include <string_view>

#include "apps/aki-profile/report_reader.h"
#include "apps/codepages/codepages.h"
#include "apps/tool_output/clean_text.h"

namespace aki {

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

// The case's stream and station names as UTF-8 from the code page they were typed in,
// each invalid unit one U+FFFD (apps/codepages/codepages.h).
//   cp437 "ST-\x9A" -> "ST-Ü"    cp932 "\x82\xA0" -> "あ"
void decodeNames(ReportCase& reportCase, codepages::CodePage page);

}  // namespace aki
