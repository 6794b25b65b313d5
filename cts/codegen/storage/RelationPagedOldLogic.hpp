#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/ir/RowLayout.hpp"
#include <cstdint>
#include <memory>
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

    public:
    /// Constructor; not prepared
    explicit RelationPagedOldLogic(TableObjectId owner);
    /// Destructor
    ~RelationPagedOldLogic() override;

    /// The row layout; only after prepare
    const RowLayout& getRowLayout() const { return rowLayout; }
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
}
//---------------------------------------------------------------------------
