// Deck bytes as JSON text and back, and as text for the screen.
#include "apps/aki-deck/text_bytes.h"

#include <gtest/gtest.h>

namespace aki::deck {
namespace {

TEST(TextBytes, JsonTextKeepsUtf8AndMapsOtherBytes) {
    struct Row {
        std::string bytes;
        std::string text;
    };
    const Row rows[] = {
        {"ST-1", "ST-1"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                // UTF-8 stays
        {"\xE9t\xE9", "\xEE\xBF\xA9t\xEE\xBF\xA9"},                // Latin-1 bytes: U+EFE9
        {"\x80\xFF", "\xEE\xBE\x80\xEE\xBF\xBF"},                  // the ends of the range
        {"\xC3", "\xEE\xBF\x83"},                                  // a sequence cut short
        {"\xED\xA0\x80", "\xEE\xBF\xAD\xEE\xBE\xA0\xEE\xBE\x80"},  // a surrogate is not UTF-8
        // A character that itself stands for a byte goes byte by byte, so that it
        // comes back as its three bytes.
        {"\xEE\xBF\xA9", "\xEE\xBF\xAE\xEE\xBE\xBF\xEE\xBE\xA9"},
        {std::string("a\0b\t", 4), std::string("a\0b\t", 4)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(jsonTextOfBytes(row.bytes), row.text);
        EXPECT_EQ(bytesOfJsonText(row.text), row.bytes);
    }
}

TEST(TextBytes, EveryByteComesBack) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    EXPECT_EQ(bytesOfJsonText(jsonTextOfBytes(bytes)), bytes);
    EXPECT_EQ(bytesOfJsonText("\xC3"), std::nullopt);
}

TEST(TextBytes, ShownText) {
    EXPECT_EQ(shownText("ST-1"), "ST-1");
    EXPECT_EQ(shownText("a\tb\\c"), "a\\tb\\\\c");
    EXPECT_EQ(shownText(std::string("\r\n\0\x1A", 4)), "\\x0D\\x0A\\x00\\x1A");
    EXPECT_EQ(shownText("\xC3\xA9\xE9"), "\xC3\xA9\\xE9");
}

}  // namespace
}  // namespace aki::deck
