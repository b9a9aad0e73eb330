/*
 * Checks conversion between UTF-8 and the older code pages at three levels: whole strings through
 * decode and encode, single units through unitAt, and fixed-column fields of a record through
 * fieldBoundary. The two directions treat bad input differently: decode puts U+FFFD in its place
 * and goes on, while encode stops and reports where it stopped along with the bytes made so far.
 * The tests run over tables of cases and share only constants and the hex helper, so they can run
 * in any order. Hand-written tables pin down particular characters, and the round-trip tests try
 * the possible byte values and pairs of the pages they list.
 */
#include "apps/codepages/codepages.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace aki::codepages {
namespace {

using namespace std::string_literals;

// U+FFFD in UTF-8, which decode gives for a unit that is no character. The single-byte round trip
// also uses it to recognise undefined bytes, so a page that mapped a byte to a real U+FFFD would
// have that byte counted as undefined.
constexpr std::string_view kFffd = "\xEF\xBF\xBD";

// Turns 82 A0 into "82 A0 ", with a blank after the last byte too. Comparing these texts instead
// of the raw strings makes a failure readable when the bytes are not valid UTF-8. The loop
// variable has to be unsigned: a negative char shifted right would index before the start of
// kDigits.
std::string hex(std::string_view bytes) {
    std::string out;
    for (unsigned char byte : bytes) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
        out += ' ';
    }
    return out;
}

constexpr CodePage kSingleBytePages[] = {CodePage::latin1, CodePage::cp437,  CodePage::cp850,  CodePage::cp852,
                                         CodePage::cp866,  CodePage::cp1250, CodePage::cp1251, CodePage::cp1252};
constexpr CodePage kDoubleBytePages[] = {CodePage::cp932, CodePage::cp936, CodePage::cp949, CodePage::cp950};

