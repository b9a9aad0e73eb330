// Format control: the walk that pairs each item of a statement's list with a data
// edit item and carries out the control items between them, on a record side of
// either direction.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "recio/format.h"
#include "recio/io_context.h"
#include "recio/io_list.h"
#include "recio/messages.h"

namespace aki {

// A list item known only by its type, for walks carried out while the program is built.
struct TypedItem {
    IoType type;
};

// The four record operations that format control drives, for list items of the given
// type: the read and the write directions each implement them, and so do the sides
// that plan a statement at compile time (over TypedItem) and the tests' recording side.
template <typename Side, typename Item = IoItem>
concept RecordSide = requires(Side& side, std::string_view text, std::int32_t count, const Item& item,
                              const EditItem& field) {
    side.putLiteral(text);
    side.skipColumns(count);
    side.transferField(item, field);
    side.endRecord();
};

struct GroupPass {
    std::int32_t resumeIndex;
    std::int32_t passesLeft;
};

// Format-control state of one executing statement.
struct FormatCursor {
    std::int32_t position = 0;
    const EditItem* lastData = nullptr;
    std::int32_t usesLeft = 0;
    std::array<GroupPass, MaxGroupDepth> groupStack{};
    std::int32_t groupDepth = 0;
    StatementKind direction = StatementKind::Write;
};

namespace format_detail {

enum class WalkMode : std::uint8_t { FindData, Finish };

// The one walk behind nextDataItem and finishFormat. Returns the data item found, or
// nullptr where the finishing walk stops.
template <WalkMode mode, typename Side>
constexpr const EditItem* walk(FormatCursor& cursor, RecordFormat format, Side& side) {
    if (cursor.usesLeft > 0) {
        --cursor.usesLeft;
        return mode == WalkMode::FindData ? cursor.lastData : nullptr;
    }
    for (;;) {
        const EditItem& item = format[static_cast<std::size_t>(cursor.position++)];
        switch (item.kind) {
            case EditKind::Literal:
                if (cursor.direction == StatementKind::Read) ioErrorStop(msg::LiteralOnInput);
                side.putLiteral(item.text);
                break;
            case EditKind::Skip:
                side.skipColumns(item.width);
                break;
            case EditKind::NewRecord:
                side.endRecord();
                break;
            case EditKind::GroupOpen:
                // The compiled format never nests deeper than the stack holds.
                cursor.groupStack[static_cast<std::size_t>(cursor.groupDepth++)] = {cursor.position, item.count};
                break;
            case EditKind::GroupClose: {
                GroupPass& group = cursor.groupStack[static_cast<std::size_t>(cursor.groupDepth - 1)];
                if (--group.passesLeft > 0) {
                    cursor.position = group.resumeIndex;
                } else {
                    --cursor.groupDepth;
                }
                break;
            }
            case EditKind::CharField:
            case EditKind::IntField:
            case EditKind::RealField:
                if constexpr (mode == WalkMode::Finish) {
                    --cursor.position;  // the item is not carried out
                    return nullptr;
                }
                cursor.usesLeft = item.count - 1;
                cursor.lastData = &item;
                return &item;
            case EditKind::End:
                if constexpr (mode == WalkMode::Finish) {
                    --cursor.position;
                    return nullptr;
                }
                if (item.reversionIndex == NoReversion) {
                    --cursor.position;
                    return &item;
                }
                cursor.position = item.reversionIndex;
                side.endRecord();
                break;
        }
    }
}

// The pairing of a list item of the given type with the data item chosen for it.
[[gnu::always_inline]] constexpr void checkType(IoType type, const EditItem& field) {
    if (field.kind == EditKind::CharField) return;
    switch (type) {
        case IoType::Character:
            ioErrorStop(msg::CharacterNeedsA);
        case IoType::Integer32:
            if (field.kind != EditKind::IntField) ioErrorStop(msg::IntegerNeedsI);
            return;
        case IoType::Real64:
            if (field.kind != EditKind::RealField) ioErrorStop(msg::RealNeedsEFDG);
            return;
    }
}

// The body of a statement: the walk over the whole list, the type checks, the
// finishing walk and the closing end of record. The list's items need only a type; a
// side given a list of types alone, at compile time, plans the statement.
template <typename Side, typename List>
constexpr void transferAll(StatementKind direction, RecordFormat format, const List& list, Side& side) {
    FormatCursor cursor;
    cursor.direction = direction;
    for (const auto& listItem : list) {
        const EditItem& field = *walk<WalkMode::FindData>(cursor, format, side);
        checkType(listItem.type, field);
        side.transferField(listItem, field);
    }
    walk<WalkMode::Finish>(cursor, format, side);
    side.endRecord();
}

}  // namespace format_detail

// The data item for the next list item, carrying out every control item on the way;
// for a format without data items, its End item.
template <RecordSide Side>
const EditItem& nextDataItem(FormatCursor& cursor, RecordFormat format, Side& side) {
    return *format_detail::walk<format_detail::WalkMode::FindData>(cursor, format, side);
}

// After the last list item: carries out the control items up to the next data item
// or the end of the format.
template <RecordSide Side>
void finishFormat(FormatCursor& cursor, RecordFormat format, Side& side) {
    format_detail::walk<format_detail::WalkMode::Finish>(cursor, format, side);
}

// The body of a statement on a side that has begun: the walk over the whole list,
// the type checks, the finishing walk and the closing end of record.
template <RecordSide Side>
void transferList(StatementKind direction, RecordFormat format, IoList list, Side& side) {
    format_detail::transferAll(direction, format, list, side);
}

}  // namespace aki
