#include "apps/tool_output/clean_text.h"

#include <cstdint>

namespace aki::tool {
namespace {

constexpr std::size_t kLongestQuotedName = 40;
constexpr std::size_t kExcerptEnd = 18;  // bytes shown at each end of a longer name

bool isContinuationByte(char c) {
    return (static_cast<std::uint8_t>(c) & 0xC0u) == 0x80u;
}

}  // namespace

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

void appendCleanText(std::string& out, std::string_view bytes) {
    forEachCleanCharacter(bytes, [&](char32_t, std::string_view text) { out += text; });
}

std::string quotedName(std::string_view name) {
    std::string clean;
    appendCleanText(clean, name);
    if (clean.size() <= kLongestQuotedName) return "'" + clean + "'";
    // The cuts fall between characters, never inside one.
    std::size_t headEnd = kExcerptEnd;
    while (headEnd > 0 && isContinuationByte(clean[headEnd])) --headEnd;
    std::size_t tailStart = clean.size() - kExcerptEnd;
    while (tailStart < clean.size() && isContinuationByte(clean[tailStart])) ++tailStart;
    return "'" + clean.substr(0, headEnd) + "..." + clean.substr(tailStart) + "' (" + std::to_string(name.size()) +
           " bytes)";
}

}  // namespace aki::tool
