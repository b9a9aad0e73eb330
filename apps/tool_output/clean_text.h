// Names and texts of 8-bit bytes as valid UTF-8 for messages and files, one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace aki::tool {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at the front of bytes (not empty), and its
// code point; 0 when the first byte does not start one (overlong forms, surrogates and
// values above U+10FFFF are not well formed).
std::size_t utf8Sequence(std::string_view bytes, char32_t& codePoint);

// Whether XML allows the character; also what a one-line text may hold, with tab,
// CR and LF dealt with apart.
bool allowedInXml(char32_t codePoint);

// Calls emit(codePoint, text) for every character of the clean text of bytes: a
// well-formed UTF-8 sequence as it is, a tab as a blank, any other byte and every
// character that XML does not allow (CR, LF, other controls, U+FFFE, U+FFFF) as U+FFFD.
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

// Appends the clean text of bytes.
//   "ST-1"          -> "ST-1"
//   "\xC3\xA9t\xE9" -> "\xC3\xA9t" U+FFFD   (a Latin-1 byte is not UTF-8)
void appendCleanText(std::string& out, std::string_view bytes);

// A name for a message: its clean text in single quotes; a name longer than 40 bytes
// shows its first and last bytes around "..." (whole characters) and its length.
//   "AKI.OUT"                          -> 'AKI.OUT'
//   "runs/2024/may/upper-reach/kawa/profile-1.svg" (44 bytes)
//                                      -> 'runs/2024/may/uppe...kawa/profile-1.svg' (44 bytes)
std::string quotedName(std::string_view name);

}  // namespace aki::tool
