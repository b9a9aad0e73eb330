#include "apps/aki-deck/text_bytes.h"

#include <algorithm>
#include <cstdint>

namespace aki::deck {
namespace {

constexpr char32_t kByteCharacters = 0xEF80;  // U+EF80 to U+EFFF stand for bytes 0x80 to 0xFF

// The length of the well-formed UTF-8 sequence at the start of bytes, or 0.
std::size_t sequenceLength(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

char32_t decode(std::string_view sequence) {
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(sequence[i])); };
    switch (sequence.size()) {
        case 1:
            return byte(0);
        case 2:
            return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
        case 3:
            return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        default:
            return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    }
}

bool standsForByte(char32_t c) {
    return c >= kByteCharacters && c < kByteCharacters + 0x80;
}

void appendThreeByteCharacter(std::string& out, char32_t c) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
}

}  // namespace

std::string jsonTextOfBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = sequenceLength(bytes);
        if (length > 0 && !standsForByte(decode(bytes.substr(0, length)))) {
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
        const std::size_t length = sequenceLength(text);
        if (length == 0) return std::nullopt;
        const char32_t c = decode(text.substr(0, length));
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
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    while (!bytes.empty()) {
        const auto byte = static_cast<unsigned char>(bytes[0]);
        const std::size_t length = byte >= 0x80 ? sequenceLength(bytes) : 1;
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
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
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

}  // namespace aki::deck