TEST(CodePageNames, NamesAndAliasesAnyCase) {
    struct Case {
        std::string_view name;
        std::optional<CodePage> page;
    };
    // The names that must be refused sit close to good ones: "cp93" and "cp9320" are one character
    // short of and past "cp932", and "cp437 " has a trailing blank. Only a match of the whole name
    // passes, with no prefix matching and no trimming.
    const Case cases[] = {
        {"utf-8", CodePage::utf8},    {"UTF-8", CodePage::utf8},        {"latin-1", CodePage::latin1},
        {"Latin1", CodePage::latin1}, {"ISO-8859-1", CodePage::latin1}, {"cp437", CodePage::cp437},
        {"CP850", CodePage::cp850},   {"cp852", CodePage::cp852},       {"cp866", CodePage::cp866},
        {"Cp1250", CodePage::cp1250}, {"cp1251", CodePage::cp1251},     {"cp1252", CodePage::cp1252},
        {"cp932", CodePage::cp932},   {"Shift_JIS", CodePage::cp932},   {"SJIS", CodePage::cp932},
        {"cp936", CodePage::cp936},   {"cp949", CodePage::cp949},       {"CP950", CodePage::cp950},
        {"", std::nullopt},           {"cp93", std::nullopt},           {"cp9320", std::nullopt},
        {"cp437 ", std::nullopt},     {"ebcdic", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(codePageNamed(c.name), c.page) << c.name;
    for (CodePage page :
         {CodePage::utf8, CodePage::latin1, CodePage::cp437, CodePage::cp1252, CodePage::cp932, CodePage::cp950}) {
        // An empty optional equals no page, so this also fails when the name is not found at all.
        EXPECT_EQ(codePageNamed(nameOf(page)), page) << nameOf(page);
    }
    // The round trip above would also hold if nameOf gave an alias such as "SJIS", so the
    // preferred one of the three names is fixed here.
    EXPECT_EQ(nameOf(CodePage::cp932), "cp932");
}

// Characters of each page, written out by hand, both ways.
TEST(CodePageCharacters, KnownCharactersBothWays) {
    struct Case {
        CodePage page;
        std::string bytes;
        std::string_view utf8;
    };
    // Some literals are split in two because a hex escape takes in as many hex digits as follow
    // it: "\xB1" joined to "1" would be read as the single escape \xB11. Keep the split when
    // adding a case whose next character is 0-9, a-f or A-F.
    const Case cases[] = {
        {CodePage::utf8, "\xC3\xA9", "\xC3\xA9"},       // é
        {CodePage::latin1, "\xE9", "\xC3\xA9"},         // é
        {CodePage::latin1, "\xFF", "\xC3\xBF"},         // ÿ
        {CodePage::cp437, "\x81", "\xC3\xBC"},          // ü
        {CodePage::cp437, "\xB0", "\xE2\x96\x91"},      // U+2591 light shade
        {CodePage::cp437, "\xE1", "\xC3\x9F"},          // ß
        {CodePage::cp850, "\xD5", "\xC4\xB1"},          // U+0131 dotless i
        {CodePage::cp850, "\x9B", "\xC3\xB8"},          // ø
        {CodePage::cp852, "\xA5", "\xC4\x85"},          // ą
        {CodePage::cp852, "\x9F", "\xC4\x8D"},          // č
        {CodePage::cp866, "\x80", "\xD0\x90"},          // U+0410 А
        {CodePage::cp866, "\xEF", "\xD1\x8F"},          // я
        {CodePage::cp1250, "\x8A", "\xC5\xA0"},         // Š
        {CodePage::cp1250, "\xB9", "\xC4\x85"},         // ą
        {CodePage::cp1251, "\xC0", "\xD0\x90"},         // А
        {CodePage::cp1251, "\xB9", "\xE2\x84\x96"},     // №
        {CodePage::cp1252, "\x80", "\xE2\x82\xAC"},     // €
        {CodePage::cp1252, "\x9F", "\xC5\xB8"},         // Ÿ
        {CodePage::cp932, "\x82\xA0", "\xE3\x81\x82"},  // あ
        {CodePage::cp932, "\x83\x41", "\xE3\x82\xA2"},  // ア
        {CodePage::cp932, "\xB1", "\xEF\xBD\xB1"},      // half-width ｱ
        {CodePage::cp932, "\x88\x9F", "\xE4\xBA\x9C"},  // 亜
        {CodePage::cp932, "\x5C\x7E", "\\~"},           // ASCII, not ¥ and ‾
        {CodePage::cp932, "\x82\x82", "\xEF\xBD\x82"},  // full-width ｂ: trail byte 0x82
        {CodePage::cp932, "\xF0\x40", "\xEE\x80\x80"},  // user-defined area, U+E000
        {CodePage::cp932,
         "ST-\x82\xA0\xB1"
         "1",
         "ST-\xE3\x81\x82\xEF\xBD\xB1"
         "1"},
        {CodePage::cp936, "\xB0\xA1", "\xE5\x95\x8A"},  // 啊
        {CodePage::cp936, "\x81\x40", "\xE4\xB8\x82"},  // 丂, a GBK extension
        {CodePage::cp949, "\xB0\xA1", "\xEA\xB0\x80"},  // 가
        {CodePage::cp949, "\x81\x41", "\xEA\xB0\x82"},  // 갂, a Unified Hangul extension
        {CodePage::cp950, "\xA4\x40", "\xE4\xB8\x80"},  // 一
        {CodePage::cp950, "\xA1\xC3", "\xEF\xBF\xA3"},  // U+FFE3 full-width macron
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.page, c.bytes), c.utf8) << nameOf(c.page) << " " << hex(c.bytes);
        // Encodes the expected text from the table, not the output of decode, so a fault in one
        // direction neither hides nor causes a failure in the other.
        const Encoded encoded = encode(c.page, c.utf8);
        EXPECT_FALSE(encoded.failure.has_value()) << nameOf(c.page) << " " << hex(c.bytes);
        EXPECT_EQ(hex(encoded.bytes), hex(c.bytes)) << nameOf(c.page);
    }
}

