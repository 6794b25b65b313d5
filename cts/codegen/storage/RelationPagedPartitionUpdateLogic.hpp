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
/// The code generator of updates of a paged relation that delete the tuple
/// and insert the new version, possibly into another partition
class RelationPagedPartitionKeyUpdateLogic : public PartitionedKeyUpdateLogic {
    /// The paged logic
    RelationPagedPartitionLogic* pagedLogic;
    /// Compiled under the exclusive schema lock?
    bool exclusiveAccess;

    public:
    /// Constructor
    RelationPagedPartitionKeyUpdateLogic(RelationPagedPartitionLogic& logic, bool exclusiveAccess);

    /// The size of a WriterGlobalState
    uint32_t globalStateSize() const override;
    /// A DeleteLocalState and the statistics local state
    uint32_t localStateSize() const override;
    /// Emits RelationPagedPartition::WriterGlobalState::init
    void setupGlobalState(IRPtr globalState, IRPtr relation) override;
    /// Emits RelationPagedPartition::WriterGlobalState::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// Emits the local state's set-up
    void initializeLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the release of the leaf a failed tuple left latched in the
    /// delete state, for a leaving worker
    void preemptLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the local state's clean-up
    void destroyLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the run-time delete and the loads of the old values
    std::vector<SQLValue> loadAndDelete(IRPtr partition, IRUInt64 localTupleId, IRPtr localState) override;
    /// Emits the row buffer with owned copies of the old values
    IRVariable materializeRow(const std::vector<SQLValue>& oldValues) override;
    /// Emits RelationPagedPartition::finishDeleteTuple
    void finishDelete(IRPtr partition, IRPtr localState) override;
    /// Emits the assignments into the row buffer; returns the new version
    std::vector<SQLValue> mergeUpdate(const IRVariable& row, const UpdatedColumn* columns, uint32_t count) override;
    /// Emits RelationPagedPartition::insertTuple of the row buffer
    IRUInt64 insertRow(IRPtr partition, const IRVariable& row, IRPtr localState) override;
    /// Emits the release of the row buffer's transient strings
    void releaseRow(const IRVariable& row, const std::vector<SQLValue>& newValues) override;
};
//---------------------------------------------------------------------------
/// The code generator of updates of a paged relation that overwrite the
/// updated columns in the tuple's slot
class RelationPagedPartitionInPlaceUpdateLogic : public PartitionedInPlaceUpdateLogic {
    /// The paged logic
    RelationPagedPartitionLogic* pagedLogic;

    public:
    /// Constructor
    explicit RelationPagedPartitionInPlaceUpdateLogic(RelationPagedPartitionLogic& logic);

    /// The size of a WriterGlobalState
    uint32_t globalStateSize() const override;
    /// None
    uint32_t localStateSize() const override;
    /// Emits RelationPagedPartition::WriterGlobalState::init
    void setupGlobalState(IRPtr globalState, IRPtr relation) override;
    /// Emits RelationPagedPartition::WriterGlobalState::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// Nothing
    void initializeLocalState(IRPtr globalState, IRPtr localState) override;
    /// Nothing
    void destroyLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the update buffer and RelationPagedPartition::updateTuple
    void updateInPartition(IRUInt64 localTupleId, const UpdatedColumn* columns, uint32_t count, IRPtr partition) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
