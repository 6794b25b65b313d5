#include "infra/util/FormatText.hpp"
#include "infra/util/SanitizerSync.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/JSONBFormat.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/NumericRuntime.hpp"
#include "rts/runtime/types/RowFormat.hpp"
#include "rts/runtime/types/StringTarget.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include "rts/runtime/types/TypePromotions.hpp"
#include "rts/storage/RelationTiles.hpp"
#include <atomic>
#include <cstring>
#include <new>
#include <thread>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The header of the tile whose data starts at tileData
uint8_t* tileBlock(const uint8_t* tileData, uint32_t tileHeaderSize)
// The reader changes only the latch word, and only atomically
{
    return const_cast<uint8_t*>(tileData) - tileHeaderSize;
}
//---------------------------------------------------------------------------
/// The extraction kinds of the value types of extracted columns
enum ExtractionKind : uint32_t { BoolKind = 0, DoubleKind = 1, TextKind = 2, BigIntKind = 3, JSONBKind = 4, TimestampKind = 5, Char1Kind = 6, NumericKind = 7 };
//---------------------------------------------------------------------------
/// The extraction kind of an extracted column's type
uint32_t extractionKindOf(TypeWord type)
// Numeric counts its scale
{
    return static_cast<uint32_t>(jsonbExtractionKind(static_cast<SqlTypeId>(typeword::id(type)), typeword::modifier2(type)));
}
//---------------------------------------------------------------------------
/// The 8-byte value at base + 8 x index
template <typename T>
T loadWord(const uint8_t* base, uint64_t index)
// Unaligned reads are fine on every supported machine, memcpy says so
{
    T value;
    std::memcpy(&value, base + 8 * index, sizeof(T));
    return value;
}
//---------------------------------------------------------------------------
/// The 16-byte string value at base + 8 x index, a long one pointing into the string area
RuntimeString loadString(const uint8_t* base, const uint8_t* strings, uint64_t index)
// Stored long strings hold string offsets; the area outlives the call
{
    RuntimeString value;
    std::memcpy(&value, base + 8 * index, sizeof(value));
    if (!value.isInline()) value.word1 = reinterpret_cast<uint64_t>(strings + value.word1);
    return value;
}
//---------------------------------------------------------------------------
/// Raises the refusal of a kind that generated code reads directly
[[noreturn]] void refuseKind(uint32_t kind, const char* load)
// An internal error: the code generation never asks for it
{
    throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(RelationTiles::sourcePath, "{0} cannot load extraction kind {1}"), load, kind));
}
//---------------------------------------------------------------------------
/// The Numeric(18, s) type of an extraction kind 7 + s
TypeWord numericTypeOfKind(uint32_t kind)
// Not nullable: only the scale matters
{
    return typeword::make(SqlTypeId::Numeric, 18, static_cast<uint16_t>(kind - NumericKind));
}
//---------------------------------------------------------------------------
/// Is the value of a column of the kind the document's own jsonb scalar?
/// The extraction stores only values of the JSON kind the column stands
/// for, so that these loads convert them as the documents would be converted
bool holdsDocumentScalar(uint32_t kind)
// Numeric scales beyond 15 have no decimal string kind
{
    return kind == BigIntKind || kind == DoubleKind || kind == Char1Kind || kind == BoolKind || (kind >= NumericKind && kind <= NumericKind + 15);
}
//---------------------------------------------------------------------------
/// The stored value of tuple index of a column of a kind that
/// holdsDocumentScalar accepts, encoded again as its jsonb scalar (at most
/// 10 bytes, so held inside the result). Values of 8 bytes lie at base + 8 x
/// index, Char1 values at base + 4 x index, Bool values at base + index
RuntimeString documentScalar(const uint8_t* base, uint64_t index, uint32_t kind)
// Integers as types 2 and 3, decimals as decimal strings of their scale
{
    uint8_t bytes[RuntimeString::inlineCapacity];
    uint8_t* end = bytes;
    switch (kind) {
        case BigIntKind: {
            int64_t value = loadWord<int64_t>(base, index);
            end = (value >= 0) ? JSONBFormat::writeSized(bytes, JSONBFormat::PositiveInteger, static_cast<uint64_t>(value)) : JSONBFormat::writeSized(bytes, JSONBFormat::NegativeInteger, ~static_cast<uint64_t>(value));
            break;
        }
        case DoubleKind:
            bytes[0] = JSONBFormat::Double;
            std::memcpy(bytes + 1, base + 8 * index, 8);
            end = bytes + 9;
            break;
        case Char1Kind:
            bytes[0] = JSONBFormat::Char;
            bytes[1] = base[4 * index];
            end = bytes + 2;
            break;
        case BoolKind:
            bytes[0] = base[index] ? JSONBFormat::True : JSONBFormat::False;
            end = bytes + 1;
            break;
        default: {
            int64_t value = loadWord<int64_t>(base, index);
            uint64_t magnitude = (value < 0) ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            unsigned width = JSONBFormat::bytesFor(magnitude);
            bytes[0] = (value < 0) ? JSONBFormat::NegativeNumericString : JSONBFormat::NumericString;
            bytes[1] = static_cast<uint8_t>(((width - 1) << 4) | (kind - NumericKind));
            end = JSONBFormat::writeNumber(bytes + 2, magnitude, width);
            break;
        }
    }
    return RuntimeString::create(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(end - bytes), RuntimeString::Persistent);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RelationTiles::JSONBReader::init(JSONBReader* reader, const uint8_t* tileData, const Reader* scan, uint32_t tileHeaderSize)
// The hold is taken before the tile info offset is read: a writer that
// rewrites the tile replaces both while it holds the tile exclusively
{
    new (reader) JSONBReader{tileData, nullptr, nullptr, nullptr, tileHeaderSize};
    auto latch = TileHeader::latchWord(tileBlock(tileData, tileHeaderSize));
    uint64_t value = latch.load(std::memory_order_acquire);
    while (true) {
        if (value & TileFormat::writerLatchBit) {
            // A writer rewrites the tile, which takes a while
            std::this_thread::yield();
            value = latch.load(std::memory_order_acquire);
            continue;
        }
        if (latch.compare_exchange_weak(value, value + 1, std::memory_order_acquire)) break;
    }
    uint64_t offset = TileHeader::tileInfoOffset(tileBlock(tileData, tileHeaderSize)).load(std::memory_order_acquire);
    if (offset == TileFormat::noTileInfo) return;
    // The scan's snapshot of the tiles may be an older mapping of the file
    // than the one the offset was published through
    sanitizerAcquire(scan->relation);
    try {
        // The offset was published after every byte of the tile info had
        // reached the mapping current then. The scan's snapshot holds them
        // while no growth has replaced it since (its length follows growths
        // in place); a growth that moves the mapping bumps the version first
        const RelationTiles& relation = *scan->relation;
        const FileViewMapping* strings = scan->stringSnapshot.get();
        if (strings->getVersion() != relation.stringView.version()) strings = scan->keepCurrentStrings();
        reader->strings = reinterpret_cast<const uint8_t*>(strings->getAddress()) + TileFormat::stringHeaderSize;
        uint64_t areaSize = strings->getLength() - TileFormat::stringHeaderSize;
        if (offset >= areaSize) throw RuntimeException(sqlstate::InternalError, sourceMessage(RelationTiles::sourcePath, "tile info outside the string file"));
        auto info = std::make_unique<TileInfo>();
        info->deserialize(reader->strings + offset, areaSize - offset);
        std::vector<TypeWord> types;
        for (auto& column : info->columnTypes()) types.push_back(column.second);
        auto rows = std::make_unique<RowFormat>();
        rows->setTypes(types.data(), static_cast<uint32_t>(types.size()));
        uint64_t columnBytes = relation.tuplesPerTile() * rows->getTotalSize();
        if (info->blockEnd > areaSize || columnBytes > areaSize - info->blockEnd) throw RuntimeException(sqlstate::InternalError, sourceMessage(RelationTiles::sourcePath, "extracted columns outside the string file"));
        reader->tileInfo = std::move(info);
        reader->layout = std::move(rows);
    } catch (...) {
        destroy(reader);
        throw;
    }
}
//---------------------------------------------------------------------------
void RelationTiles::JSONBReader::destroy(JSONBReader* reader)
// Releases the hold, then the tile info
{
    TileHeader::latchWord(tileBlock(reader->tileData, reader->tileHeaderSize)).fetch_sub(1, std::memory_order_release);
    reader->~JSONBReader();
}
//---------------------------------------------------------------------------
int32_t RelationTiles::findExtractedColumn(const JSONBReader& reader, std::string_view path, TypeWord& requested, uint32_t column)
// A column serves its own type, a double for a double, and text for
// anything but a timestamp; a column of another type only where a load
// converts it (Double, Text, BigInt, Numeric), and a timestamp column only
// a timestamp, since its values came from texts the other types read differently
{
    if (!reader.tileInfo) return -1;
    int32_t requestedKind = typeword::isArray(requested) ? -1 : jsonbExtractionKind(static_cast<SqlTypeId>(typeword::id(requested)), typeword::modifier2(requested));
    if (requestedKind < 0) return -1;
    bool converted = requestedKind == DoubleKind || requestedKind == TextKind || requestedKind == BigIntKind || requestedKind >= static_cast<int32_t>(NumericKind);
    auto columns = reader.tileInfo->columnTypes();
    bool textRequested = isTypeId(requested, SqlTypeId::Text);
    for (uint32_t index = 0; index < columns.size(); ++index) {
        TypeWord type = columns[index].second;
        uint32_t kind = extractionKindOf(type);
        bool candidate = typeword::withNullable(type, false) == typeword::withNullable(requested, false) || (isPromotableToDouble(type) && isPromotableToDouble(requested)) || (textRequested && !isTypeId(type, SqlTypeId::Timestamp));
        bool loadable = kind == static_cast<uint32_t>(requestedKind) || (converted && kind != TimestampKind);
        if (!candidate || !loadable || reader.tileInfo->entries[index].column != column || columns[index].first != path) continue;
        requested = (requested & ~TypeWord(0xFFFFFFFF)) | kind;
        return static_cast<int32_t>(index);
    }
    return -1;
}
//---------------------------------------------------------------------------
void RelationTiles::computeComputationLayout(JSONBReader* reader, ComputationLayout* layout, RuntimeString path, TypeWord requested)
// Only the state is written for a path the tile did not extract; the key
// filter holds the paths of every document column of the tile
{
    TemporaryRelease release{path};
    int32_t found = findExtractedColumn(*reader, path.view(), requested, layout->column);
    if (found < 0) {
        bool absent = reader->tileInfo && reader->tileInfo->keyFilter && reader->tileInfo->keyFilter->hashCount && !reader->tileInfo->keyFilter->mayContain(path.view());
        layout->state = absent ? ComputationLayout::Absent : ComputationLayout::ParseDocuments;
        return;
    }
    const TileInfo& info = *reader->tileInfo;
    const RowFormat& rows = *reader->layout;
    const ExtractedColumn& entry = info.entries[found];
    layout->address = reinterpret_cast<uint64_t>(reader->strings + info.blockEnd);
    layout->columnOffset = rows.getEntries()[found].offset;
    layout->nullOffset = rows.getDataSize();
    layout->kind = extractionKindOf(rows.getTypes()[found]);
    layout->nullBytes = rows.getNullByteCount();
    layout->nullBit = rows.getEntries()[found].nullBit;
    layout->state = !entry.exact ? ComputationLayout::Inexact : entry.hasGaps ? ComputationLayout::ExactWithGaps : ComputationLayout::ExactComplete;
    layout->strings = reinterpret_cast<uint64_t>(reader->strings);
}
//---------------------------------------------------------------------------
double RelationTiles::loadDouble(const uint8_t* base, const uint8_t* strings, uint64_t index, uint32_t kind)
// Double columns are read directly
{
    uint8_t status = 0;
    switch (kind) {
        case TimestampKind: return static_cast<double>(loadWord<int64_t>(base, index));
        case TextKind: return DoubleRuntime::input(loadString(base, strings, index), typeword::make(SqlTypeId::Double), nullptr);
        case JSONBKind: return JSONBRuntime::extractDouble(loadString(base, strings, index), &status);
        case DoubleKind: refuseKind(kind, "loadDouble");
        default:
            if (!holdsDocumentScalar(kind)) refuseKind(kind, "loadDouble");
            return JSONBRuntime::extractDouble(documentScalar(base, index, kind), &status);
    }
}
//---------------------------------------------------------------------------
int64_t RelationTiles::loadInt(const uint8_t* base, const uint8_t* strings, uint64_t index, uint32_t kind)
// BigInt columns are read directly
{
    uint8_t status = 0;
    switch (kind) {
        case TimestampKind: return loadWord<int64_t>(base, index);
        case TextKind: return BigIntRuntime::input(loadString(base, strings, index), typeword::make(SqlTypeId::BigInt), nullptr);
        case JSONBKind: return JSONBRuntime::extractInt(loadString(base, strings, index), &status);
        case BigIntKind: refuseKind(kind, "loadInt");
        default:
            if (!holdsDocumentScalar(kind)) refuseKind(kind, "loadInt");
            return JSONBRuntime::extractInt(documentScalar(base, index, kind), &status);
    }
}
//---------------------------------------------------------------------------
int64_t RelationTiles::loadNumeric(const uint8_t* base, const uint8_t* strings, uint64_t index, uint32_t kind, TypeWord requested)
// Timestamps are decimals of scale 0
{
    uint8_t status = 0;
    switch (kind) {
        case TimestampKind: return NumericRuntime::rescale(loadWord<int64_t>(base, index), numericTypeOfKind(NumericKind), requested);
        case TextKind: return NumericRuntime::input(loadString(base, strings, index), requested, nullptr);
        case JSONBKind: return JSONBRuntime::extractNumeric(loadString(base, strings, index), requested, &status);
        default:
            if (!holdsDocumentScalar(kind)) refuseKind(kind, "loadNumeric");
            return JSONBRuntime::extractNumeric(documentScalar(base, index, kind), requested, &status);
    }
}
//---------------------------------------------------------------------------
RuntimeString RelationTiles::loadText(const uint8_t* base, const uint8_t* strings, uint64_t index, uint32_t kind)
// The text a document gives for the value; Text columns are read directly
{
    switch (kind) {
        case JSONBKind: return JSONBRuntime::extractText(loadString(base, strings, index));
        case TimestampKind: {
            StringTarget target;
            TextRuntime::initializeStringTarget(&target);
            TimestampRuntime::output(&target, typeword::make(SqlTypeId::Timestamp), loadWord<uint64_t>(base, index));
            return TextRuntime::finishStringTarget(&target, 0);
        }
        case TextKind: refuseKind(kind, "loadText");
        default:
            if (!holdsDocumentScalar(kind)) refuseKind(kind, "loadText");
            return JSONBRuntime::extractText(documentScalar(base, index, kind));
    }
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor RelationTiles::Descriptors::insert = RuntimeFunctionDescriptor::describe("insert", &RelationTiles::insert, 0);
const RuntimeFunctionDescriptor RelationTiles::Descriptors::setupInsert = RuntimeFunctionDescriptor::describe("setupInsert", &RelationTiles::setupInsert, 0);
const RuntimeFunctionDescriptor RelationTiles::Descriptors::initializeInsertLocalState = RuntimeFunctionDescriptor::describe("initializeInsertLocalState", &RelationTiles::initializeInsertLocalState, 0);
const RuntimeFunctionDescriptor RelationTiles::Descriptors::destroyInsertLocalState = RuntimeFunctionDescriptor::describe("destroyInsertLocalState", &RelationTiles::destroyInsertLocalState, 0);
const RuntimeFunctionDescriptor RelationTiles::Descriptors::attachReader = RuntimeFunctionDescriptor::describe("attachReader", &RelationTiles::attachReader, 0);
const RuntimeFunctionDescriptor RelationTiles::Descriptors::detachReader = RuntimeFunctionDescriptor::describe("detachReader", &RelationTiles::detachReader, 0);
const RuntimeFunctionDescriptor RelationTiles::Descriptors::computeComputationLayout = RuntimeFunctionDescriptor::describe("computeComputationLayout", &RelationTiles::computeComputationLayout, 0);
const RuntimeFunctionDescriptor RelationTiles::Descriptors::loadDouble = RuntimeFunctionDescriptor::describe("loadDouble", &RelationTiles::loadDouble, 0);
const RuntimeFunctionDescriptor RelationTiles::Descriptors::loadInt = RuntimeFunctionDescriptor::describe("loadInt", &RelationTiles::loadInt, 0);
const RuntimeFunctionDescriptor RelationTiles::Descriptors::loadNumeric = RuntimeFunctionDescriptor::describe("loadNumeric", &RelationTiles::loadNumeric, 0);
const RuntimeFunctionDescriptor RelationTiles::Descriptors::loadText = RuntimeFunctionDescriptor::describe("loadText", &RelationTiles::loadText, 0);
const RuntimeFunctionDescriptor RelationTiles::Reader::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RelationTiles::Reader::init, 0);
const RuntimeFunctionDescriptor RelationTiles::Reader::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RelationTiles::Reader::destroy, 0);
const RuntimeFunctionDescriptor RelationTiles::JSONBReader::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RelationTiles::JSONBReader::init, 0);
const RuntimeFunctionDescriptor RelationTiles::JSONBReader::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RelationTiles::JSONBReader::destroy, 0);
const RuntimeFunctionDescriptor RelationTiles::Writer::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RelationTiles::Writer::destroy, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
