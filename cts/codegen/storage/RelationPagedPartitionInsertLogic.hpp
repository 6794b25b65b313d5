#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/PartitionedRelationLogic.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RelationPagedPartitionLogic;
//---------------------------------------------------------------------------
/// The code generator of the inserts into one partition of a paged relation.
/// The shared partitioned insert chooses the partition; this part builds the
/// tuple in a row of the relation's row layout on the stack (strings as
/// transient references) and hands it to the run-time insert. Under the
/// exclusive schema lock each worker keeps its page latched between inserts
/// (full-page mode) and releases it when preempted.
class RelationPagedPartitionInsertLogic : public PartitionedInsertLogic {
    /// The relation's logic
    RelationPagedPartitionLogic* pagedLogic;
    /// Compiled under the exclusive schema lock: full-page inserts
    bool exclusiveAccess;

    public:
    /// Constructor
    RelationPagedPartitionInsertLogic(RelationPagedPartitionLogic& logic, bool exclusiveAccess);
    /// Destructor
    ~RelationPagedPartitionInsertLogic() override;

    /// Inserts keep their page between tuples?
    bool isFullPageMode() const { return exclusiveAccess; }

    /// The size of a RelationPagedPartition::WriterGlobalState
    uint32_t globalStateSize() const override;
    /// The statistics local state, behind the full-page state in full-page mode
    uint32_t localStateSize() const override;
    /// Emits RelationPagedPartition::WriterGlobalState::init
    void setupGlobalState(IRPtr globalState, IRPtr relation) override;
    /// Emits RelationPagedPartition::WriterGlobalState::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// Emits the full-page state's init (full-page mode), then the statistics state's
    void initializeLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the release of the held page (full-page mode only)
    void preemptLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the full-page state's destruction (full-page mode), then the statistics state's
    void destroyLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the row on the stack, the run-time insert and the release of
    /// the row's temporary strings; the local tuple id
    IRUInt64 insertIntoPartition(IRPtr partition, const SQLValue* values, uint32_t count, IRPtr localState) override;
};
//---------------------------------------------------------------------------
/// The offset of the statistics local state in a full-page insert's local state
uint32_t pagedFullPageStatisticsOffset();
/// Emits RelationPagedPartition::WriterGlobalState::init, the global state of every paged writer
void emitPagedWriterSetup(IRPtr globalState, IRPtr relation);
/// Emits RelationPagedPartition::WriterGlobalState::destroy
void emitPagedWriterCleanup(IRPtr globalState);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
