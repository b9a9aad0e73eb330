#include "apps/aki-profile/text_escape.h"

#include <cstdint>

namespace aki {
namespace {

// Length of the well-formed UTF-8 sequence at the front of bytes, and its code
// point; 0 when the first byte does not start one (overlong forms, surrogates and
// values above U+10FFFF are not well formed).
std::size_t utf8Sequence(std::string_view bytes, char32_t& codePoint) {
    const auto byteAt = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
    const std::uint8_t lead = byteAt(0);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byteAt(k) & 0xC0u) != 0x80u) return 0;
        codePoint = (codePoint << 6) | (byteAt(k) & 0x3Fu);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

bool allowedInXml(char32_t codePoint) {
    if (codePoint < 0x20) return codePoint == '\t' || codePoint == '\n' || codePoint == '\r';
    return codePoint != 0x7F && codePoint != 0xFFFE && codePoint != 0xFFFF;
}

// Calls emit(codePoint, bytes) for every character of the clean text.
template <typename Emit>
void forEachCleanCharacter(std::string_view bytes, Emit emit) {
    while (!bytes.empty()) {
        char32_t codePoint = 0;
        const std::size_t length = utf8Sequence(bytes, codePoint);
        if (length == 0) {
            emit(U'\uFFFD', kReplacementCharacter);
            bytes.remove_prefix(1);
            continue;
        }
        if (codePoint == '\t') {
            emit(U' ', std::string_view(" "));
        } else if (codePoint == '\n' || codePoint == '\r' || !allowedInXml(codePoint)) {
            emit(U'\uFFFD', kReplacementCharacter);
        } else {
            emit(codePoint, bytes.substr(0, length));
        }
        bytes.remove_prefix(length);
    }
}

}  // namespace

void appendCleanText(std::string& out, std::string_view bytes) {
    forEachCleanCharacter(bytes, [&](char32_t, std::string_view text) { out += text; });
}

void appendXmlText(std::string& out, std::string_view bytes) {
    forEachCleanCharacter(bytes, [&](char32_t codePoint, std::string_view text) {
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

void appendCsvField(std::string& out, std::string_view bytes) {
    std::string clean;
    appendCleanText(clean, bytes);
    const bool quoted = clean.find_first_of(",\"") != std::string::npos ||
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
