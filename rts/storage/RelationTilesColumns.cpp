#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/Char1Runtime.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/NumericRuntime.hpp"
#include "rts/runtime/types/RowFormat.hpp"
#include "rts/runtime/types/StringTarget.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include "rts/runtime/types/TypePromotions.hpp"
#include "rts/storage/RelationTiles.hpp"
#include <atomic>
#include <cmath>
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
/// 10^exponent as a double, exponent from 0 to 18
double powerOfTen(uint32_t exponent)
// Exact for these exponents
{
    double result = 1;
    for (uint32_t step = 0; step < exponent; ++step) result *= 10;
    return result;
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
/// A double truncated toward zero into 64 bits; 22003 when it does not fit
int64_t truncateDouble(double value)
// NaN fits nowhere
{
    if (!(value > -9223372036854775808.0 - 1024 && value < 9223372036854775808.0)) throw RuntimeException(sqlstate::NumericValueOutOfRange, "numeric overflow");
    return static_cast<int64_t>(value);
}
//---------------------------------------------------------------------------
/// The Numeric(18, s) type of an extraction kind 7 + s
TypeWord numericTypeOfKind(uint32_t kind)
// Not nullable: only the scale matters
{
    return typeword::make(SqlTypeId::Numeric, 18, static_cast<uint16_t>(kind - NumericKind));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RelationTiles::JSONBReader::init(JSONBReader* reader, const uint8_t* tileData, const uint8_t* strings, uint32_t tileHeaderSize, uint64_t stringAreaSize)
// The hold is taken before the tile info offset is read: a writer that
// rewrites the tile replaces both while it holds the tile exclusively
{
    new (reader) JSONBReader{tileData, strings, nullptr, nullptr, tileHeaderSize};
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
    try {
        if (offset >= stringAreaSize) throw RuntimeException(sqlstate::InternalError, sourceMessage(RelationTiles::sourcePath, "tile info outside the string file"));
        auto info = std::make_unique<TileInfo>();
        info->deserialize(strings + offset, stringAreaSize - offset);
        std::vector<TypeWord> types;
        for (auto& column : info->columnTypes()) types.push_back(column.second);
        auto rows = std::make_unique<RowFormat>();
        rows->setTypes(types.data(), static_cast<uint32_t>(types.size()));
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
int32_t RelationTiles::findExtractedColumn(const JSONBReader& reader, std::string_view path, TypeWord& requested)
// A column serves its own type, a double for a double, and text for
// anything but a timestamp
{
    if (!reader.tileInfo) return -1;
    auto columns = reader.tileInfo->columnTypes();
    bool textRequested = isTypeId(requested, SqlTypeId::Text);
    for (uint32_t index = 0; index < columns.size(); ++index) {
        TypeWord type = columns[index].second;
        bool candidate = typeword::withNullable(type, false) == typeword::withNullable(requested, false) || (isPromotableToDouble(type) && isPromotableToDouble(requested)) || (textRequested && !isTypeId(type, SqlTypeId::Timestamp));
        if (!candidate || columns[index].first != path) continue;
        requested = (requested & ~TypeWord(0xFFFFFFFF)) | extractionKindOf(type);
        return static_cast<int32_t>(index);
    }
    return -1;
}
//---------------------------------------------------------------------------
void RelationTiles::computeComputationLayout(JSONBReader* reader, ComputationLayout* layout, RuntimeString path, TypeWord requested)
// Only the state is written for a path the tile did not extract
{
    TemporaryRelease release{path};
    int32_t found = findExtractedColumn(*reader, path.view(), requested);
    if (found < 0) {
        bool absent = reader->tileInfo && reader->tileInfo->keyFilter && reader->tileInfo->keyFilter->hashCount && !reader->tileInfo->keyFilter->mayContain(path.view());
        layout->state = absent ? ComputationLayout::Absent : ComputationLayout::ParseDocuments;
        return;
    }
    const TileInfo& info = *reader->tileInfo;
    const RowFormat& rows = *reader->layout;
    const ExtractedColumn& column = info.entries[found];
    layout->address = reinterpret_cast<uint64_t>(reader->strings + info.blockEnd);
    layout->columnOffset = rows.getEntries()[found].offset;
    layout->nullOffset = rows.getDataSize();
    layout->kind = extractionKindOf(rows.getTypes()[found]);
    layout->nullBytes = rows.getNullByteCount();
    layout->nullBit = rows.getEntries()[found].nullBit;
    layout->state = !column.exact ? ComputationLayout::Inexact : column.hasGaps ? ComputationLayout::ExactWithGaps : ComputationLayout::ExactComplete;
}
//---------------------------------------------------------------------------
double RelationTiles::loadDouble(const uint8_t* base, const uint8_t* strings, uint64_t index, uint32_t kind)
// Double and Bool columns are read directly
{
    uint8_t status = 0;
    switch (kind) {
        case BigIntKind: return static_cast<double>(loadWord<int64_t>(base, index));
        case TimestampKind: return static_cast<double>(loadWord<int64_t>(base, index));
        case TextKind: return DoubleRuntime::input(loadString(base, strings, index), typeword::make(SqlTypeId::Double), nullptr);
        case JSONBKind: return JSONBRuntime::extractDouble(loadString(base, strings, index), &status);
        case BoolKind:
        case DoubleKind:
        case Char1Kind: refuseKind(kind, "loadDouble");
        default: return static_cast<double>(loadWord<int64_t>(base, index)) / powerOfTen(kind - NumericKind);
    }
}
//---------------------------------------------------------------------------
int64_t RelationTiles::loadInt(const uint8_t* base, const uint8_t* strings, uint64_t index, uint32_t kind)
// BigInt and Bool columns are read directly
{
    uint8_t status = 0;
    switch (kind) {
        case TimestampKind: return loadWord<int64_t>(base, index);
        case DoubleKind: return truncateDouble(loadWord<double>(base, index));
        case TextKind: return BigIntRuntime::input(loadString(base, strings, index), typeword::make(SqlTypeId::BigInt), nullptr);
        case JSONBKind: return JSONBRuntime::extractInt(loadString(base, strings, index), &status);
        case BoolKind:
        case BigIntKind:
        case Char1Kind: refuseKind(kind, "loadInt");
        default:
            if (kind == NumericKind) return loadWord<int64_t>(base, index);
            return truncateDouble(static_cast<double>(loadWord<int64_t>(base, index)) / powerOfTen(kind - NumericKind));
    }
}
//---------------------------------------------------------------------------
int64_t RelationTiles::loadNumeric(const uint8_t* base, const uint8_t* strings, uint64_t index, uint32_t kind, TypeWord requested)
// Integers are decimals of scale 0
{
    uint8_t status = 0;
    switch (kind) {
        case BigIntKind:
        case TimestampKind: return NumericRuntime::rescale(loadWord<int64_t>(base, index), numericTypeOfKind(NumericKind), requested);
        case DoubleKind: {
            uint32_t scale = typeword::isArray(requested) ? 0 : typeword::modifier2(requested);
            double factor = powerOfTen(scale), bound = 9223372036854775808.0 / factor, value = loadWord<double>(base, index);
            if (!(value >= -bound && value <= bound)) throw RuntimeException(sqlstate::NumericValueOutOfRange, "numeric overflow");
            return truncateDouble(value * factor);
        }
        case TextKind: return NumericRuntime::input(loadString(base, strings, index), requested, nullptr);
        case JSONBKind: return JSONBRuntime::extractNumeric(loadString(base, strings, index), requested, &status);
        case BoolKind:
        case Char1Kind: refuseKind(kind, "loadNumeric");
        default: return NumericRuntime::rescale(loadWord<int64_t>(base, index), numericTypeOfKind(kind), requested);
    }
}
//---------------------------------------------------------------------------
RuntimeString RelationTiles::loadText(const uint8_t* base, const uint8_t* strings, uint64_t index, uint32_t kind)
// Written by the type's output into a string target; Text and Bool columns are read directly
{
    if (kind == JSONBKind) return JSONBRuntime::extractText(loadString(base, strings, index));
    StringTarget target;
    TextRuntime::initializeStringTarget(&target);
    switch (kind) {
        case BigIntKind: BigIntRuntime::output(&target, typeword::make(SqlTypeId::BigInt), loadWord<int64_t>(base, index)); break;
        case TimestampKind: TimestampRuntime::output(&target, typeword::make(SqlTypeId::Timestamp), loadWord<uint64_t>(base, index)); break;
        case DoubleKind: DoubleRuntime::output(&target, typeword::make(SqlTypeId::Double), loadWord<double>(base, index)); break;
        case Char1Kind: {
            uint32_t code;
            std::memcpy(&code, base + 4 * index, sizeof(code));
            Char1Runtime::output(&target, typeword::make(SqlTypeId::Char1), code);
            break;
        }
        case BoolKind:
        case TextKind: refuseKind(kind, "loadText");
        default: NumericRuntime::output(&target, numericTypeOfKind(kind), loadWord<int64_t>(base, index)); break;
    }
    return TextRuntime::finishStringTarget(&target, 0);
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