// Where a page has two codes for one character, encoding gives the first of them.
TEST(CodePageCharacters, DuplicatesDecodeAndEncodeToOneCode) {
    struct Case {
        CodePage page;
        std::string duplicate;
        std::string_view utf8;
        std::string canonical;
    };
    // For example EE F9 and FA 54 both decode to U+FFE2, and encoding U+FFE2 gives 81 CA, so text
    // read with either duplicate changes its bytes when written back but not its characters.
    const Case cases[] = {
        {CodePage::cp932, "\xEE\xF9", "\xEF\xBF\xA2", "\x81\xCA"},  // U+FFE2 ￢, NEC-selected IBM
        {CodePage::cp932, "\xFA\x54", "\xEF\xBF\xA2", "\x81\xCA"},  // the same, IBM extension
        {CodePage::cp932, "\x87\x90", "\xE2\x89\x92", "\x81\xE0"},  // U+2252 ≒, NEC row 13
        {CodePage::cp932, "\xFA\x5B", "\xE2\x88\xB5", "\x81\xE6"},  // U+2235 ∵
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.page, c.duplicate), c.utf8) << hex(c.duplicate);
        EXPECT_EQ(decode(c.page, c.canonical), c.utf8) << hex(c.canonical);
        EXPECT_EQ(hex(encode(c.page, c.utf8).bytes), hex(c.canonical));
    }
}

// Every byte of a single-byte page that is a character encodes back to itself, and the
// undefined ones are exactly those listed.
TEST(CodePageRoundTrip, EveryByteOfTheSingleBytePages) {
    struct Case {
        CodePage page;
        std::vector<int> undefined;
    };
    // An empty list claims that all 256 bytes are characters, the control codes included. Values
    // must be in ascending order, since the loop collects them that way and vectors compare
    // element by element.
    const Case cases[] = {
        {CodePage::latin1, {}},     {CodePage::cp437, {}},
        {CodePage::cp850, {}},      {CodePage::cp852, {}},
        {CodePage::cp866, {}},      {CodePage::cp1250, {0x81, 0x83, 0x88, 0x90, 0x98}},
        {CodePage::cp1251, {0x98}}, {CodePage::cp1252, {0x81, 0x8D, 0x8F, 0x90, 0x9D}},
    };
    for (const Case& c : cases) {
        std::vector<int> undefined;
        // The counter is an int because an unsigned char would wrap from 255 to 0 and never end
        // the loop.
        for (int byte = 0; byte < 256; ++byte) {
            const std::string bytes(1, static_cast<char>(byte));
            const std::string utf8 = decode(c.page, bytes);
            if (utf8 == kFffd) {
                undefined.push_back(byte);
                continue;
            }
            const Encoded encoded = encode(c.page, utf8);
            EXPECT_FALSE(encoded.failure.has_value()) << nameOf(c.page) << " " << byte;
            EXPECT_EQ(encoded.bytes, bytes) << nameOf(c.page) << " " << byte;
        }
        // Comparing the whole lists catches errors both ways: a byte that lost its character and
        // an undefined byte that gained one.
        EXPECT_EQ(undefined, c.undefined) << nameOf(c.page);
    }
}

