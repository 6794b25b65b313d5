#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationPagedOld.hpp"
#include "rts/storage/RestrictionFilter.hpp"
#include <algorithm>
#include <array>
#include <new>
//---------------------------------------------------------------------------
// Scans of the older paged format: leaf by leaf, batches of live slots
// filtered by the reader's restrictions
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of this file's messages
constexpr const char relationPagedOldScanSource[] = "rts/storage/RelationPagedOldScan";
//---------------------------------------------------------------------------
/// The first slot of an explicit-id leaf whose id is at least tid
uint64_t pagedOldFirstSlotFrom(const std::byte* page, uint64_t count, uint64_t tid, uint64_t lo)
// Binary search; the ids ascend
{
    uint64_t low = 0, high = count;
    while (low < high) {
        uint64_t middle = (low + high) / 2;
        if (ColumnGroupPage::tupleId(page, static_cast<uint32_t>(middle), lo) < tid) low = middle + 1;
        else high = middle;
    }
    return low;
}
//---------------------------------------------------------------------------
/// Latches the leaf holding the state's position and computes the slots of the morsel in it
void pagedOldLoadLeaf(RelationPagedOld::ReaderLocalState& state)
// The previous leaf goes first, with an eviction hint
{
    setEvictionHint(state.leaf);
    state.leaf.release();
    state.reader->relation->findLeafShared(state.position, state.path, state.leaf, state.lo, state.hi);
    std::byte* page = state.leaf.getPage();
    auto& h = ColumnGroupPage::header(page);
    state.page = page;
    state.slotCount = h.count;
    state.slotCapacity = h.capacity;
    state.idArray = page + ColumnGroupPage::headerSize;
    state.columnData = state.idArray + ColumnGroupPage::idAreaSize(h.capacity, h.idMode);
    state.stringsStart = state.idArray;
    if (h.idMode) {
        state.rangeStart = pagedOldFirstSlotFrom(page, h.count, state.position, state.lo);
        state.rangeEnd = pagedOldFirstSlotFrom(page, h.count, state.morselEnd, state.lo);
    } else {
        state.rangeStart = std::min<uint64_t>(h.count, state.position - state.lo);
        state.rangeEnd = state.morselEnd > state.lo ? std::min<uint64_t>(h.count, state.morselEnd - state.lo) : 0;
    }
    state.cursor = state.rangeStart;
}
//---------------------------------------------------------------------------
/// The tuple id at which the scan goes on behind the slots up to the cursor
uint64_t pagedOldPositionAfter(const RelationPagedOld::ReaderLocalState& state)
// The next slot's id, or the leaf's upper bound behind its last slot
{
    if (state.cursor >= state.slotCount) return state.hi;
    return ColumnGroupPage::tupleId(state.page, static_cast<uint32_t>(state.cursor), state.lo);
}
//---------------------------------------------------------------------------
/// The tuple ids 0 .. batchSize - 1: the ids of a run of a dense leaf, relative to its first id
constexpr auto pagedOldIdentityTable = [] {
    std::array<uint64_t, RelationPagedOld::batchSize> table{};
    for (uint32_t index = 0; index < table.size(); ++index) table[index] = index;
    return table;
}();
//---------------------------------------------------------------------------
/// Appends the qualifying slots of [cursor, cursor + n) to the state's
/// matches behind found; returns their number. A run of consecutive slots
/// may be left in range form (its first and last entry).
uint32_t pagedOldFilter(RelationPagedOld::ReaderLocalState& state, uint32_t n, uint32_t found)
// Live slots as a list when the leaf has deleted ones, else as a range;
// then every restriction of the reader in turn
{
    const RelationPagedOld::Reader& reader = *state.reader;
    const RelationLayout& layout = *reader.relation->layout;
    uint32_t first = static_cast<uint32_t>(state.cursor);
    uint32_t* positions = state.matches + found;
    uint32_t count = 0;
    if (ColumnGroupPage::header(state.page).deletedCount) {
        for (auto run : ColumnGroupPage::liveRuns(state.page, first, int64_t(first) + n))
            for (uint32_t slot = run.begin; slot < run.end; ++slot) positions[count++] = slot;
    } else {
        count = n;
        positions[0] = first;
        positions[n - 1] = first + n - 1;
    }
    for (uint32_t index = 0; index < reader.restrictionCount && count; ++index) {
        const RelationReader::Restriction& restriction = reader.restrictions[index];
        const RelationLayout::Column& column = layout.columns[restriction.column];
        RestrictedColumn restricted{state.columnData + state.slotCapacity * (column.blockOffset >> 16), reinterpret_cast<const uint8_t*>(state.stringsStart), reinterpret_cast<const uint8_t*>(state.columnData + state.slotCapacity * layout.nullOffset), NullIndicator{layout.nullBytes, column.nullBit >> 3, static_cast<uint8_t>(1u << (column.nullBit & 7))}};
        count = applyRestriction(restriction, reader.restrictionValues[index], restricted, count, positions);
    }
    return count;
}
//---------------------------------------------------------------------------
/// Publishes the run of r consecutive slots from matches[0] as it lies in the leaf
uint64_t pagedOldDenseResult(RelationPagedOld::ReaderLocalState& state, uint32_t r)
// Column pointers, null bytes and ids start at the run; the slots count from 0
{
    const RelationPagedOld::Reader& reader = *state.reader;
    const RelationLayout& layout = *reader.relation->layout;
    uint64_t first = state.matches[0];
    for (uint32_t index = 0; index < r; ++index) state.matches[index] = index;
    if (ColumnGroupPage::header(state.page).idMode) {
        state.tidBase = 0;
        state.tidsPointer = reinterpret_cast<const uint64_t*>(state.idArray) + first;
    } else {
        state.tidBase = static_cast<int64_t>(state.lo + first);
        state.tidsPointer = pagedOldIdentityTable.data();
    }
    for (uint32_t index = 0; index < reader.columnCount; ++index) {
        const RelationLayout::Column& column = layout.columns[reader.columns[index]];
        state.columnPointersCG[reader.columns[index]] = state.columnData + state.slotCapacity * (column.blockOffset >> 16) + first * RelationLayout::kindWidth(column.kind);
    }
    state.nullBytesPointer = state.columnData + state.slotCapacity * layout.nullOffset + first * layout.nullBytes;
    state.isMatchesDense = 1;
    state.matchCount = r;
    return r;
}
//---------------------------------------------------------------------------
/// Publishes the r slots of matches with their tuple ids
uint64_t pagedOldSparseResult(RelationPagedOld::ReaderLocalState& state, uint32_t r)
// Column pointers and null bytes at slot 0 of the leaf
{
    const RelationPagedOld::Reader& reader = *state.reader;
    const RelationLayout& layout = *reader.relation->layout;
    for (uint32_t index = 0; index < r; ++index) state.ids[index] = ColumnGroupPage::tupleId(state.page, state.matches[index], state.lo);
    state.tidBase = 0;
    state.tidsPointer = state.ids;
    for (uint32_t index = 0; index < reader.columnCount; ++index) {
        uint32_t column = reader.columns[index];
        state.columnPointersCG[column] = state.columnData + state.slotCapacity * (layout.columns[column].blockOffset >> 16);
    }
    state.nullBytesPointer = state.columnData + state.slotCapacity * layout.nullOffset;
    state.isMatchesDense = 0;
    state.matchCount = r;
    return r;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RelationPagedOld::Reader::init(Reader* reader, const uint32_t* columns, uint32_t columnCount, const Restriction* restrictions, const RestrictionValue* restrictionValues, uint32_t restrictionCount)
// The common part; the restrictions are checked before the first batch
{
    RelationReader::init(reader, columns, columnCount, restrictions, restrictionValues, restrictionCount);
    for (uint32_t index = 0; index < restrictionCount; ++index) checkRestriction(restrictions[index], restrictionValues[index]);
    reader->maxTid = 0;
    reader->relation = nullptr;
}
//---------------------------------------------------------------------------
void RelationPagedOld::Reader::destroy(Reader*)
// Nothing is held
{
}
//---------------------------------------------------------------------------
void RelationPagedOld::attachReader(RelationPagedOld* relation, Reader* reader)
// The bound is computed from the right edge when no insert raised it yet
{
    uint64_t bound = relation->tupleBound.load();
    if (!bound && !relation->isEmpty()) bound = relation->computeTupleBound();
    reader->maxTid = static_cast<int64_t>(bound);
    reader->relation = relation;
}
//---------------------------------------------------------------------------
void RelationPagedOld::detachReader(RelationPagedOld*, Reader* reader)
// Clears both
{
    reader->relation = nullptr;
    reader->maxTid = 0;
}
//---------------------------------------------------------------------------
uint32_t RelationPagedOld::readerLocalStateSize(uint32_t columnCount)
// The fixed part and one column pointer per column
{
    return static_cast<uint32_t>(sizeof(ReaderLocalState) + 8 * uint64_t(columnCount));
}
//---------------------------------------------------------------------------
void RelationPagedOld::ReaderLocalState::init(ReaderLocalState* state, Reader* reader)
// Constructs the guard in the generated code's memory
{
    new (&state->leaf) SharedGuard();
    new (&state->path) PathStack();
    state->reader = reader;
    state->page = nullptr;
    state->cursor = state->morselBegin = state->morselEnd = state->position = 0;
    state->idArray = state->columnData = nullptr;
    state->slotCount = state->slotCapacity = state->rangeStart = state->rangeEnd = state->lo = state->hi = 0;
    state->isMatchesDense = 0;
    state->columnPointersCG = reinterpret_cast<std::byte**>(state + 1);
    state->matchCount = 0;
    state->tidBase = 0;
    state->stringsStart = state->nullBytesPointer = nullptr;
    state->tidsPointer = state->ids;
}
//---------------------------------------------------------------------------
void RelationPagedOld::ReaderLocalState::setupMorsel(ReaderLocalState* state, uint64_t begin, uint64_t end)
// A held leaf stays while the position lies in it
{
    state->morselBegin = state->position = begin;
    state->morselEnd = std::min<uint64_t>(end, uint64_t(state->reader->maxTid));
    state->cursor = 0;
    state->rangeStart = state->rangeEnd = 0;
}
//---------------------------------------------------------------------------
void RelationPagedOld::ReaderLocalState::fetch(ReaderLocalState* state, uint64_t tid)
// A morsel of one id, not cut at the bound: the id came from a scan that
// may have attached later than this reader
{
    state->morselBegin = state->position = tid;
    state->morselEnd = tid + 1;
    state->cursor = 0;
    state->rangeStart = state->rangeEnd = 0;
    if (!next(state)) throw RuntimeException(sqlstate::SerializationFailure, sourceMessage(relationPagedOldScanSource, "could not serialize access due to concurrent delete"));
}
//---------------------------------------------------------------------------
uint64_t RelationPagedOld::ReaderLocalState::next(ReaderLocalState* state)
// Batches of at most batchSize slots of one leaf: a call filters until more
// than 63 tuples qualify or the leaf or the morsel ends; when its first
// batch gives one run of consecutive slots, the run goes out at once as it
// lies in the leaf
{
    while (state->position < state->morselEnd) {
        if (state->leaf.isEmpty() || state->position < state->lo || state->position >= state->hi || state->cursor < state->rangeStart || state->cursor >= state->rangeEnd) {
            pagedOldLoadLeaf(*state);
            if (state->cursor >= state->rangeEnd) {
                // No slot of the morsel in this leaf
                state->position = state->hi;
                continue;
            }
        }
        uint32_t found = 0;
        bool explicitIds = ColumnGroupPage::header(state->page).idMode;
        while (state->cursor < state->rangeEnd && state->position < state->morselEnd) {
            uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(batchSize - found, state->rangeEnd - state->cursor));
            uint32_t hits = pagedOldFilter(*state, n, found);
            state->cursor += n;
            state->position = explicitIds ? pagedOldPositionAfter(*state) : state->position + n;
            bool leafDone = state->cursor >= state->rangeEnd;
            if (leafDone && state->rangeEnd >= state->slotCount) state->position = state->hi;
            bool callDone = leafDone || state->position >= state->morselEnd;
            uint32_t* added = state->matches + found;
            if (hits && added[hits - 1] == added[0] + hits - 1) {
                if (!found) return pagedOldDenseResult(*state, hits);
                // A later run joins the gathered slots one by one
                for (uint32_t index = 1; index + 1 < hits; ++index) added[index] = added[0] + index;
            }
            found += hits;
            if (!callDone && found > 63) return pagedOldSparseResult(*state, found);
        }
        if (found) return pagedOldSparseResult(*state, found);
    }
    setEvictionHint(state->leaf);
    state->leaf.release();
    state->matchCount = 0;
    return 0;
}
//---------------------------------------------------------------------------
void RelationPagedOld::ReaderLocalState::unloadPage(ReaderLocalState* state)
// With an eviction hint
{
    setEvictionHint(state->leaf);
    state->leaf.release();
}
//---------------------------------------------------------------------------
void RelationPagedOld::ReaderLocalState::resetStack(ReaderLocalState* state)
// The leaf goes, then the path
{
    unloadPage(state);
    state->path.clear();
}
//---------------------------------------------------------------------------
void RelationPagedOld::ReaderLocalState::destroy(ReaderLocalState* state)
// Releases the latch and ends the guard and the path
{
    state->leaf.release();
    state->leaf.~SharedGuard();
    state->path.~PathStack();
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor RelationPagedOld::Reader::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RelationPagedOld::Reader::init, 0);
const RuntimeFunctionDescriptor RelationPagedOld::Reader::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RelationPagedOld::Reader::destroy, 0);
const RuntimeFunctionDescriptor RelationPagedOld::ReaderLocalState::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RelationPagedOld::ReaderLocalState::init, 0);
const RuntimeFunctionDescriptor RelationPagedOld::ReaderLocalState::Descriptors::setupMorsel = RuntimeFunctionDescriptor::describe("setupMorsel", &RelationPagedOld::ReaderLocalState::setupMorsel, 0);
const RuntimeFunctionDescriptor RelationPagedOld::ReaderLocalState::Descriptors::fetch = RuntimeFunctionDescriptor::describe("fetch", &RelationPagedOld::ReaderLocalState::fetch, 0);
const RuntimeFunctionDescriptor RelationPagedOld::ReaderLocalState::Descriptors::next = RuntimeFunctionDescriptor::describe("next", &RelationPagedOld::ReaderLocalState::next, 0);
const RuntimeFunctionDescriptor RelationPagedOld::ReaderLocalState::Descriptors::unloadPage = RuntimeFunctionDescriptor::describe("unloadPage", &RelationPagedOld::ReaderLocalState::unloadPage, 0);
const RuntimeFunctionDescriptor RelationPagedOld::ReaderLocalState::Descriptors::resetStack = RuntimeFunctionDescriptor::describe("resetStack", &RelationPagedOld::ReaderLocalState::resetStack, 0);
const RuntimeFunctionDescriptor RelationPagedOld::ReaderLocalState::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RelationPagedOld::ReaderLocalState::destroy, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
