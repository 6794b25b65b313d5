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
/// The logic of the mapped format (storage kind 0): a relation in two
/// memory-mapped files, the data file of blocks of 65536 tuples stored
/// column by column and the string file of the strings longer than 12
/// bytes. prepare computes the row layout and the relation layout from the
/// column types; the generators emit appends through the run-time writer
/// and scans that read the blocks in place or, with the setting
/// "filtermapped", through the run-time reader that applies the
/// restrictions. Updates and deletes are refused.
class RelationMappedLogic : public RelationLogic {
    /// The row layout of the columns; filled by prepare
    RowLayout rowLayout;

    public:
    /// Constructor; not prepared
    explicit RelationMappedLogic(TableObjectId owner);
    /// Destructor
    ~RelationMappedLogic() override;

    /// The row layout; only after prepare
    const RowLayout& getRowLayout() const { return rowLayout; }

    /// Computes the row layout and the relation layout; dumps the layout when "dumpcpplayout" is on
    void prepare(const CatalogTableObject& entry) override;
    /// A mapped relation opened for the database
    Relation* openStorage(Database& database, bool openExisting, TableSample* sample) override;
    /// Destroys the mapped relation
    void closeStorage(Relation* relation) override;
    /// The tuples a reader attached now would see
    uint64_t currentCardinality(Relation* relation, uint64_t hint) override;
    /// The generator of appends; the flag is not used
    std::unique_ptr<RelationInsertLogic> createInsertLogic(bool exclusiveAccess) override;
    /// The relation itself: one transaction at a time appends
    TaskGate* writerGate(Relation* relation) override;
    /// The generator of a scan; clears the columns' projected flag unless
    /// "filtermapped" is on, and the flag then selects the reader-filter path
    std::unique_ptr<RelationScanLogic> createScanLogic(ScanColumns& columns) override;
};
//---------------------------------------------------------------------------
/// The code generator of appends to a mapped relation: the tuple is built
/// in a row image of the relation layout and handed to the run-time writer
class RelationMappedInsertLogic : public RelationInsertLogic {
    public:
    /// Constructor
    explicit RelationMappedInsertLogic(RelationMappedLogic& logic) : RelationInsertLogic(logic) {}

    /// The size of a RelationMapped::Writer
    uint32_t globalStateSize() const override;
    /// The size of a statistics local state
    uint32_t localStateSize() const override;
    /// Emits RelationMapped::setupInsert
    void setupGlobalState(IRPtr globalState, IRPtr relation) override;
    /// Emits RelationMapped::Writer::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// Emits RelationMapped::initializeInsertLocalState
    void initializeLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits RelationMapped::destroyInsertLocalState
    void destroyLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the row image, the call of RelationMapped::insert, the release
    /// of the image's temporary strings and the index maintenance
    void insert(IRPtr globalState, const SQLValue* values, uint32_t count, IRPtr localState) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