// Every defined code of a double-byte page, one byte or two, decodes to one character
// that encodes back to it, or, for a duplicate, to the other code of that character.
// The counts are those of Python's codecs.
TEST(CodePageRoundTrip, EveryCodeOfTheDoubleBytePages) {
    struct Case {
        CodePage page;
        int singleBytes;
        int twoByteCodes;
        int duplicates;
    };
    // The duplicates are part of the two-byte count, so for cp932 9604 - 398 = 9206 two-byte codes
    // encode back to themselves. A change to a mapping table that adds, drops or merges codes
    // shows up in these numbers.
    const Case cases[] = {
        {CodePage::cp932, 196, 9604, 398},
        {CodePage::cp936, 128, 21791, 0},
        {CodePage::cp949, 128, 17048, 0},
        {CodePage::cp950, 128, 13752, 10},
    };
    for (const Case& c : cases) {
        int singleBytes = 0, twoByteCodes = 0, duplicates = 0;
        for (int first = 0; first < 256; ++first) {
            const std::string single(1, static_cast<char>(first));
            // A lead byte standing alone is reported as truncated, so it is not counted: in cp932
            // B1 counts here and 82 does not. Single bytes get no allowance for duplicates and
            // must encode back to themselves.
            if (unitAt(c.page, single, 0).kind == UnitKind::character) {
                ++singleBytes;
                EXPECT_EQ(encode(c.page, decode(c.page, single)).bytes, single) << nameOf(c.page) << " " << first;
            }
            bool anyCode = false;
            for (int second = 0; second < 256; ++second) {
                // Braces build a string of these two chars, and a zero byte is kept as a char like
                // the others. With parentheses the first value would be taken as a repeat count.
                const std::string pair{static_cast<char>(first), static_cast<char>(second)};
                const Unit unit = unitAt(c.page, pair, 0);
                // A length of 1 means the pair is not one code: either the first byte is complete
                // by itself, as in B1 41 of cp932, or the second cannot follow it, as in 82 20.
                if (unit.length != 2) continue;
                // ASSERT ends the whole test at the first bad pair; with 65536 pairs for each
                // page, going on could bury the cause under thousands of failures.
                ASSERT_EQ(unit.kind, UnitKind::character);
                anyCode = true;
                ++twoByteCodes;
                const std::string utf8 = decode(c.page, pair);
                const Encoded encoded = encode(c.page, utf8);
                ASSERT_FALSE(encoded.failure.has_value()) << nameOf(c.page) << " " << hex(pair);
                if (encoded.bytes != pair) {
                    ++duplicates;
                    // The other code may differ in its bytes but must mean the same character. EE
                    // F9 comes back as 81 CA, which has to decode to U+FFE2 again.
                    EXPECT_EQ(decode(c.page, encoded.bytes), utf8) << nameOf(c.page) << " " << hex(pair);
                }
            }
            // Ties isLeadByte to the table itself: a byte is a lead byte exactly when at least one
            // second byte completes a code with it. In cp932 85 is therefore not one, although its
            // neighbour 84 is.
            EXPECT_EQ(isLeadByte(c.page, static_cast<unsigned char>(first)), anyCode) << nameOf(c.page) << " " << first;
        }
        EXPECT_EQ(singleBytes, c.singleBytes) << nameOf(c.page);
        EXPECT_EQ(twoByteCodes, c.twoByteCodes) << nameOf(c.page);
        EXPECT_EQ(duplicates, c.duplicates) << nameOf(c.page);
    }
}

TEST(CodePageLeadBytes, RangesOfEachPage) {
    struct Case {
        CodePage page;
        // Both ends of a range belong to it.
        std::vector<std::pair<int, int>> leadRanges;
    };
    // The gaps matter as much as the ranges: C9 in cp949 and C8 in cp950 lie between lead bytes
    // but begin no code.
    const Case cases[] = {
        {CodePage::cp932, {{0x81, 0x84}, {0x87, 0x9F}, {0xE0, 0xEA}, {0xED, 0xEE}, {0xF0, 0xFC}}},
        {CodePage::cp936, {{0x81, 0xFE}}},
        {CodePage::cp949, {{0x81, 0xC8}, {0xCA, 0xFD}}},
        {CodePage::cp950, {{0xA1, 0xC7}, {0xC9, 0xF9}}},
        {CodePage::utf8, {}},
        {CodePage::cp437, {}},
        {CodePage::cp1252, {}},
    };
    for (const Case& c : cases) {
        // UTF-8 has no lead bytes in this sense, so isDoubleByte is false for it even though its
        // characters can take several bytes.
        EXPECT_EQ(isDoubleByte(c.page), !c.leadRanges.empty()) << nameOf(c.page);
        for (int byte = 0; byte < 256; ++byte) {
            bool inRange = false;
            for (auto [low, high] : c.leadRanges) inRange = inRange || (byte >= low && byte <= high);
            EXPECT_EQ(isLeadByte(c.page, static_cast<unsigned char>(byte)), inRange) << nameOf(c.page) << " " << byte;
        }
    }
}

