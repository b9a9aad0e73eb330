#include "apps/codepages/codepages.h"

#include <algorithm>
#include <array>
#include <vector>

#include "apps/codepages/tables.h"

namespace aki::codepages {
namespace {

using tables::kUndefined;
using tables::PageTable;

constexpr char32_t kReplacement = 0xFFFD;

struct NamedPage {
    std::string_view name;
    CodePage page;
};
// The first name of each page is its own (nameOf); the others are aliases.
constexpr std::array kNames{
    NamedPage{"utf-8", CodePage::utf8},      NamedPage{"latin-1", CodePage::latin1},
    NamedPage{"latin1", CodePage::latin1},   NamedPage{"iso-8859-1", CodePage::latin1},
    NamedPage{"cp437", CodePage::cp437},     NamedPage{"cp850", CodePage::cp850},
    NamedPage{"cp852", CodePage::cp852},     NamedPage{"cp866", CodePage::cp866},
    NamedPage{"cp1250", CodePage::cp1250},   NamedPage{"cp1251", CodePage::cp1251},
    NamedPage{"cp1252", CodePage::cp1252},   NamedPage{"cp932", CodePage::cp932},
    NamedPage{"shift_jis", CodePage::cp932}, NamedPage{"sjis", CodePage::cp932},
    NamedPage{"cp936", CodePage::cp936},     NamedPage{"cp949", CodePage::cp949},
    NamedPage{"cp950", CodePage::cp950},
};

char lowered(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// nullptr for UTF-8, which needs no table.
const PageTable* tableOf(CodePage page) {
    switch (page) {
        case CodePage::utf8:
            return nullptr;
        case CodePage::latin1:
            return &tables::kLatin1Table;
        case CodePage::cp437:
            return &tables::kCp437Table;
        case CodePage::cp850:
            return &tables::kCp850Table;
        case CodePage::cp852:
            return &tables::kCp852Table;
        case CodePage::cp866:
            return &tables::kCp866Table;
        case CodePage::cp1250:
            return &tables::kCp1250Table;
        case CodePage::cp1251:
            return &tables::kCp1251Table;
        case CodePage::cp1252:
            return &tables::kCp1252Table;
        case CodePage::cp932:
            return &tables::kCp932Table;
        case CodePage::cp936:
            return &tables::kCp936Table;
        case CodePage::cp949:
            return &tables::kCp949Table;
        case CodePage::cp950:
            return &tables::kCp950Table;
    }
    return nullptr;
}

std::uint16_t byteScalar(const PageTable& table, unsigned char byte) {
    return byte < 0x80 ? byte : table.upperBytes[byte - 0x80];
}

const tables::TrailRow* rowOf(const PageTable& table, unsigned char byte) {
    if (table.rows.empty() || byte < 0x80) return nullptr;
    const tables::TrailRow& row = table.rows[byte - 0x80];
    return row.count == 0 ? nullptr : &row;
}

// The UTF-8 decoding step: a well-formed sequence, or the maximal subpart of an
// ill-formed one. The second byte's range depends on the first (no overlong forms, no
// surrogates, nothing past U+10FFFF); the later ones are all 0x80 to 0xBF.
Unit utf8UnitAt(std::string_view bytes, std::size_t position) {
    const auto first = static_cast<unsigned char>(bytes[position]);
    if (first < 0x80) return {first, 1, UnitKind::character};
    int following;
    unsigned char secondLow = 0x80, secondHigh = 0xBF;
    char32_t scalar;
    if (first >= 0xC2 && first <= 0xDF) {
        following = 1, scalar = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        following = 2, scalar = first & 0x0F;
        if (first == 0xE0) secondLow = 0xA0;
        if (first == 0xED) secondHigh = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        following = 3, scalar = first & 0x07;
        if (first == 0xF0) secondLow = 0x90;
        if (first == 0xF4) secondHigh = 0x8F;
    } else {
        return {kReplacement, 1, UnitKind::invalid};
    }
    std::uint8_t length = 1;
    for (int k = 0; k < following; ++k, ++length) {
        if (position + length >= bytes.size()) return {kReplacement, length, UnitKind::truncated};
        const auto next = static_cast<unsigned char>(bytes[position + length]);
        const unsigned char low = k == 0 ? secondLow : 0x80, high = k == 0 ? secondHigh : 0xBF;
        if (next < low || next > high) return {kReplacement, length, UnitKind::unfinished};
        scalar = (scalar << 6) | (next & 0x3F);
    }
    return {scalar, length, UnitKind::character};
}

Unit tableUnitAt(const PageTable& table, std::string_view bytes, std::size_t position) {
    const auto first = static_cast<unsigned char>(bytes[position]);
    if (const tables::TrailRow* row = rowOf(table, first)) {
        if (position + 1 == bytes.size()) return {kReplacement, 1, UnitKind::truncated};
        const auto trail = static_cast<unsigned char>(bytes[position + 1]);
        if (trail >= row->firstTrail && trail < row->firstTrail + row->count) {
            const std::uint16_t scalar = table.scalars[row->offset + trail - row->firstTrail];
            if (scalar != kUndefined) return {scalar, 2, UnitKind::character};
        }
        return {kReplacement, 1, UnitKind::unfinished};
    }
    const std::uint16_t scalar = byteScalar(table, first);
    if (scalar == kUndefined) return {kReplacement, 1, UnitKind::invalid};
    return {scalar, 1, UnitKind::character};
}

void appendUtf8(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

// A character's code in a page: one byte below 0x100, else lead byte and trail byte.
struct EncodeEntry {
    char32_t scalar;
    std::uint16_t code;
};

// Every character of the page with the code that encodes it, sorted by character:
// each byte that is a character, then each two-byte code that is not decode-only.
std::vector<EncodeEntry> encodeIndexOf(const PageTable& table) {
    std::vector<EncodeEntry> index;
    for (unsigned byte = 0; byte < 256; ++byte) {
        const std::uint16_t scalar = byteScalar(table, static_cast<unsigned char>(byte));
        if (scalar != kUndefined) index.push_back({scalar, static_cast<std::uint16_t>(byte)});
    }
    for (unsigned lead = 0x80; lead < 0x100; ++lead) {
        const tables::TrailRow* row = rowOf(table, static_cast<unsigned char>(lead));
        if (row == nullptr) continue;
        for (unsigned k = 0; k < row->count; ++k) {
            const std::uint16_t scalar = table.scalars[row->offset + k];
            const auto code = static_cast<std::uint16_t>(lead << 8 | (row->firstTrail + k));
            if (scalar != kUndefined && !std::binary_search(table.decodeOnly.begin(), table.decodeOnly.end(), code)) {
                index.push_back({scalar, code});
            }
        }
    }
    std::sort(index.begin(), index.end(), [](EncodeEntry a, EncodeEntry b) { return a.scalar < b.scalar; });
    return index;
}

// Built at a page's first encode, once: most runs never encode, and most that do use
// one page.
template <CodePage page>
const std::vector<EncodeEntry>& encodeIndex() {
    static const std::vector<EncodeEntry> index = encodeIndexOf(*tableOf(page));
    return index;
}

const std::vector<EncodeEntry>& encodeIndexFor(CodePage page) {
    switch (page) {
        case CodePage::latin1:
            return encodeIndex<CodePage::latin1>();
        case CodePage::cp437:
            return encodeIndex<CodePage::cp437>();
        case CodePage::cp850:
            return encodeIndex<CodePage::cp850>();
        case CodePage::cp852:
            return encodeIndex<CodePage::cp852>();
        case CodePage::cp866:
            return encodeIndex<CodePage::cp866>();
        case CodePage::cp1250:
            return encodeIndex<CodePage::cp1250>();
        case CodePage::cp1251:
            return encodeIndex<CodePage::cp1251>();
        case CodePage::cp1252:
            return encodeIndex<CodePage::cp1252>();
        case CodePage::cp932:
            return encodeIndex<CodePage::cp932>();
        case CodePage::cp936:
            return encodeIndex<CodePage::cp936>();
        case CodePage::cp949:
            return encodeIndex<CodePage::cp949>();
        case CodePage::cp950:
            return encodeIndex<CodePage::cp950>();
        case CodePage::utf8:
            break;  // encoded without a table
    }
    static const std::vector<EncodeEntry> none;
    return none;
}

}  // namespace

std::optional<CodePage> codePageNamed(std::string_view name) {
    for (const NamedPage& named : kNames) {
        if (std::equal(name.begin(), name.end(), named.name.begin(), named.name.end(),
                       [](char given, char known) { return lowered(given) == known; })) {
            return named.page;
        }
    }
    return std::nullopt;
}

std::string knownCodePageNames() {
    std::string names;
    for (std::size_t k = 0; k < kNames.size(); ++k) {
        if (k > 0 && kNames[k].page == kNames[k - 1].page) continue;  // an alias
        if (!names.empty()) names += ", ";
        names += kNames[k].name;
    }
    return names;
}

std::string_view nameOf(CodePage page) {
    for (const NamedPage& named : kNames) {
        if (named.page == page) return named.name;
    }
    return {};
}

bool isDoubleByte(CodePage page) {
    const PageTable* table = tableOf(page);
    return table != nullptr && !table->rows.empty();
}

bool isLeadByte(CodePage page, unsigned char byte) {
    const PageTable* table = tableOf(page);
    return table != nullptr && rowOf(*table, byte) != nullptr;
}

Unit unitAt(CodePage page, std::string_view bytes, std::size_t position) {
    const PageTable* table = tableOf(page);
    return table == nullptr ? utf8UnitAt(bytes, position) : tableUnitAt(*table, bytes, position);
}

std::string decode(CodePage page, std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t position = 0; position < bytes.size();) {
        const Unit unit = unitAt(page, bytes, position);
        appendUtf8(out, unit.scalar);
        position += unit.length;
    }
    return out;
}

Encoded encode(CodePage page, std::string_view utf8) {
    Encoded result;
    result.bytes.reserve(utf8.size());
    for (std::size_t position = 0; position < utf8.size();) {
        const Unit unit = utf8UnitAt(utf8, position);
        if (unit.kind != UnitKind::character) {
            result.failure = Unencodable{position, kReplacement, true};
            return result;
        }
        if (page == CodePage::utf8) {
            result.bytes.append(utf8.substr(position, unit.length));
        } else {
            const std::vector<EncodeEntry>& index = encodeIndexFor(page);
            const auto found =
                std::lower_bound(index.begin(), index.end(), unit.scalar,
                                 [](EncodeEntry entry, char32_t scalar) { return entry.scalar < scalar; });
            if (found == index.end() || found->scalar != unit.scalar) {
                result.failure = Unencodable{position, unit.scalar, false};
                return result;
            }
            if (found->code > 0xFF) result.bytes += static_cast<char>(found->code >> 8);
            result.bytes += static_cast<char>(found->code & 0xFF);
        }
        position += unit.length;
    }
    return result;
}

FieldBoundary fieldBoundary(CodePage page, std::string_view record, std::size_t firstColumn, std::size_t width) {
    const std::size_t fieldStart = firstColumn - 1;
    const std::size_t fieldEnd = fieldStart + width;
    const std::size_t present = std::min(fieldEnd, record.size());
    FieldBoundary boundary{false, FieldEnd::whole};
    if (present <= fieldStart || (page != CodePage::utf8 && !isDoubleByte(page))) return boundary;
    // Walk the record's units from its first byte up to the one holding the field's
    // last byte there.
    std::size_t position = 0;
    Unit unit{};
    for (;;) {
        unit = unitAt(page, record, position);
        if (position < fieldStart && position + unit.length > fieldStart) boundary.startsInsideCharacter = true;
        if (position + unit.length >= present) break;
        position += unit.length;
    }
    if (unit.kind == UnitKind::character && position + unit.length > fieldEnd) {
        boundary.end = FieldEnd::splitCharacter;
    } else if (unit.kind == UnitKind::truncated) {
        boundary.end = FieldEnd::cutByRecordEnd;
    } else if (unit.kind == UnitKind::unfinished) {
        boundary.end = FieldEnd::unfinishedCharacter;
    }
    boundary.lastUnitStart = position;
    boundary.lastUnitLength = unit.length;
    return boundary;
}

}  // namespace aki::codepages
