#include "recio/walk.h"

namespace aki {

using format_detail::transferAll;
using format_detail::walk;
using format_detail::WalkMode;

const EditItem& nextDataItem(FormatCursor& cursor, RecordFormat format, RecordSide& side) {
    return *walk<WalkMode::FindData>(cursor, format, side);
}

void finishFormat(FormatCursor& cursor, RecordFormat format, RecordSide& side) {
    walk<WalkMode::Finish>(cursor, format, side);
}

void transferList(StatementKind direction, RecordFormat format, IoList list, RecordSide& side) {
    transferAll(direction, format, list, side);
}

}  // namespace aki
