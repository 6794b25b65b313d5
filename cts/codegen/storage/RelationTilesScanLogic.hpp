#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/ColumnArrayAccessor.hpp"
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include "cts/codegen/storage/TilePathAccess.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RelationTilesLogic;
struct TileLayout;
//---------------------------------------------------------------------------
/// The attribute loads of the tuple at a local position of one tile: the
/// table's columns in place from the tile's arrays, the scan's JSON path
/// computations through the path states the tile prologue computed
class TileAccessor final : public BlockAccessor {
    /// The path states of the current tile, one per scan computation
    const std::vector<TilePathState>& pathStates;

    public:
    /// Constructor; tileData is the first byte behind the tile header
    TileAccessor(const TileLayout& tiles, const RelationLayout& layout, IRPtr tileData, IRUInt64 strings, IRUInt64 localTid, const std::vector<TilePathState>& pathStates);

    /// The value of computation index, typed as requested, with its effective access kind
    SQLValue loadPathAttribute(uint32_t index, IRValue& accessKind, TypeWord type) override;
    /// True: the tiles may hold extracted paths
    bool hasPathAttributes() const override;
};
//---------------------------------------------------------------------------
/// The code generator of a scan of a tiles relation: tuple ids are walked
/// tile by tile ("Tiles" loop), each tile's tuples in a "Tuples" loop read
/// in place. The worker registers as a reader of each tile (its
/// RelationTiles::JSONBReader in the local state) while it reads the tile,
/// so that the tile's extracted columns stay as they are. The local state
/// is the JSONB reader, the computation layout record the path access
/// fills, and a word that holds the registered tile while there is one:
/// the local state's destruction, which also runs after an error, releases
/// a registration the error left behind.
class RelationTilesScanLogic : public RelationScanLogic {
    /// The tiles logic
    RelationTilesLogic& tilesLogic;

    /// Emits the scan of the tuple ids [first, last)
    void scanRange(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRUInt64 first, IRUInt64 last);

    public:
    /// Constructor
    RelationTilesScanLogic(RelationTilesLogic& logic, ScanColumns& columns);

    /// The size of a RelationTiles::Reader
    uint32_t globalStateSize() const override;
    /// The JSONB reader, the computation layout and the registration word
    uint32_t localStateSize() const override;
    /// Emits RelationTiles::Reader::init
    void setupGlobalState(IRPtr globalState, IRPtr requiredColumns, IRUInt32 requiredColumnCount, IRPtr restrictionInfo, IRPtr restrictionValues, IRUInt32 restrictionCount) override;
    /// Emits RelationTiles::Reader::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// Emits the clearing of the registration word
    void initializeLocalState(IRPtr globalState, IRPtr localState, bool sampleScan) override;
    /// Emits the release of a tile registration still held
    void destroyLocalState(IRPtr globalState, IRPtr localState) override;
    /// RelationTiles::attachReader and detachReader
    ReaderAttachment readerAttachment() const override;
    /// Emits the job's set-up over the tuples the reader sees
    void setupJob(IRPtr job, IRPtr globalState, IRValue attached) override;
    /// Emits the scan of the one tuple
    void scanTuple(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRUInt64 tupleId) override;
    /// Emits the scan of a TableScanOperator::Morsel
    void scanMorsel(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRPtr morsel) override;
    /// Emits the loads of the required columns of a tuple from its tile,
    /// registered as a reader of the tile meanwhile
    std::unique_ptr<TupleValues> loadTuple(IRPtr globalState, IRPtr localState, IRUInt64 tupleId) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
