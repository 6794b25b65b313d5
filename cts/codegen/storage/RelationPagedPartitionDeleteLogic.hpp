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
/// The code generator of deletes from a paged relation: the run-time delete
/// marks the tuple and keeps its page latched while the old values are read
class RelationPagedPartitionDeleteLogic : public PartitionedDeleteLogic {
    /// The paged logic
    RelationPagedPartitionLogic* pagedLogic;
    /// Compiled under the exclusive schema lock?
    bool exclusiveAccess;

    public:
    /// Constructor
    RelationPagedPartitionDeleteLogic(RelationPagedPartitionLogic& logic, bool exclusiveAccess);

    /// The size of a WriterGlobalState
    uint32_t globalStateSize() const override;
    /// The size of a DeleteLocalState
    uint32_t localStateSize() const override;
    /// Emits RelationPagedPartition::WriterGlobalState::init
    void setupGlobalState(IRPtr globalState, IRPtr relation) override;
    /// Emits RelationPagedPartition::WriterGlobalState::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// Emits RelationPagedPartition::DeleteLocalState::init
    void initializeLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits RelationPagedPartition::DeleteLocalState::release: a leaving
    /// worker gives up the leaf a failed tuple left latched
    void preemptLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits RelationPagedPartition::DeleteLocalState::destroy
    void destroyLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the run-time delete and the loads of the old values
    std::vector<SQLValue> loadAndDelete(IRPtr partition, IRUInt64 localTupleId, IRPtr localState) override;
    /// Emits RelationPagedPartition::finishDeleteTuple
    void finishDelete(IRPtr partition, IRPtr localState) override;
};
//---------------------------------------------------------------------------
/// Emits the run-time delete of a tuple of a paged partition, which leaves
/// its page latched and published in the delete local state, and the loads
/// of every column of the old version from that page; shared by deletes and
/// key updates
std::vector<SQLValue> emitPagedLoadAndDelete(const RelationPagedPartitionLogic& logic, IRPtr partition, IRUInt64 localTupleId, IRPtr localState, bool exclusiveAccess);
/// Emits RelationPagedPartition::finishDeleteTuple, which releases the page
void emitPagedFinishDelete(IRPtr partition, IRPtr localState);
/// Emits RelationPagedPartition::DeleteLocalState::release of the delete
/// state at localState, for a worker that leaves the step
void emitPagedPreemptDelete(IRPtr localState);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