// One U+FFFD per invalid unit; the bytes after it decode as they would alone.
TEST(CodePageInvalid, InvalidAndTruncatedSequences) {
    struct Case {
        CodePage page;
        std::string bytes;
        std::string utf8;
    };
    const std::string r(kFffd);
    // In a double-byte page a failed pair uses up only its first byte, so 81 7F gives U+FFFD and
    // then 7F. In UTF-8 the start of a possible character is one unit however many bytes it has:
    // E3 81 gives one U+FFFD. ED A0 80 gives three, because A0 cannot follow ED and neither A0 nor
    // 80 can begin a character.
    const Case cases[] = {
        {CodePage::cp1252,
         "A\x81"
         "B",
         "A" + r + "B"},
        {CodePage::cp1250, "\x98\x98", r + r},
        {CodePage::cp932, "\x82 ", r + " "},                    // a lead byte and no trail
        {CodePage::cp932, "\x81\x7F", r + "\x7F"},              // 0x7F is no trail byte
        {CodePage::cp932, "\x85\x40", r + "@"},                 // 0x85 begins no code
        {CodePage::cp932, "\x84\xBF", r + "\xEF\xBD\xBF"},      // past row 0x84: then ｿ alone
        {CodePage::cp932, "AB\x82", "AB" + r},                  // cut by the end
        {CodePage::cp932, "\x82\x82\x82", "\xEF\xBD\x82" + r},  // ｂ, then a lead byte cut
        {CodePage::cp936, "\x80\xFF", r + r},
        {CodePage::cp949, "\xB0", r},
        {CodePage::cp950, "\xA4\x7F", r + "\x7F"},
        {CodePage::utf8, "\xE3\x81", r},  // truncated: one unit
        {CodePage::utf8,
         "\xE3\x81"
         "A",
         r + "A"},
        {CodePage::utf8, "\xED\xA0\x80", r + r + r},          // a surrogate
        {CodePage::utf8, "\xC0\xAF", r + r},                  // overlong
        {CodePage::utf8, "\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {CodePage::utf8, "\xF0\x9F\x98", r},
        {CodePage::utf8,
         "\x80"
         "a\xFF",
         r + "a" + r},
        {CodePage::utf8, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // U+1F600 itself
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(decode(c.page, c.bytes)), hex(c.utf8)) << nameOf(c.page) << " " << hex(c.bytes);
    }
}

TEST(CodePageInvalid, UnitKinds) {
    struct Case {
        CodePage page;
        std::string bytes;
        std::size_t position;
        Unit unit;
    };
    // Truncated means that the input ends before the character is complete, unfinished that a byte
    // follows which cannot continue it, and invalid that the byte cannot begin a character. The
    // position is taken as the start of a unit without looking back: 82 A0 read from 1 gives A0 by
    // itself, not the second half of U+3042. Callers must step by unit lengths from a known start.
    const Case cases[] = {
        {CodePage::cp932, "\x82\xA0", 0, {0x3042, 2, UnitKind::character}},
        {CodePage::cp932, "\x82\x85", 1, {0xFFFD, 1, UnitKind::invalid}},    // a trail byte alone
        {CodePage::cp932, "\x82\xA0", 1, {0xF8F0, 1, UnitKind::character}},  // 0xA0 alone is U+F8F0
        {CodePage::cp932, "\x82", 0, {0xFFFD, 1, UnitKind::truncated}},
        {CodePage::cp932, "\x82 ", 0, {0xFFFD, 1, UnitKind::unfinished}},
        {CodePage::cp1252, "\x81", 0, {0xFFFD, 1, UnitKind::invalid}},
        {CodePage::utf8, "\xE3\x81", 0, {0xFFFD, 2, UnitKind::truncated}},
        {CodePage::utf8, "\xE3\x81 ", 0, {0xFFFD, 2, UnitKind::unfinished}},
        {CodePage::utf8, "\xBF", 0, {0xFFFD, 1, UnitKind::invalid}},
        {CodePage::utf8, "x\xE3\x81\x82", 1, {0x3042, 3, UnitKind::character}},
    };
    for (const Case& c : cases) {
        const Unit unit = unitAt(c.page, c.bytes, c.position);
        EXPECT_EQ(unit.scalar, c.unit.scalar) << nameOf(c.page) << " " << hex(c.bytes);
        EXPECT_EQ(unit.length, c.unit.length) << nameOf(c.page) << " " << hex(c.bytes);
        EXPECT_EQ(unit.kind, c.unit.kind) << nameOf(c.page) << " " << hex(c.bytes);
    }
}

// The first character without a code, or the first ill-formed byte, and the bytes of
// the characters before it.
TEST(CodePageEncode, FirstCharacterWithoutACode) {
    struct Case {
        CodePage page;
        std::string_view utf8;
        std::string before;
        Unencodable failure;
    };
    // The offset counts bytes of the UTF-8 input, not characters or output bytes: after U+3042 it
    // is 3, while the output holds the two bytes 82 A0. Ill-formed input reports U+FFFD as its
    // character, so illFormed is what tells it from a real character without a code. UTF-8 as the
    // target is checked as well and not simply copied.
    const Case cases[] = {
        {CodePage::cp437, "\xE2\x82\xAC", "", {0, 0x20AC, false}},  // €
        {CodePage::cp437,
         "ab\xE2\x82\xAC"
         "c",
         "ab",
         {2, 0x20AC, false}},
        {CodePage::latin1, "\xC4\x80", "", {0, 0x0100, false}},                     // Ā
        {CodePage::cp866, "x\xC3\xA9", "x", {1, 0x00E9, false}},                    // é
        {CodePage::cp1252, "\xC2\x81", "", {0, 0x0081, false}},                     // an undefined byte's number
        {CodePage::cp932, "\xE3\x81\x82\xC2\xA2", "\x82\xA0", {3, 0x00A2, false}},  // ¢: one way in Python
        {CodePage::cp932, "\xF0\x9F\x98\x80", "", {0, 0x1F600, false}},
        {CodePage::cp936, "\xEA\xB0\x80", "", {0, 0xAC00, false}},  // 가
        {CodePage::cp1252, "x\xC3", "x", {1, 0xFFFD, true}},
        {CodePage::cp932, "\xE3\x81\x82\xED\xA0\x80", "\x82\xA0", {3, 0xFFFD, true}},
        {CodePage::utf8, "ok\xED\xA0\x80", "ok", {2, 0xFFFD, true}},
    };
    for (const Case& c : cases) {
        const Encoded encoded = encode(c.page, c.utf8);
        // The lines below dereference the optional, so the test must stop here when it is empty.
        ASSERT_TRUE(encoded.failure.has_value()) << nameOf(c.page) << " " << hex(c.utf8);
        EXPECT_EQ(hex(encoded.bytes), hex(c.before)) << nameOf(c.page) << " " << hex(c.utf8);
        EXPECT_EQ(encoded.failure->offset, c.failure.offset) << nameOf(c.page) << " " << hex(c.utf8);
        EXPECT_EQ(encoded.failure->character, c.failure.character) << nameOf(c.page) << " " << hex(c.utf8);
        EXPECT_EQ(encoded.failure->illFormed, c.failure.illFormed) << nameOf(c.page) << " " << hex(c.utf8);
    }
}

TEST(CodePageFields, FieldBoundaries) {
    struct Case {
        CodePage page;
        std::string record;
        // Columns count bytes from 1, so a field from column 11 with width 10 covers the bytes at
        // offsets 10 to 19.
        std::size_t firstColumn;
        std::size_t width;
        bool startsInside;
        FieldEnd end;
    };
    // Pairs fill columns 1-2 up to 9-10, leaving column 11 as a lead byte. Since the bytes are
    // identical, only counting from the start of the record can tell a lead byte from a trail
    // byte.
    const std::string b82x11(11, '\x82');  // ｂ five times, then a lead byte
    // With 82 in column 10, what follows decides the end: A0 makes it splitCharacter, a blank
    // unfinishedCharacter, and the end of the record cutByRecordEnd. When a character is split,
    // the next field reports startsInside, as the field from column 11 does after NAME12345. In
    // UTF-8 a three-byte character in columns 8-10 fits the field, and one in columns 9-11 is
    // split.
    const Case cases[] = {
        {CodePage::cp932, "ST-1             0.0", 1, 10, false, FieldEnd::whole},
        {CodePage::cp932, "STATION\x82\xA0X  1.0", 1, 10, false, FieldEnd::whole},
        {CodePage::cp932,
         "NAME12345\x82\xA0"
         "1.0",
         1, 10, false, FieldEnd::splitCharacter},
        {CodePage::cp932,
         "NAME12345\x82\xA0"
         "1.0",
         11, 10, true, FieldEnd::whole},
        {CodePage::cp932, "NAME12345\x82", 1, 10, false, FieldEnd::cutByRecordEnd},
        {CodePage::cp932, "NAME\x82", 1, 10, false, FieldEnd::cutByRecordEnd},  // a short record
        {CodePage::cp932, "NAME12345\x82 1.0", 1, 10, false, FieldEnd::unfinishedCharacter},
        {CodePage::cp932, "\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0", 1, 10, false, FieldEnd::whole},
        {CodePage::cp932, "A\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0", 1, 10, false, FieldEnd::splitCharacter},
        {CodePage::cp932, "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\x82\xA0", 1, 10, false, FieldEnd::splitCharacter},
        {CodePage::cp932, b82x11, 1, 10, false, FieldEnd::whole},  // column 10 is a trail byte
        {CodePage::cp932, b82x11, 11, 10, false, FieldEnd::cutByRecordEnd},
        {CodePage::cp932, "ST-1", 11, 10, false, FieldEnd::whole},  // the record ends before the field
        {CodePage::cp932, "", 1, 10, false, FieldEnd::whole},
        {CodePage::cp936, "NAME12345\xB0\xA1", 1, 10, false, FieldEnd::splitCharacter},
        {CodePage::cp949, "NAME12345\xB0\xA1", 1, 10, false, FieldEnd::splitCharacter},
        {CodePage::cp950, "NAME12345\xA4\x40", 1, 10, false, FieldEnd::splitCharacter},
        {CodePage::cp950, "NAME1234\xA4\x40", 1, 10, false, FieldEnd::whole},
        {CodePage::cp1252, "NAME12345\x82\xA0", 1, 10, false, FieldEnd::whole},
        {CodePage::cp437, "NAME12345\x82", 1, 10, false, FieldEnd::whole},
        {CodePage::utf8,
         "NAME123\xE3\x81\x82"
         "1.0",
         1, 10, false, FieldEnd::whole},
        {CodePage::utf8,
         "NAME1234\xE3\x81\x82"
         "1.0",
         1, 10, false, FieldEnd::splitCharacter},
        {CodePage::utf8,
         "NAME1234\xE3\x81\x82"
         "1.0",
         11, 10, true, FieldEnd::whole},
        {CodePage::utf8, "NAME12345\xE3", 1, 10, false, FieldEnd::cutByRecordEnd},
        {CodePage::utf8, "NAME12345\xE3 1.0", 1, 10, false, FieldEnd::unfinishedCharacter},
        {CodePage::utf8, "NAME12345\x80", 1, 10, false, FieldEnd::whole},  // a stray byte begins nothing
    };
    for (const Case& c : cases) {
        // The whole record is passed, not just the field's bytes, because whether the field starts
        // inside a character depends on the bytes before it.
        const FieldBoundary boundary = fieldBoundary(c.page, c.record, c.firstColumn, c.width);
        EXPECT_EQ(boundary.startsInsideCharacter, c.startsInside) << nameOf(c.page) << " " << hex(c.record);
        EXPECT_EQ(boundary.end, c.end) << nameOf(c.page) << " " << hex(c.record) << " from " << c.firstColumn;
    }
}

}  // namespace
}  // namespace aki::codepages
