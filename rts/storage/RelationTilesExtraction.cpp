#include "infra/util/FormatText.hpp"
#include "infra/util/SanitizerSync.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/JSONBFormat.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/RowFormat.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationTiles.hpp"
#include "rts/storage/TileAnalysis.hpp"
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A key path of the tile and its occurrences there
struct TilePathItem {
    /// The encoded path
    std::string_view path;
    /// The occurrences, low 32 bits
    uint32_t count;
};
//---------------------------------------------------------------------------
/// How one entry of a tile info is extracted
struct ExtractionTarget {
    /// The path's components, each a key of a member or an element's index
    std::vector<std::string> components;
    /// The SQL type of the column
    TypeWord type;
    /// The slot width in the extracted columns
    uint32_t width;
    /// The row offset in the extracted columns' row layout
    uint32_t offset;
    /// The null bit
    uint32_t nullBit;
    /// Is the slot a 16-byte string value?
    bool isString;
};
//---------------------------------------------------------------------------
/// A converted value: the fixed-width bits, or the string bytes of a text column
struct ExtractedValue {
    /// The bits of a fixed-width value, zero-extended
    uint64_t bits = 0;
    /// The bytes of a string value
    std::string_view text;
};
//---------------------------------------------------------------------------
/// Converts the jsonb value found at a path into the column's type. Only a
/// value of the JSON kind the column stands for converts (an integer for
/// BigInt, a decimal string of the column's scale for Numeric, a float for
/// Double, a one-character string for Char1, a boolean for Bool, a string
/// for Text; Timestamp takes whatever the timestamp conversion accepts), so
/// that a stored value is the document's own value: the loads can then
/// convert it to any other type exactly as the document would be converted.
bool convertExtracted(const ExtractionTarget& target, RuntimeString value, ExtractedValue& result)
// The status byte starts at 1: failures are reported, never raised
{
    auto position = reinterpret_cast<const uint8_t*>(value.data());
    uint8_t header = *position;
    uint8_t status = 1;
    switch (static_cast<SqlTypeId>(typeword::id(target.type))) {
        case SqlTypeId::BigInt:
            if (JSONBFormat::typeOf(header) != JSONBFormat::PositiveInteger && JSONBFormat::typeOf(header) != JSONBFormat::NegativeInteger) return false;
            result.bits = static_cast<uint64_t>(JSONBRuntime::extractInt(value, &status));
            break;
        case SqlTypeId::Numeric:
            if ((header != JSONBFormat::NumericString && header != JSONBFormat::NegativeNumericString) || value.length() < 2 || (position[1] & 0x0F) != typeword::modifier2(target.type)) return false;
            result.bits = static_cast<uint64_t>(JSONBRuntime::extractNumeric(value, target.type, &status));
            break;
        case SqlTypeId::Double: {
            if (header != JSONBFormat::Half && header != JSONBFormat::Float && header != JSONBFormat::Double) return false;
            double number = JSONBRuntime::extractDouble(value, &status);
            std::memcpy(&result.bits, &number, sizeof(number));
            break;
        }
        case SqlTypeId::Char1:
            if (header != JSONBFormat::Char) return false;
            result.bits = JSONBRuntime::extractChar1(value, &status);
            break;
        case SqlTypeId::Timestamp:
            // Timestamp texts and counts; containers and other scalars never convert
            if (JSONBFormat::typeOf(header) != JSONBFormat::String && JSONBFormat::typeOf(header) != JSONBFormat::PositiveInteger && header != JSONBFormat::NumericString && header != JSONBFormat::Timestamp && header != JSONBFormat::Char) return false;
            result.bits = JSONBRuntime::extractTimestamp(value, &status);
            break;
        case SqlTypeId::Bool:
            if (header != JSONBFormat::True && header != JSONBFormat::False) return false;
            result.bits = header == JSONBFormat::True;
            return true;
        case SqlTypeId::Text:
            if (JSONBFormat::typeOf(header) != JSONBFormat::String) return false;
            result.text = std::string_view(reinterpret_cast<const char*>(position) + 1 + JSONBFormat::sizedExtra(JSONBFormat::infoOf(header)), JSONBFormat::readSized(position));
            return true;
        default: return false;
    }
    return status == 2;
}
//---------------------------------------------------------------------------
/// The value at a path of a document as an access by the path's own
/// component kinds reaches it; the empty value when the path is missing.
/// A component that names an element index is a position: it enters
/// arrays only, and throughMember tells that an object member of that name
/// lay on the path, whose value a positional access does not see. Other
/// components enter objects only, as member accesses do
RuntimeString walkPath(RuntimeString document, const std::vector<std::string>& components, bool& throughMember)
// Each component goes in as a transient key; the document is not a temporary
{
    RuntimeString value = document;
    throughMember = false;
    for (auto& component : components) {
        if (!value.length()) break;
        unsigned type = JSONBFormat::typeOf(*reinterpret_cast<const uint8_t*>(value.data()));
        int32_t index = TileKeyPath::elementIndex(component);
        if (type == JSONBFormat::Array) {
            if (index < 0) return RuntimeString{};
            value = JSONBRuntime::lookupInArray(value, index);
        } else {
            throughMember |= type == JSONBFormat::Object && index >= 0;
            value = JSONBRuntime::lookupByKeyText(value, RuntimeString::create(component.data(), static_cast<uint32_t>(component.size()), RuntimeString::Transient));
        }
    }
    return value;
}
//---------------------------------------------------------------------------
/// Does the slot of a summary hold the path?
template <typename Slot>
bool summaryHoldsPath(const Slot& slot, std::string_view path)
// Free slots have length 0 and never match
{
    return slot.pathLength && slot.pathLength == path.size() && slot.path.size() == path.size() && !std::memcmp(slot.path.begin(), path.data(), path.size());
}
//---------------------------------------------------------------------------
/// The slot of a summary that holds the path, else the one it replaces; true when it holds it
template <typename Slot, size_t count>
bool summarySlotFor(std::array<Slot, count>& slots, std::string_view path, uint32_t& index)
// Space-Saving: a new path takes the slot of the smallest count + last tile
{
    for (index = 0; index < count; ++index)
        if (summaryHoldsPath(slots[index], path)) return true;
    index = summarySlotToReplace(slots.data(), count);
    return false;
}
//---------------------------------------------------------------------------
/// Copies a path into a slot's path copy
template <typename Slot>
void setSummaryPath(Slot& slot, std::string_view path)
// The length too
{
    slot.path.clear();
    for (char c : path) slot.path.push_back(static_cast<uint8_t>(c));
    slot.pathLength = static_cast<uint32_t>(path.size());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RelationTiles::writeTileExtraction(Writer& writer, TileAnalysis& state, TileInfo& info)
// The data and the tile info are complete before the offset is published;
// the summaries follow under the mutex
{
    if (info.entries.empty()) return;
    RelationTiles& relation = *writer.relation;
    const RelationLayout& layout = *relation.layout;
    uint64_t tuples = relation.tuplesPerTile();

    // The key filter and the tile's paths
    info.keyFilter = TileKeyFilter::forPathCount(state.pathsById->size());
    std::vector<TilePathItem> tilePaths;
    for (auto& [id, keyPath] : *state.pathsById) {
        auto count = state.tilePathCounts.find(id);
        if (count == state.tilePathCounts.end()) continue;
        tilePaths.push_back({keyPath.bytes(), static_cast<uint32_t>(count->second)});
        info.keyFilter->add(keyPath.bytes());
    }

    // The extracted columns' row layout, every column nullable
    std::vector<TypeWord> types;
    for (auto& column : info.columnTypes()) types.push_back(column.second);
    RowFormat rows;
    rows.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    std::vector<ExtractionTarget> targets(info.entries.size());
    for (uint32_t index = 0; index < targets.size(); ++index) {
        auto& target = targets[index];
        uint32_t end = (index + 1 < targets.size()) ? rows.getEntries()[index + 1].offset : rows.getDataSize();
        target.components = TileKeyPath::decode(info.entries[index].nameView());
        target.type = types[index];
        target.offset = rows.getEntries()[index].offset;
        target.width = end - target.offset;
        target.nullBit = rows.getEntries()[index].nullBit;
        target.isString = isTypeId(target.type, SqlTypeId::Text) || target.width == 16;
    }
    uint64_t nullOffset = rows.getDataSize(), nullBytes = rows.getNullByteCount();
    uint64_t areaSize = tuples * rows.getTotalSize();

    // The space: the tile info, then the column data, all values NULL
    uint64_t infoSize = info.serializedSize();
    uint64_t infoOffset, dataOffset;
    {
        std::lock_guard lock(relation.relationMutex);
        infoOffset = reserveBuildingString(writer, areaSize + infoSize);
        dataOffset = infoOffset + infoSize;
        uint8_t* area = writer.strings + dataOffset;
        std::memset(area, 0, nullOffset * tuples);
        std::memset(area + nullOffset * tuples, 0xFF, nullBytes * tuples);
    }
    info.blockEnd = dataOffset;

    // The documents are read through snapshots taken now: their bytes never
    // change. Values are written under the mutex into the current string
    // mapping: a growth that moves the mapping copies it under the mutex
    auto dataSnapshot = relation.dataView.mapping();
    auto documentSnapshot = relation.stringView.mapping();
    auto target = documentSnapshot;
    const uint8_t* tileData = reinterpret_cast<const uint8_t*>(dataSnapshot->getAddress()) + TileFormat::tileBlockOffset(state.tile, relation.tileShift, layout.tupleSize) + TileFormat::tileHeaderSize;
    const uint8_t* documentArea = reinterpret_cast<const uint8_t*>(documentSnapshot->getAddress()) + TileFormat::stringHeaderSize;
    uint64_t documentAreaSize = documentSnapshot->getLength() - TileFormat::stringHeaderSize;
    std::vector<uint64_t> failures(targets.size()), gaps(targets.size());
    // The current string mapping; the caller holds the mutex
    auto currentTarget = [&]() {
        if (relation.stringView.version() != target->getVersion()) target = relation.stringView.mapping();
        return reinterpret_cast<uint8_t*>(target->getAddress()) + TileFormat::stringHeaderSize;
    };

    auto storeValue = [&](uint32_t index, uint64_t j, const ExtractedValue& value) {
        const ExtractionTarget& entry = targets[index];
        std::lock_guard lock(relation.relationMutex);
        RuntimeString stored{};
        uint64_t longOffset = 0;
        if (entry.isString) {
            stored = RuntimeString::create(value.text.data(), static_cast<uint32_t>(value.text.size()), RuntimeString::Persistent);
            if (!stored.isInline()) longOffset = reserveBuildingString(writer, value.text.size());
        }
        uint8_t* strings = currentTarget();
        uint8_t* area = strings + dataOffset;
        area[nullOffset * tuples + j * nullBytes + entry.nullBit / 8] &= static_cast<uint8_t>(~(1u << (entry.nullBit % 8)));
        uint8_t* slot = area + entry.offset * tuples + j * entry.width;
        if (entry.isString) {
            if (!stored.isInline()) {
                std::memcpy(strings + longOffset, value.text.data(), value.text.size());
                stored.word1 = longOffset;
            }
            std::memcpy(slot, &stored, sizeof(stored));
        } else {
            std::memcpy(slot, &value.bits, entry.width);
        }
    };

    // One pass over the documents per jsonb column with entries
    std::vector<uint32_t> columns;
    for (auto& entry : info.entries)
        if (std::find(columns.begin(), columns.end(), entry.column) == columns.end()) columns.push_back(entry.column);
    std::sort(columns.begin(), columns.end());
    for (uint32_t column : columns) {
        RelationLayout::CopyEntry copy{};
        bool found = false;
        layout.forEachCopyEntry([&](const RelationLayout::CopyEntry& candidate) {
            if (candidate.column == column && !found) copy = candidate, found = true;
        });
        if (!found || !RelationLayout::isStringKind(copy.kind)) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(RelationTiles::sourcePath, "extracted column of column {0}, which holds no documents"), column));
        for (uint64_t j = 0; j < tuples; ++j) {
            if (RelationLayout::isNullableKind(copy.kind) && RelationLayout::testNullBit(tileData + uint64_t(layout.nullOffset) * tuples + j * layout.nullBytes, copy.nullBit)) continue;
            RuntimeString document;
            std::memcpy(&document, tileData + uint64_t(copy.tupleOffset) * tuples + j * sizeof(RuntimeString), sizeof(document));
            if (!document.isInline()) {
                // A long document lies in the string area; one that would leave it has no paths
                if (document.word1 > documentAreaSize || document.length() > documentAreaSize - document.word1) document = RuntimeString{};
                else document.word1 = reinterpret_cast<uint64_t>(documentArea + document.word1);
            }
            for (uint32_t index = 0; index < targets.size(); ++index) {
                if (info.entries[index].column != column) continue;
                ExtractedColumn& entry = info.entries[index];
                bool throughMember = false;
                RuntimeString value = walkPath(document, targets[index].components, throughMember);
                ExtractedValue converted;
                // A member's value stays out: the column serves positional accesses
                if (!value.length() || throughMember || !convertExtracted(targets[index], value, converted)) {
                    if (value.length()) ++failures[index];
                    ++gaps[index];
                    TileSketch::addMissing(entry.registers, targets[index].isString || targets[index].width == 16);
                    continue;
                }
                if (targets[index].isString) TileSketch::add(entry.registers, TileSketch::hashBytes(converted.text));
                else TileSketch::add(entry.registers, TileSketch::hashFixed(converted.bits));
                storeValue(index, j, converted);
            }
        }
    }
    for (uint32_t index = 0; index < targets.size(); ++index) {
        info.entries[index].exact = !failures[index];
        info.entries[index].hasGaps = gaps[index] != 0;
    }

    std::lock_guard lock(relation.relationMutex);
    // The tile info, in front of its data
    info.serialize(currentTarget() + infoOffset);
    // Publication: readers that see the offset see the complete tile info.
    // The latch word is left alone: readers may hold the tile right now
    auto data = relation.dataView.mapping();
    uint8_t* header = reinterpret_cast<uint8_t*>(data->getAddress());
    TileHeader::tileInfoOffset(header + TileFormat::tileBlockOffset(state.tile, relation.tileShift, layout.tupleSize)).store(infoOffset, std::memory_order_release);
    // A scan may load the offset through an older mapping of the same file page
    sanitizerRelease(&relation);

    // The summaries
    for (uint32_t index = 0; index < info.entries.size(); ++index) {
        const ExtractedColumn& entry = info.entries[index];
        uint32_t slotIndex;
        bool held = summarySlotFor(relation.extractedPaths, entry.nameView(), slotIndex);
        ExtractedSummary& chosen = relation.extractedPaths[slotIndex];
        if (held) {
            TileSketch::merge(chosen.registers, entry.registers);
        } else {
            std::memcpy(chosen.registers, entry.registers, sizeof(chosen.registers));
            setSummaryPath(chosen, entry.nameView());
            chosen.pathOffset = info.nameAddress(index);
        }
        chosen.count += 1;
        chosen.lastTile = state.tile;
    }
    for (auto& item : tilePaths) {
        uint32_t slotIndex;
        bool held = summarySlotFor(relation.frequentPaths, item.path, slotIndex);
        FrequentSummary& chosen = relation.frequentPaths[slotIndex];
        if (!held) {
            uint64_t offset = reserveBuildingString(writer, item.path.size());
            std::memcpy(writer.strings + offset, item.path.data(), item.path.size());
            setSummaryPath(chosen, item.path);
            chosen.pathOffset = offset;
        }
        chosen.count += item.count;
        chosen.lastTile = state.tile;
    }
    for (uint32_t index = 0; index < relation.extractedPaths.size(); ++index) relation.extractedPaths[index].store(header, index);
    for (uint32_t index = 0; index < relation.frequentPaths.size(); ++index) relation.frequentPaths[index].store(header, index);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
