#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct TableObjectId;
//---------------------------------------------------------------------------
/// How generated code finds a tuple of a tiles relation. Tile n starts at
/// the reader's data + n x (tupleSize x T + tileHeaderSize) with T = 2^tileShift
/// tuples per tile; behind the header, column i is an array of T values at
/// offset(i) x T and the null bytes an array at fixedSize x T (offsets,
/// fixedSize and tupleSize those of the row layout and the relation layout).
struct TileLayout {
    /// The row layout of the table's columns in column order
    RowLayout rowLayout;
    /// log2 of the tuples per tile
    uint32_t tileShift = 0;
    /// The bytes of a tile header, which belongs to the run-time relation
    uint32_t tileHeaderSize = 0;

    /// The tuples per tile
    uint64_t tuplesPerTile() const { return uint64_t(1) << tileShift; }
    /// The bytes from one tile's start to the next
    uint64_t tileBytes(uint64_t tupleSize) const { return tupleSize * tuplesPerTile() + tileHeaderSize; }
};
//---------------------------------------------------------------------------
/// The logic of the tiles format (storage kind 3): a relation in tiles of
/// T tuples stored column by column (rts/storage RelationTiles), whose
/// run-time relation extracts frequent JSON paths of its documents per tile.
/// prepare builds the TileLayout and the relation layout from the column
/// types; the generators emit appends through the run-time writer and scans
/// that walk tuple ids tile by tile. The tile size is the setting
/// "tuplespertileshift" for a new relation and the one its data file records
/// once the relation is open. Updates and deletes are refused.
class RelationTilesLogic : public RelationLogic {
    /// The layout read by generated code; null until prepare
    std::unique_ptr<TileLayout> tileLayout;
    /// Does the table have an index (whose entries name tuple numbers)?
    bool hasIndexes = false;

    public:
    /// Constructor; not prepared
    explicit RelationTilesLogic(TableObjectId owner);
    /// Destructor
    ~RelationTilesLogic() override;

    /// The tile layout; only after prepare
    const TileLayout& getTileLayout() const { return *tileLayout; }

    /// Builds a new TileLayout and the relation layout; notes whether the table has indexes
    void prepare(const CatalogTableObject& entry) override;
    /// A tiles relation opened for the database; the layout takes over its
    /// tile size. A table with indexes keeps its tuple numbers.
    Relation* openStorage(Database& database, bool openExisting, TableSample* sample) override;
    /// Destroys the tiles relation
    void closeStorage(Relation* relation) override;
    /// The tuples a reader attached now would see
    uint64_t currentCardinality(Relation* relation, uint64_t hint) override;
    /// The relation's writer lock: one transaction at a time appends
    TaskGate* writerGate(Relation* relation) override;
    /// The distinct values of a JSON path the relation extracts, from its
    /// summary's sketch; null for other expressions and paths
    std::shared_ptr<const ColumnEstimate> expressionStatistics(Relation* relation, const Expression& expression) override;
    /// The tuples that hold a JSON path, from the relation's frequent-path
    /// summary; for other expressions the visible tuples
    double expressionEstimate(Relation* relation, const Expression& expression) override;
    /// From now on the relation keeps its tuple numbers
    void indexAdded(Relation* relation) override;
    /// The generator of appends; the flag is not used
    std::unique_ptr<RelationInsertLogic> createInsertLogic(bool exclusiveAccess) override;
    /// The generator of a scan
    std::unique_ptr<RelationScanLogic> createScanLogic(ScanColumns& columns) override;
};
//---------------------------------------------------------------------------
/// The code generator of appends to a tiles relation: the tuple is built in
/// a row image of the relation layout and handed to RelationTiles::insert
class RelationTilesInsertLogic : public RelationInsertLogic {
    public:
    /// Constructor
    explicit RelationTilesInsertLogic(RelationTilesLogic& logic) : RelationInsertLogic(logic) {}

    /// The size of a RelationTiles::Writer
    uint32_t globalStateSize() const override;
    /// The size of a statistics local state
    uint32_t localStateSize() const override;
    /// Emits RelationTiles::setupInsert
    void setupGlobalState(IRPtr globalState, IRPtr relation) override;
    /// Emits RelationTiles::Writer::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// Emits RelationTiles::initializeInsertLocalState
    void initializeLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits RelationTiles::destroyInsertLocalState
    void destroyLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the row image, the call of RelationTiles::insert, the index
    /// maintenance and the release of the image's temporary strings
    void insert(IRPtr globalState, const SQLValue* values, uint32_t count, IRPtr localState) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
