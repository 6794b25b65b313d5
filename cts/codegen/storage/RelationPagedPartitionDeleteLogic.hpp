#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/PartitionedRelationLogic.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RelationPagedPartitionLogic;
//---------------------------------------------------------------------------
/// The code generator of the deletes from one partition of a paged relation.
/// The run-time delete marks the tuple, keeps its page latched and publishes
/// the page and the slot in the delete local state; the old values are read
/// from the page while the latch is held, and finishDelete releases it.
class RelationPagedPartitionDeleteLogic : public PartitionedDeleteLogic {
    /// The relation's logic
    RelationPagedPartitionLogic* pagedLogic;
    /// Compiled under the exclusive schema lock: no conflict checks
    bool exclusiveAccess;

    public:
    /// Constructor
    RelationPagedPartitionDeleteLogic(RelationPagedPartitionLogic& logic, bool exclusiveAccess);
    /// Destructor
    ~RelationPagedPartitionDeleteLogic() override;

    /// The size of a RelationPagedPartition::WriterGlobalState
    uint32_t globalStateSize() const override;
    /// The size of a RelationPagedPartition::DeleteLocalState
    uint32_t localStateSize() const override;
    /// Emits RelationPagedPartition::WriterGlobalState::init
    void setupGlobalState(IRPtr globalState, IRPtr relation) override;
    /// Emits RelationPagedPartition::WriterGlobalState::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// Emits RelationPagedPartition::DeleteLocalState::init
    void initializeLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits RelationPagedPartition::DeleteLocalState::destroy
    void destroyLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the run-time delete and the loads of every column of the old version
    std::vector<SQLValue> loadAndDelete(IRPtr partition, IRUInt64 localTupleId, IRPtr localState) override;
    /// Emits RelationPagedPartition::finishDeleteTuple
    void finishDelete(IRPtr partition, IRPtr localState) override;
};
//---------------------------------------------------------------------------
/// Emits the run-time delete of a tuple of a paged partition, which leaves
/// its page latched, and the loads of every column of the old version from
/// the page; shared by deletes and key updates
std::vector<SQLValue> emitPagedLoadAndDelete(const RelationPagedPartitionLogic& logic, IRPtr partition, IRUInt64 localTupleId, IRPtr localState, bool exclusiveAccess);
/// Emits RelationPagedPartition::finishDeleteTuple, which releases the page
void emitPagedFinishDelete(IRPtr partition, IRPtr localState);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
