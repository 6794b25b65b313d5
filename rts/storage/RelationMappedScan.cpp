#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/IRType.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationMapped.hpp"
#include "rts/storage/SelectionPrimitives.hpp"
#include <algorithm>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The restriction kinds a reader evaluates
enum RestrictionKind : uint32_t {
    NoneQualifies = 0,
    IsNotNull = 1,
    Equal = 2,
    NotEqual = 3,
    IsNotDistinctFrom = 4,
    IsDistinctFrom = 5,
    /// <, <=, >, >= follow in this order
    Less = 6,
    /// The four bounded ranges follow in the order of their selection entries
    ClosedRange = 10,
    /// The last kind; higher kinds are ignored
    OpenRange = 13
};
//---------------------------------------------------------------------------
/// Applies one restriction to a segment of count rows of a block (in range
/// form or explicit); returns the number of rows that remain
uint32_t applyRestriction(const RelationReader::Restriction& restriction, const RelationReader::RestrictionValue& value, const RelationLayout& layout, const uint8_t* block, const uint8_t* strings, uint32_t count, uint32_t* positions)
// The value entries, then IS NOT NULL for nullable columns, whose NULL slots hold zeros
{
    const RelationLayout::Column& column = layout.columns[restriction.column];
    const uint8_t* region = block + column.blockOffset;
    const uint8_t* nullIndicators = block + static_cast<uint64_t>(layout.nullOffset) * RelationMapped::blockSize;
    NullDescriptor descriptor{layout.nullBytes, column.nullBit >> 3, static_cast<uint8_t>(1u << (column.nullBit & 7))};
    TypeWord type = restriction.type;
    bool nullable = typeword::isNullable(type);
    const uint8_t* block40 = reinterpret_cast<const uint8_t*>(&value);
    auto dropNulls = [&](uint32_t remaining) { return nullable ? selectNotNull(remaining, positions, nullIndicators, descriptor) : remaining; };
    auto select = [&](SelectionEntry entry, const uint8_t* constant) { return selectValues(entry, count, positions, region, constant, strings, type); };
    uint32_t kind = restriction.kind;
    switch (kind) {
        case NoneQualifies: return 0;
        case IsNotNull: return dropNulls(count);
        case Equal: return dropNulls(select(SelectionEntry::Equal, block40));
        case NotEqual: return dropNulls(select(SelectionEntry::NotEqual, block40));
        case IsNotDistinctFrom:
            // A column without NULLs is never NULL
            if (value.isNull) return nullable ? selectNull(count, positions, nullIndicators, descriptor) : 0;
            return dropNulls(select(SelectionEntry::Equal, block40));
        case IsDistinctFrom:
            if (value.isNull) return dropNulls(count);
            if (nullable) return runSelectionBatched(SelectionEntry::NotEqual, count, positions, region, block40, strings, type, nullIndicators, descriptor);
            return select(SelectionEntry::NotEqual, block40);
        default: break;
    }
    if (kind < ClosedRange) return dropNulls(select(static_cast<SelectionEntry>(static_cast<uint32_t>(SelectionEntry::Less) + (kind - Less)), block40));
    if (kind > OpenRange) return count;
    // Both bounds back to back, each as wide as the type's stored value
    uint32_t alignment = 0;
    uint64_t width = logicForType(type).irType().sizeAndAlignment(&alignment);
    alignas(16) uint8_t bounds[2 * sizeof(value.constants[0])];
    std::memcpy(bounds, value.constants[0], width);
    std::memcpy(bounds + width, value.constants[1], width);
    return dropNulls(select(static_cast<SelectionEntry>(static_cast<uint32_t>(SelectionEntry::ClosedRange) + (kind - ClosedRange)), bounds));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RelationMapped::ReaderLocalState::init(ReaderLocalState* state, const Reader* reader, const RelationLayout* layout)
// No morsel yet
{
    state->reader = reader;
    state->layout = layout;
    state->morselBegin = 0;
    state->morselEnd = 0;
    state->position = 0;
    state->blockFirstTuple = 0;
    state->strings = nullptr;
    state->nullIndicators = nullptr;
}
//---------------------------------------------------------------------------
void RelationMapped::ReaderLocalState::setupMorsel(ReaderLocalState* state, uint64_t begin, uint64_t end)
// The position starts at the morsel's first tuple
{
    state->morselBegin = begin;
    state->morselEnd = end;
    state->position = begin;
}
//---------------------------------------------------------------------------
uint32_t RelationMapped::ReaderLocalState::next(ReaderLocalState* state)
// Batches in range form, each within one block and within the positions
// buffer, shrunk by the restrictions; stops at a block end or beyond 255
// rows once anything qualified, so one call never mixes blocks
{
    const Reader& reader = *state->reader;
    const RelationLayout& layout = *state->layout;
    uint64_t bytesPerBlock = layout.tupleSize * blockSize;
    uint64_t position = state->position, end = state->morselEnd;
    uint32_t found = 0;
    const uint8_t* block = nullptr;
    while (position < end) {
        uint64_t first = position & ~(blockSize - 1);
        block = reader.data + (first >> blockShift) * bytesPerBlock;
        state->blockFirstTuple = first;
        uint64_t limit = std::min({end, first + blockSize, position + batchSize - found});
        uint32_t count = static_cast<uint32_t>(limit - position);
        uint32_t* segment = state->positions + found;
        segment[0] = static_cast<uint32_t>(position - first);
        segment[count - 1] = static_cast<uint32_t>(limit - first - 1);
        for (uint32_t index = 0; index < reader.restrictionCount && count; ++index) count = applyRestriction(reader.restrictions[index], reader.restrictionValues[index], layout, block, reader.strings, count, segment);
        found += count;
        position = limit;
        if (found && (limit == first + blockSize || found > 255)) break;
    }
    state->position = position;
    if (!found) return 0;
    const uint8_t** columnPointers = state->columnPointers();
    for (uint32_t index = 0; index < reader.columnCount; ++index) {
        uint32_t column = reader.columns[index];
        columnPointers[column] = block + layout.columns[column].blockOffset;
    }
    state->nullIndicators = block + static_cast<uint64_t>(layout.nullOffset) * blockSize;
    state->strings = reader.strings;
    // One contiguous run, possibly still in range form, becomes explicit
    uint32_t* positions = state->positions;
    if (positions[found - 1] == positions[0] + found - 1)
        for (uint32_t index = 1; index + 1 < found; ++index) positions[index] = positions[0] + index;
    return found;
}
//---------------------------------------------------------------------------
void RelationMapped::ReaderLocalState::destroy(ReaderLocalState* /*state*/)
// Nothing is held
{
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor RelationMapped::ReaderLocalState::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RelationMapped::ReaderLocalState::init, 0);
const RuntimeFunctionDescriptor RelationMapped::ReaderLocalState::Descriptors::setupMorsel = RuntimeFunctionDescriptor::describe("setupMorsel", &RelationMapped::ReaderLocalState::setupMorsel, 0);
const RuntimeFunctionDescriptor RelationMapped::ReaderLocalState::Descriptors::next = RuntimeFunctionDescriptor::describe("next", &RelationMapped::ReaderLocalState::next, 0);
const RuntimeFunctionDescriptor RelationMapped::ReaderLocalState::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RelationMapped::ReaderLocalState::destroy, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
