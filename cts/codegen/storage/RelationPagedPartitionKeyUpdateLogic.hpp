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
/// The code generator of the updates of a paged relation that move the
/// tuple: the old version is deleted and read from its page, copied into a
/// row on the stack, merged with the new values and inserted again, possibly
/// into another partition. Used when an index key or a string column changes.
class RelationPagedPartitionKeyUpdateLogic : public PartitionedKeyUpdateLogic {
    /// The relation's logic
    RelationPagedPartitionLogic* pagedLogic;
    /// Compiled under the exclusive schema lock: no conflict checks
    bool exclusiveAccess;

    public:
    /// Constructor
    RelationPagedPartitionKeyUpdateLogic(RelationPagedPartitionLogic& logic, bool exclusiveAccess);
    /// Destructor
    ~RelationPagedPartitionKeyUpdateLogic() override;

    /// The size of a RelationPagedPartition::WriterGlobalState
    uint32_t globalStateSize() const override;
    /// A DeleteLocalState followed by the statistics local state
    uint32_t localStateSize() const override;
    /// Emits RelationPagedPartition::WriterGlobalState::init
    void setupGlobalState(IRPtr globalState, IRPtr relation) override;
    /// Emits RelationPagedPartition::WriterGlobalState::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// Emits the delete state's init, then the statistics state's
    void initializeLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the delete state's destruction, then the statistics state's
    void destroyLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the run-time delete and the loads of every column of the old version
    std::vector<SQLValue> loadAndDelete(IRPtr partition, IRUInt64 localTupleId, IRPtr localState) override;
    /// Emits the row on the stack holding owned copies of the old values
    IRVariable materializeRow(const SQLValue* oldValues, uint32_t count) override;
    /// Emits RelationPagedPartition::finishDeleteTuple
    void finishDelete(IRPtr partition, IRPtr localState) override;
    /// Emits the new values written into the row and the loads of every column of the new version
    std::vector<SQLValue> mergeUpdate(const IRVariable& row, const UpdatedColumn* columns, uint32_t count) override;
    /// Emits RelationPagedPartition::insertTuple of the row; the new local tuple id
    IRUInt64 insertRow(IRPtr partition, const IRVariable& row, IRPtr localState) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
