#include "apps/aki-profile/text_escape.h"

namespace aki {
namespace {

// A spreadsheet reads a cell that starts with one of these as a formula (or, for tab
// and CR, as the start of one after its own trimming).
bool startsLikeAFormula(std::string_view bytes) {
    return !bytes.empty() && std::string_view("=+-@\t\r").find(bytes.front()) != std::string_view::npos;
}

}  // namespace

void appendXmlText(std::string& out, std::string_view bytes) {
    tool::forEachCleanCharacter(bytes, [&](char32_t codePoint, std::string_view text) {
        switch (codePoint) {
            case U'<':
                out += "&lt;";
                break;
            case U'>':
                out += "&gt;";
                break;
            case U'&':
                out += "&amp;";
                break;
            case U'"':
                out += "&quot;";
                break;
            case U'\'':
                out += "&apos;";
                break;
            default:
                out += text;
                break;
        }
    });
}

void decodeNames(ReportCase& reportCase, codepages::CodePage page) {
    reportCase.streamName = codepages::decode(page, reportCase.streamName);
    for (StationRow& row : reportCase.stations) row.stationName = codepages::decode(page, row.stationName);
}

void appendCsvField(std::string& out, std::string_view bytes) {
    std::string clean;
    // A text that would be taken as a formula is shown as text: a leading apostrophe,
    // which the spreadsheet hides, inside quotes.
    const bool formulaLike = startsLikeAFormula(bytes);
    if (formulaLike) clean += '\'';
    tool::appendCleanText(clean, bytes);
    const bool quoted = formulaLike || clean.find_first_of(",\"") != std::string::npos ||
                        (!clean.empty() && (clean.front() == ' ' || clean.back() == ' '));
    if (!quoted) {
        out += clean;
        return;
    }
    out += '"';
    for (const char c : clean) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace aki
