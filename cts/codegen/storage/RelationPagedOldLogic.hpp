#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct TableObjectId;
//---------------------------------------------------------------------------
/// The relation logic of the older paged format (storage kind 1,
/// "paged_old"): the row layout as in the mapped format, inserts and
/// deletes through the run-time relation's writer, scans through its reader
/// local state, which latches one leaf at a time and evaluates the
/// restrictions itself. Updates are refused by the base.
class RelationPagedOldLogic : public RelationLogic {
    /// The row layout of the columns; filled by prepare
    RowLayout rowLayout;
    /// The indices of every column; compiled plans embed its address
    std::vector<uint32_t> allColumns;

    public:
    /// Constructor; not prepared
    explicit RelationPagedOldLogic(TableObjectId owner);
    /// Destructor
    ~RelationPagedOldLogic() override;

    /// The row layout; only after prepare
    const RowLayout& getRowLayout() const { return rowLayout; }
    /// The indices of every column in order
    const std::vector<uint32_t>& getAllColumns() const { return allColumns; }
    /// Computes the row layout and the relation layout
    void prepare(const CatalogTableObject& entry) override;
    /// A paged relation opened for the database
    Relation* openStorage(Database& database, bool openExisting, TableSample* sample) override;
    /// Destroys the relation
    void closeStorage(Relation* relation) override;
    /// The statistics' tuple count
    uint64_t currentCardinality(Relation* relation, uint64_t hint) override;
    /// True before the relation's first page exists
    bool isEmpty(Relation* relation) override;
    /// The generator of inserts; the flag is not used
    std::unique_ptr<RelationInsertLogic> createInsertLogic(bool exclusiveAccess) override;
    /// The generator of deletes; the flag is not used
    std::unique_ptr<RelationDeleteLogic> createDeleteLogic(bool exclusiveAccess) override;
    /// The generator of a scan; the reader evaluates the restrictions
    std::unique_ptr<RelationScanLogic> createScanLogic(ScanColumns& columns) override;
};
//---------------------------------------------------------------------------
/// The insert generator of the older paged format: the row image goes to
/// the writer, which returns the tuple id for the index maintenance
class RelationPagedOldInsertLogic : public RelationInsertLogic {
    public:
    /// Constructor
    explicit RelationPagedOldInsertLogic(RelationPagedOldLogic& logic) : RelationInsertLogic(logic) {}
    /// The size of a RelationPagedOld::Writer
    uint32_t globalStateSize() const override;
    /// The insert local state with its statistics part
    uint32_t localStateSize() const override;
    /// Emits RelationPagedOld::setupInsert
    void setupGlobalState(IRPtr globalState, IRPtr relation) override;
    /// Emits RelationPagedOld::Writer::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// Emits RelationPagedOld::initializeInsertLocalState
    void initializeLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits RelationPagedOld::preemptInsertLocalState
    void preemptLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits RelationPagedOld::destroyInsertLocalState
    void destroyLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the row image, RelationPagedOld::insertWithWriter, the index
    /// maintenance and the release of the image's temporary strings
    void insert(IRPtr globalState, const SQLValue* values, uint32_t count, IRPtr localState) override;
};
//---------------------------------------------------------------------------
/// The delete generator of the older paged format. Its global state is the
/// writer followed by a reader of every column, its local state the delete
/// local state followed by a reader local state: each deleted tuple is
/// fetched first, so that its index entries are removed and the foreign
/// keys that refer to it are checked, as inserts maintain them.
class RelationPagedOldDeleteLogic : public RelationDeleteLogic {
    /// The format's logic
    RelationPagedOldLogic& pagedLogic;

    public:
    /// Where the reader lies in the global state
    static uint32_t readerOffset();
    /// Where the reader local state lies in the local state
    static uint32_t readerLocalStateOffset();

    /// Constructor
    explicit RelationPagedOldDeleteLogic(RelationPagedOldLogic& logic) : RelationDeleteLogic(logic), pagedLogic(logic) {}
    /// The writer and the reader
    uint32_t globalStateSize() const override;
    /// The delete local state and the reader local state
    uint32_t localStateSize() const override;
    /// Emits RelationPagedOld::setupDelete, the reader's init and attach
    void setupGlobalState(IRPtr globalState, IRPtr relation) override;
    /// Emits the reader's detach and destroy and RelationPagedOld::Writer::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// Emits RelationPagedOld::initializeDeleteLocalState and the reader local state's init
    void initializeLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits RelationPagedOld::preemptDeleteLocalState and the release of the reader's leaf
    void preemptLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits RelationPagedOld::destroyDeleteLocalState and the reader local state's destroy
    void destroyLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the fetch of the tuple, the index maintenance and foreign-key
    /// checks, the release of the leaf and RelationPagedOld::deleteWithWriter
    void deleteTuple(IRPtr globalState, IRUInt64 tupleId, IRPtr localState) override;
    /// The relation's deleter lock: deleting transactions take turns
    TaskGate* runGate(Relation* relation) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
