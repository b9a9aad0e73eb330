// The layout of the generated code-page tables (tables/*.cpp, written by
// tools/gen_codepages.py from Python's codec tables). Internal to aki_codepages.
#pragma once

#include <cstdint>
#include <span>

namespace aki::codepages::tables {

// A byte or two-byte code that is no character of the page.
inline constexpr std::uint16_t kUndefined = 0xFFFF;

// The two-byte codes of one lead byte: the characters of trail bytes firstTrail to
// firstTrail + count - 1 are scalars[offset ...]. count 0: not a lead byte.
struct TrailRow {
    std::uint16_t offset;
    std::uint16_t firstTrail;
    std::uint16_t count;
};

struct PageTable {
    // The character of each byte 0x80 to 0xFF on its own (kUndefined for lead bytes
    // too); bytes 0x00 to 0x7F are ASCII in every page.
    std::span<const std::uint16_t, 128> upperBytes;
    // Double-byte pages: one row per lead byte 0x80 to 0xFF; empty for single-byte pages.
    std::span<const TrailRow> rows;
    std::span<const std::uint16_t> scalars;
    // The codes, sorted, that decode to a character encoded by another code.
    std::span<const std::uint16_t> decodeOnly;
};

extern const PageTable kLatin1Table;
extern const PageTable kCp437Table;
extern const PageTable kCp850Table;
extern const PageTable kCp852Table;
extern const PageTable kCp866Table;
extern const PageTable kCp1250Table;
extern const PageTable kCp1251Table;
extern const PageTable kCp1252Table;
extern const PageTable kCp932Table;
extern const PageTable kCp936Table;
extern const PageTable kCp949Table;
extern const PageTable kCp950Table;

}  // namespace aki::codepages::tables
