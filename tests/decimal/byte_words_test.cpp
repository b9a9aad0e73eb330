// The word tests of eight bytes at once against the bytes one by one, at every
// position of fields whose width is and is not a multiple of eight.
#include "decimal/byte_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace aki {
namespace {

template <std::int32_t Width>
void expectStopsFoundWherePut() {
    struct Case {
        unsigned char byte;
        bool found;
    };
    // Below the CR or a comma; the CR's neighbour above, bytes with the high bit set
    // (whose low seven bits are a CR or a comma) and the blank are not.
    const Case cases[] = {{'\r', true},  {'\n', true},  {'\t', true},  {0x00, true}, {',', true}, {0x0E, false},
                          {0x8D, false}, {0xAC, false}, {0xFF, false}, {' ', false}, {'-', false}};
    for (const Case& c : cases) {
        for (std::int32_t at = 0; at < Width; ++at) {
            std::string bytes(Width, '7');
            bytes[static_cast<std::size_t>(at)] = static_cast<char>(c.byte);
            const bool found =
                holdsByteBelowOr<Width, '\r' + 1, ','>(reinterpret_cast<const unsigned char*>(bytes.data()));
            EXPECT_EQ(found, c.found) << "width " << Width << ", byte " << int{c.byte} << " at " << at;
        }
    }
    const std::string plain(Width, '7');
    EXPECT_FALSE((holdsByteBelowOr<Width, '\r' + 1, ','>(reinterpret_cast<const unsigned char*>(plain.data()))));
}

TEST(ByteWords, AnyByteBelowABoundOrEqualToAnother) {
    expectStopsFoundWherePut<5>();
    expectStopsFoundWherePut<8>();
    expectStopsFoundWherePut<11>();
    expectStopsFoundWherePut<16>();
    expectStopsFoundWherePut<20>();
}

TEST(ByteWords, BitsOfTheBytesOtherThanOne) {
    const struct {
        const char* bytes;
        std::uint32_t bits;
    } cases[] = {
        {"            ", 0},
        {"1           ", 0x001},
        {"           9", 0x800},
        {"  12.5  -   ", 0x13C},
        {"\xa0\x00     \x20\x21   ", 0x103},  // only the blank itself is left out
    };
    for (const auto& c : cases) {
        EXPECT_EQ((bitsOfBytesOtherThan<12, ' '>(reinterpret_cast<const unsigned char*>(c.bytes))), c.bits) << c.bytes;
    }
    EXPECT_EQ((bitsOfBytesOtherThan<8, ' '>(reinterpret_cast<const unsigned char*>("  ab  c "))), 0x4Cu);
}

}  // namespace
}  // namespace aki
