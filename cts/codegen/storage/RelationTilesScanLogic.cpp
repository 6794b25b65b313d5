#include "cts/codegen/storage/RelationTilesScanLogic.hpp"
#include "cts/codegen/storage/RelationTilesLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/TableScanOperator.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationTiles.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The offset of the registration word in the local state: behind the JSONB
/// reader and the computation layout record that the path access fills
constexpr int32_t registrationOffset = static_cast<int32_t>(sizeof(RelationTiles::JSONBReader) + sizeof(RelationTiles::ComputationLayout));
static_assert(registrationOffset % 8 == 0, "the registration word must be aligned");
//---------------------------------------------------------------------------
/// What the scan reads of the reader
struct TilesReaderView {
    /// The reader
    IRPtr reader;
    /// The first tile
    IRPtr data;
    /// The string area as the base of long-string offsets
    IRUInt64 stringsBase;
};
//---------------------------------------------------------------------------
/// Loads the reader's members the scan uses
TilesReaderView loadTilesReader(IRPtr globalState)
// Two member loads
{
    const IRType& reader = irTypeOfRelationTilesReader();
    CodeGen* codegen = globalState.codegen;
    IRPtr data(codegen, loadRecordMember(globalState, reader, "data"));
    IRPtr strings(codegen, loadRecordMember(globalState, reader, "strings"));
    return {globalState, data, IRUInt64(strings)};
}
//---------------------------------------------------------------------------
/// The tile of a tuple id and the id of the tile's first tuple
struct TilePosition {
    /// The tile number
    IRUInt64 tile;
    /// The first tuple id of the tile
    IRUInt64 tileStart;
};
//---------------------------------------------------------------------------
/// The tile of tuple id tid: tid >> shift, and that << shift
TilePosition tilePositionOf(IRUInt64 tid, uint32_t shift)
// With one tuple per tile both are the tuple id, without a shift
{
    if (!shift) return {tid, tid};
    IRUInt64 tile = tid >> uint64_t(shift);
    return {tile, tile << uint64_t(shift)};
}
//---------------------------------------------------------------------------
/// The first byte behind the header of tile number tile
IRPtr tileDataOf(IRPtr data, IRUInt64 tile, const TileLayout& tiles, uint64_t tupleSize)
// One multiplication per tile; the header size folds into the constant
{
    CodeGen& codegen = *data.codegen;
    IRUInt64 offset = tile * IRUInt64(codegen, tiles.tileBytes(tupleSize)) + IRUInt64(codegen, uint64_t(tiles.tileHeaderSize));
    return data.elementAtValue(offset, IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
/// The registration word of a local state
IRPtr registrationWord(IRPtr localState)
// Behind the records
{
    return localState.elementAt(registrationOffset, IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
/// Registers the worker (its JSONB reader, the local state's start) as a
/// reader of a tile and marks the registration held
void registerTileReader(IRPtr localState, IRPtr tileData, const TilesReaderView& reader, const TileLayout& tiles)
// The mark follows the call, which registers nothing when it fails
{
    CodeGen& codegen = *localState.codegen;
    const uint32_t arguments[] = {localState.id, tileData.id, reader.reader.id, IRUInt32(codegen, tiles.tileHeaderSize).id};
    codegen.callRuntime(RelationTiles::JSONBReader::Descriptors::init, arguments, 4);
    registrationWord(localState).store(IRType(IRTypeKind::Int64), IRUInt64(codegen, uint64_t(1)));
}
//---------------------------------------------------------------------------
/// Releases the worker's tile registration
void releaseTileReader(IRPtr localState)
// The mark goes first
{
    CodeGen& codegen = *localState.codegen;
    registrationWord(localState).store(IRType(IRTypeKind::Int64), IRUInt64(codegen, uint64_t(0)));
    const uint32_t arguments[] = {localState.id};
    codegen.callRuntime(RelationTiles::JSONBReader::Descriptors::destroy, arguments, 1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TileAccessor::TileAccessor(const TileLayout& tiles, const RelationLayout& layout, IRPtr tileData, IRUInt64 strings, IRUInt64 localTid, const std::vector<TilePathState>& pathStates)
    : BlockAccessor(tiles.rowLayout, layout, tileData, tiles.tuplesPerTile(), strings, localTid), pathStates(pathStates)
// Constructor
{
}
//---------------------------------------------------------------------------
SQLValue TileAccessor::loadPathAttribute(uint32_t index, IRValue& accessKind, TypeWord type)
// From the tile's path states
{
    return loadTilePathAttribute(*codegen, pathStates, index, position, accessKind, type);
}
//---------------------------------------------------------------------------
bool TileAccessor::hasPathAttributes() const
// Every tile may have extracted some
{
    return true;
}
//---------------------------------------------------------------------------
RelationTilesScanLogic::RelationTilesScanLogic(RelationTilesLogic& logic, ScanColumns& columns)
    : RelationScanLogic(logic, columns), tilesLogic(logic)
// Constructor
{
}
//---------------------------------------------------------------------------
uint32_t RelationTilesScanLogic::globalStateSize() const
// The reader
{
    return sizeof(RelationTiles::Reader);
}
//---------------------------------------------------------------------------
uint32_t RelationTilesScanLogic::localStateSize() const
// The two records and the word
{
    return static_cast<uint32_t>(registrationOffset + sizeof(uint64_t));
}
//---------------------------------------------------------------------------
void RelationTilesScanLogic::setupGlobalState(IRPtr globalState, IRPtr requiredColumns, IRUInt32 requiredColumnCount, IRPtr restrictionInfo, IRPtr restrictionValues, IRUInt32 restrictionCount)
// One run-time call with the six values in order
{
    const uint32_t arguments[] = {globalState.id, requiredColumns.id, requiredColumnCount.id, restrictionInfo.id, restrictionValues.id, restrictionCount.id};
    globalState.codegen->callRuntime(RelationTiles::Reader::Descriptors::init, arguments, 6);
}
//---------------------------------------------------------------------------
void RelationTilesScanLogic::cleanupGlobalState(IRPtr globalState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id};
    globalState.codegen->callRuntime(RelationTiles::Reader::Descriptors::destroy, arguments, 1);
}
//---------------------------------------------------------------------------
void RelationTilesScanLogic::initializeLocalState(IRPtr /*globalState*/, IRPtr localState, bool /*sampleScan*/)
// No tile registered yet
{
    registrationWord(localState).store(IRType(IRTypeKind::Int64), IRUInt64(*localState.codegen, uint64_t(0)));
}
//---------------------------------------------------------------------------
void RelationTilesScanLogic::destroyLocalState(IRPtr /*globalState*/, IRPtr localState)
// Only an error between a tile's registration and its release leaves one:
// a writer that rewrites the tile would wait for it forever
{
    CodeGen& codegen = *localState.codegen;
    IRUInt64 held(&codegen, registrationWord(localState).load(IRType(IRTypeKind::Int64)));
    codegen.ifThen(held != IRUInt64(codegen, uint64_t(0)), [state = &localState]() { releaseTileReader(*state); });
}
//---------------------------------------------------------------------------
RelationScanLogic::ReaderAttachment RelationTilesScanLogic::readerAttachment() const
// The format's reader functions
{
    return {RelationTiles::Descriptors::attachReader, RelationTiles::Descriptors::detachReader};
}
//---------------------------------------------------------------------------
void RelationTilesScanLogic::setupJob(IRPtr job, IRPtr globalState, IRValue /*attached*/)
// Over the tuples the attached reader sees
{
    setupTableScanJob(job, IRValue(job.codegen, loadRecordMember(globalState, irTypeOfRelationTilesReader(), "tupleCount")));
}
//---------------------------------------------------------------------------
void RelationTilesScanLogic::scanRange(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRUInt64 first, IRUInt64 last)
// A "Tiles" loop over the tiles the range touches; in each, the tile is
// registered, the path computations are set up, a "Tuples" loop runs over
// the range's positions in the tile when the tile condition holds, and the
// registration is released
{
    CodeGen& codegen = *globalState.codegen;
    TilesReaderView reader = loadTilesReader(globalState);
    struct TilesState {
        RelationTilesScanLogic* self;
        TupleCallback* callback;
        IRPtr localState;
        TilesReaderView reader;
        IRUInt64 last;
        uint32_t values[1];
    } tiles{this, &callback, localState, reader, last, {}};
    const CodeGen::CarriedValue firstTid[] = {{first.id, "firstTid"}};
    uint32_t tilePhis[1];
    codegen.loopWithValues("Tiles", first < last, 1, firstTid, tiles.values, tilePhis, [state = &tiles](LoopContext&) {
        CodeGen& cg = *state->last.codegen;
        const TileLayout& layout = state->self->tilesLogic.getTileLayout();
        IRUInt64 tid(&cg, state->values[0]);
        TilePosition position = tilePositionOf(tid, layout.tileShift);
        IRUInt64 tileEnd = position.tileStart + layout.tuplesPerTile();
        IRUInt64 end(&cg, (tileEnd > state->last).select(state->last.id, tileEnd.id));
        IRPtr tileData = tileDataOf(state->reader.data, position.tile, layout, state->self->tilesLogic.getLayout().tupleSize);
        registerTileReader(state->localState, tileData, state->reader, layout);
        std::vector<TilePathState> pathStates;
        IRBool tileCondition = emitTilePrologue(cg, state->callback->computations(), state->localState, layout.tuplesPerTile(), pathStates);
        struct TuplesState {
            TilesState* outer;
            IRPtr tileData;
            IRUInt64 tileStart;
            IRUInt64 localFirst;
            IRUInt64 localEnd;
            const std::vector<TilePathState>* pathStates;
            uint32_t values[1];
        } tuples{state, tileData, position.tileStart, tid - position.tileStart, end - position.tileStart, &pathStates, {}};
        cg.ifThen(tileCondition, [inner = &tuples]() {
            CodeGen& c = *inner->localEnd.codegen;
            const CodeGen::CarriedValue localTid[] = {{inner->localFirst.id, "localTid"}};
            uint32_t tuplePhis[1];
            c.loopWithValues("Tuples", inner->localFirst != inner->localEnd, 1, localTid, inner->values, tuplePhis, [inner](LoopContext&) {
                CodeGen& body = *inner->localEnd.codegen;
                IRUInt64 local(&body, inner->values[0]);
                RelationTilesScanLogic& self = *inner->outer->self;
                TileAccessor accessor(self.tilesLogic.getTileLayout(), self.tilesLogic.getLayout(), inner->tileData, inner->outer->reader.stringsBase, local, *inner->pathStates);
                inner->outer->callback->consume(local + inner->tileStart, accessor);
                IRUInt64 next = local + uint64_t(1);
                inner->values[0] = next.id;
                return CodeGen::LoopBodyResult{next != inner->localEnd, 0};
            });
        });
        releaseTileReader(state->localState);
        state->values[0] = end.id;
        return CodeGen::LoopBodyResult{end != state->last, 0};
    });
}
//---------------------------------------------------------------------------
void RelationTilesScanLogic::scanTuple(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRUInt64 tupleId)
// The range of one tuple
{
    scanRange(globalState, localState, callback, tupleId, tupleId + uint64_t(1));
}
//---------------------------------------------------------------------------
void RelationTilesScanLogic::scanMorsel(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRPtr morsel)
// The morsel's range [from, to)
{
    const IRType& record = irTypeOfTableScanOperatorMorsel();
    IRUInt64 from(morsel.codegen, loadRecordMember(morsel, record, "from"));
    IRUInt64 to(morsel.codegen, loadRecordMember(morsel, record, "to"));
    scanRange(globalState, localState, callback, from, to);
}
//---------------------------------------------------------------------------
std::unique_ptr<TupleValues> RelationTilesScanLogic::loadTuple(IRPtr globalState, IRPtr localState, IRUInt64 tupleId)
// Registered as the tile's reader around the loads, which need no path states
{
    const TileLayout& layout = tilesLogic.getTileLayout();
    TilesReaderView reader = loadTilesReader(globalState);
    TilePosition position = tilePositionOf(tupleId, layout.tileShift);
    IRPtr tileData = tileDataOf(reader.data, position.tile, layout, tilesLogic.getLayout().tupleSize);
    registerTileReader(localState, tileData, reader, layout);
    const std::vector<TilePathState> noPathStates;
    TileAccessor accessor(layout, tilesLogic.getLayout(), tileData, reader.stringsBase, tupleId - position.tileStart, noPathStates);
    std::vector<SQLValue> values;
    values.reserve(columns.requiredColumns.size());
    for (uint32_t column : columns.requiredColumns) values.push_back(accessor.loadAttribute(column));
    releaseTileReader(localState);
    return std::make_unique<TupleValues>(std::move(values));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
