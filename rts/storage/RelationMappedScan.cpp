#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationMapped.hpp"
#include "rts/storage/RestrictionFilter.hpp"
#include <algorithm>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Applies one restriction to a segment of count rows of a block (a dense
/// segment given by its two ends, or explicit); returns the number of rows that remain
uint32_t applyMappedRestriction(const RelationReader::Restriction& restriction, const RelationReader::RestrictionValue& value, const RelationLayout& layout, const uint8_t* block, const uint8_t* strings, uint32_t count, uint32_t* positions)
// The column's region of the block and its bit in each tuple's null bytes
{
    const RelationLayout::Column& column = layout.columns[restriction.column];
    const uint8_t* nullBase = block + static_cast<uint64_t>(layout.nullOffset) * RelationMapped::blockSize;
    RestrictedColumn restricted{block + column.blockOffset, strings, nullBase, NullIndicator{layout.nullBytes, column.nullBit >> 3, static_cast<uint8_t>(1u << (column.nullBit & 7))}};
    return applyRestriction(restriction, value, restricted, count, positions);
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
uint64_t RelationMapped::ReaderLocalState::next(ReaderLocalState* state)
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
        for (uint32_t index = 0; index < reader.restrictionCount && count; ++index) count = applyMappedRestriction(reader.restrictions[index], reader.restrictionValues[index], layout, block, reader.strings, count, segment);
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
