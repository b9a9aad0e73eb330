#include "recio/format.h"

#include "recio/input_record.h"
#include "recio/output_record.h"
#include "recio/units.h"

namespace aki {
namespace {

enum class WalkMode : std::uint8_t { FindData, Finish };

// The one walk behind nextDataItem and finishFormat. Returns the data item found, or
// nullptr where the finishing walk stops. A template over the side, so that a statement
// of a known direction calls its side's operations directly, without a virtual call.
template <WalkMode mode, typename Side>
const EditItem* walk(FormatCursor& cursor, RecordFormat format, Side& side) {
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

// The pairing of a list item with the data item chosen for it.
[[gnu::always_inline]] inline void checkType(const IoItem& listItem, const EditItem& field) {
    if (field.kind == EditKind::CharField) return;
    switch (listItem.type) {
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

Connection& beginStatement(int unit, StatementKind kind) {
    Connection& connection = selectUnit(unit, kind);
    if (connection.recordKind != RecordKind::Terminal && connection.recordKind != RecordKind::FormattedSequential) {
        ioErrorStop(msg::FormattedNotConsistent);
    }
    return connection;
}

template <typename Side>
void transferAll(StatementKind direction, RecordFormat format, IoList list, Side& side) {
    FormatCursor cursor;
    cursor.direction = direction;
    for (const IoItem& listItem : list) {
        const EditItem& field = *walk<WalkMode::FindData>(cursor, format, side);
        checkType(listItem, field);
        side.transferField(listItem, field);
    }
    walk<WalkMode::Finish>(cursor, format, side);
    side.endRecord();
}

}  // namespace

const EditItem& nextDataItem(FormatCursor& cursor, RecordFormat format, RecordSide& side) {
    return *walk<WalkMode::FindData>(cursor, format, side);
}

void finishFormat(FormatCursor& cursor, RecordFormat format, RecordSide& side) {
    walk<WalkMode::Finish>(cursor, format, side);
}

void transferList(StatementKind direction, RecordFormat format, IoList list, RecordSide& side) {
    transferAll(direction, format, list, side);
}

void executeWrite(int unit, RecordFormat format, IoList list) {
    Connection& connection = beginStatement(unit, StatementKind::Write);
    WriteSide side(connection);
    transferAll(StatementKind::Write, format, list, side);
}

void executeRead(int unit, RecordFormat format, IoList list) {
    Connection& connection = beginStatement(unit, StatementKind::Read);
    ReadSide side(connection);
    transferAll(StatementKind::Read, format, list, side);
}

}  // namespace aki
