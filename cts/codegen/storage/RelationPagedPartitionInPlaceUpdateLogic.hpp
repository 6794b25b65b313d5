#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/PartitionedRelationLogic.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RelationPagedPartitionLogic;
//---------------------------------------------------------------------------
/// The code generator of the updates of a paged relation that overwrite the
/// updated columns in the tuple's slot: used when no index key column and
/// no string column changes. The new values travel in an update buffer on
/// the stack: a header of u32 words (count, the partial layout's fixed size
/// and null bytes, the column indices in assignment order), then the values
/// in the row layout of the updated columns' types.
class RelationPagedPartitionInPlaceUpdateLogic : public PartitionedInPlaceUpdateLogic {
    /// The relation's logic
    RelationPagedPartitionLogic* pagedLogic;

    public:
    /// Constructor
    explicit RelationPagedPartitionInPlaceUpdateLogic(RelationPagedPartitionLogic& logic);
    /// Destructor
    ~RelationPagedPartitionInPlaceUpdateLogic() override;

    /// The size of a RelationPagedPartition::WriterGlobalState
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
