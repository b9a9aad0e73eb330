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

// Names in a code page: its characters as themselves, every other byte as the
// private-use character of jsonTextOfBytes, and back to the same bytes.
TEST(TextBytes, NamesInACodePage) {
    using codepages::CodePage;
    struct Row {
        CodePage page;
        std::string bytes;
        std::string text;
        std::string shown;
    };
    const Row rows[] = {
        {CodePage::cp437, "ST-\x9A", "ST-\xC3\x9C", "ST-\xC3\x9C"},                                     // Ü
        {CodePage::cp932, "\x82\xA0\x83\x41", "\xE3\x81\x82\xE3\x82\xA2", "\xE3\x81\x82\xE3\x82\xA2"},  // あア
        {CodePage::cp932, "A\x82", "A\xEE\xBE\x82", "A\\x82"},  // a lead byte cut by the end
        {CodePage::cp932, "\x82 ", "\xEE\xBE\x82 ", "\\x82 "},  // not completed by a blank
        {CodePage::cp1252,
         "A\x81"
         "B",
         "A\xEE\xBE\x81"
         "B",
         "A\\x81"
         "B"},                                                                      // undefined in the page
        {CodePage::cp932, "\\\t", "\\\t", "\\\\\\t"},                               // ASCII as it is
        {CodePage::utf8, "\xC3\xA9\xE9", "\xC3\xA9\xEE\xBF\xA9", "\xC3\xA9\\xE9"},  // today's rule
    };
    for (const Row& row : rows) {
        const NameText names(row.page);
        std::string problem;
        EXPECT_EQ(names.text(row.bytes), row.text) << row.bytes;
        EXPECT_EQ(names.bytes(row.text, problem), row.bytes) << row.bytes;
        EXPECT_EQ(names.shown(row.bytes), row.shown) << row.bytes;
    }
    // Every pair of bytes in a double-byte page comes back, valid or not.
    const NameText cp932(CodePage::cp932);
    std::string everyPair;
    for (int lead = 0x80; lead < 0x100; ++lead) {
        for (int trail = 0x40; trail < 0x100; ++trail) {
            everyPair += static_cast<char>(lead);
            everyPair += static_cast<char>(trail);
            everyPair += ' ';
        }
    }
    std::string problem;
    EXPECT_EQ(cp932.bytes(cp932.text(everyPair), problem), everyPair);
}

TEST(TextBytes, CharactersAPageCannotHold) {
    using codepages::CodePage;
    std::string problem;
    EXPECT_EQ(NameText(CodePage::cp437).bytes("A\xE2\x82\xAC", problem), std::nullopt);  // €
    EXPECT_EQ(problem, "character 2, U+20AC \"\xE2\x82\xAC\", has no code in cp437");
    EXPECT_EQ(NameText(CodePage::cp932).bytes("\xF0\x9F\x98\x80", problem), std::nullopt);
    EXPECT_EQ(problem, "character 1, U+1F600 \"\xF0\x9F\x98\x80\", has no code in cp932");
    EXPECT_EQ(NameText(CodePage::latin1).bytes("\xC3", problem), std::nullopt);
    EXPECT_EQ(problem, "character 1 is not well-formed UTF-8");
}

TEST(TextBytes, ShownText) {
    EXPECT_EQ(shownText("ST-1"), "ST-1");
    EXPECT_EQ(shownText("a\tb\\c"), "a\\tb\\\\c");
    EXPECT_EQ(shownText(std::string("\r\n\0\x1A", 4)), "\\x0D\\x0A\\x00\\x1A");
    EXPECT_EQ(shownText("\xC3\xA9\xE9"), "\xC3\xA9\\xE9");
}

}  // namespace
}  // namespace aki::deck
