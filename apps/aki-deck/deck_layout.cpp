#include "apps/aki-deck/deck_layout.h"

#include <array>

#include "aki/deck.h"

namespace aki::deck {
namespace {

// The data items a format serves, counted while the program is built.
constexpr std::size_t dataUses(RecordFormat format) {
    std::size_t uses = 0;
    for (const EditItem& item : format) {
        if (item.isData()) uses += static_cast<std::size_t>(item.count);
    }
    return uses;
}

constexpr std::array<std::string_view, 1> kStreamNameFields{"streamName"};
constexpr std::array<std::string_view, 3> kFirstParameterFields{"ioReciprocal", "ho", "distanceOffset"};
constexpr std::array<std::string_view, 5> kSecondParameterFields{"x1", "x2", "d1", "d2", "endFlag"};
constexpr std::array<std::string_view, 2> kStationCountFields{"stationCount", "firstBedElevation"};
constexpr std::array<std::string_view, 2> kStationFields{"stationName", "distance"};

// Each read statement lists one item per data use of its format.
static_assert(dataUses(kStreamNameRecord) == kStreamNameFields.size());
static_assert(dataUses(kFirstParameterRecord) == kFirstParameterFields.size());
static_assert(dataUses(kSecondParameterRecord) == kSecondParameterFields.size());
static_assert(dataUses(kStationCountRecord) == kStationCountFields.size());
static_assert(dataUses(kStationRecord) == kStationFields.size());

const RecordLayout kLayouts[] = {
    {RecordRole::StreamName, kStreamNameRecord, "streamName", "stream name", kStreamNameFields},
    {RecordRole::FirstParameters, kFirstParameterRecord, "firstParameters", "first parameters", kFirstParameterFields},
    {RecordRole::SecondParameters, kSecondParameterRecord, "secondParameters", "second parameters",
     kSecondParameterFields},
    {RecordRole::StationCount, kStationCountRecord, "stationCount", "station count", kStationCountFields},
    {RecordRole::Station, kStationRecord, "station", "station", kStationFields},
};

}  // namespace

const RecordLayout& layoutOf(RecordRole role) {
    return kLayouts[static_cast<std::size_t>(role)];
}

const RecordLayout* layoutOfFormat(RecordFormat format) {
    for (const RecordLayout& layout : kLayouts) {
        if (layout.format.data() == format.data()) return &layout;
    }
    return nullptr;
}

std::vector<EditItem> dataFields(RecordFormat format) {
    std::vector<EditItem> fields;
    for (const EditItem& item : format) {
        if (!item.isData()) continue;
        for (std::int32_t k = 0; k < item.count; ++k) fields.push_back(item);
    }
    return fields;
}

std::string editText(const EditItem& field) {
    const char letter = field.kind == EditKind::CharField ? 'A' : field.kind == EditKind::IntField ? 'I' : 'F';
    std::string text(1, letter);
    text += std::to_string(field.width);
    if (field.kind == EditKind::RealField) text += "." + std::to_string(field.decimals);
    return text;
}

}  // namespace aki::deck
