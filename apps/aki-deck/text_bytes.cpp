#include "apps/aki-deck/text_bytes.h"

#include <algorithm>
#include <cstdint>

#include "apps/tool_output/clean_text.h"

namespace aki::deck {
namespace {

constexpr char32_t kByteCharacters = 0xEF80;  // U+EF80 to U+EFFF stand for bytes 0x80 to 0xFF

bool standsForByte(char32_t c) {
    return c >= kByteCharacters && c < kByteCharacters + 0x80;
}

void appendThreeByteCharacter(std::string& out, char32_t c) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
}

// Whether the page's table is needed: UTF-8 is today's rule.
bool usesTable(std::optional<codepages::CodePage> page) {
    return page && *page != codepages::CodePage::utf8;
}

// The character of a code of the page when writing it back gives that code again;
// nullopt for an invalid unit, for a code the page writes otherwise, and for a
// character that stands for a byte.
std::optional<std::string> characterOfCode(codepages::CodePage page, const codepages::Unit& unit,
                                           std::string_view code) {
    if (unit.kind != codepages::UnitKind::character || standsForByte(unit.scalar)) return std::nullopt;
    std::string text = codepages::decode(page, code);
    if (code.size() == 1 && static_cast<unsigned char>(code[0]) < 0x80) return text;
    const codepages::Encoded back = codepages::encode(page, text);
    if (back.failure || back.bytes != code) return std::nullopt;
    return text;
}

// Walks the name unit by unit: character(text) for each code that is a character of
// the page and comes back as itself, byte(c) for each byte of the others.
template <typename Character, typename Byte>
void forEachNameUnit(codepages::CodePage page, std::string_view bytes, Character character, Byte byte) {
    for (std::size_t at = 0; at < bytes.size();) {
        const codepages::Unit unit = codepages::unitAt(page, bytes, at);
        const std::string_view code = bytes.substr(at, unit.length);
        if (const std::optional<std::string> text = characterOfCode(page, unit, code)) {
            character(*text);
        } else {
            for (const char c : code) byte(c);
        }
        at += unit.length;
    }
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendHexByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
}

}  // namespace

std::string jsonTextOfBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t c = 0;
        const std::size_t length = tool::utf8Sequence(bytes, c);
        if (length > 0 && !standsForByte(c)) {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
            continue;
        }
        // A byte that is not UTF-8, or one of the three of a character that itself
        // stands for a byte, so that no two deck texts give the same JSON text.
        appendThreeByteCharacter(out, kByteCharacters + (static_cast<unsigned char>(bytes[0]) - 0x80));
        bytes.remove_prefix(1);
    }
    return out;
}

std::optional<std::string> bytesOfJsonText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t length = tool::utf8Sequence(text, c);
        if (length == 0) return std::nullopt;
        if (standsForByte(c)) {
            out += static_cast<char>(0x80 + (c - kByteCharacters));
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string withoutPadding(std::string_view name) {
    return std::string(name.substr(0, name.find_last_not_of(' ') + 1));
}

std::string shownText(std::string_view bytes) {
    std::string out;
    while (!bytes.empty()) {
        const auto byte = static_cast<unsigned char>(bytes[0]);
        char32_t c = 0;
        const std::size_t length = byte >= 0x80 ? tool::utf8Sequence(bytes, c) : 1;
        if (byte >= 0x80 && length > 0) {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
            continue;
        }
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
        } else {
            appendHexByte(out, byte);
        }
        bytes.remove_prefix(1);
    }
    return out;
}

std::string quotedExcerpt(std::string_view bytes, std::size_t totalBytes) {
    const std::size_t total = std::max(totalBytes, bytes.size());
    if (total <= kExcerptBytes) return "\"" + shownText(bytes) + "\"";
    return "\"" + shownText(bytes.substr(0, kExcerptBytes)) + "\u2026\" (" + std::to_string(total) + " bytes)";
}

std::string NameText::text(std::string_view bytes) const {
    if (!usesTable(page_)) return jsonTextOfBytes(bytes);
    std::string out;
    forEachNameUnit(
        *page_, bytes, [&](const std::string& character) { out += character; },
        [&](char c) {
            // Kept as bytes; a trail byte below 0x80 is ASCII in every page.
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                out += c;
            } else {
                appendThreeByteCharacter(out, kByteCharacters + (byte - 0x80));
            }
        });
    return out;
}

std::optional<std::string> NameText::bytes(std::string_view text, std::string& problem) const {
    std::string out;
    int characterNumber = 0;
    while (!text.empty()) {
        ++characterNumber;
        char32_t c = 0;
        const std::size_t length = tool::utf8Sequence(text, c);
        if (length == 0) {
            problem = "character " + std::to_string(characterNumber) + " is not well-formed UTF-8";
            return std::nullopt;
        }
        const std::string_view sequence = text.substr(0, length);
        if (standsForByte(c)) {
            out += static_cast<char>(0x80 + (c - kByteCharacters));
        } else if (!usesTable(page_) || c < 0x80) {
            out.append(sequence);
        } else {
            const codepages::Encoded encoded = codepages::encode(*page_, sequence);
            if (encoded.failure) {
                std::string scalar;
                for (int shift = c > 0xFFFFF ? 20 : c > 0xFFFF ? 16 : 12; shift >= 0; shift -= 4)
                    scalar += kHexDigits[(c >> shift) & 0xF];
                problem = "character " + std::to_string(characterNumber) + ", U+" + scalar + " \"" +
                          std::string(sequence) + "\", has no code in " + std::string(codepages::nameOf(*page_));
                return std::nullopt;
            }
            out += encoded.bytes;
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string NameText::shown(std::string_view bytes) const {
    if (!usesTable(page_)) return shownText(bytes);
    std::string out;
    forEachNameUnit(
        *page_, bytes, [&](const std::string& character) { out += shownText(character); },
        [&](char c) { out += shownText(std::string_view(&c, 1)); });
    return out;
}

std::string NameText::quoted(std::string_view bytes) const {
    if (!usesTable(page_)) return quotedExcerpt(bytes);
    if (bytes.size() <= kExcerptBytes) return "\"" + shown(bytes) + "\"";
    std::size_t cut = 0;
    while (cut < bytes.size()) {
        const std::size_t next = cut + codepages::unitAt(*page_, bytes, cut).length;
        if (next > kExcerptBytes) break;
        cut = next;
    }
    return "\"" + shown(bytes.substr(0, cut)) + "\u2026\" (" + std::to_string(bytes.size()) + " bytes)";
}

}  // namespace aki::deck
