#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/PartitionedRelationLogic.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RelationPagedPartitionLogic;
//---------------------------------------------------------------------------
/// The code generator of inserts into a paged relation: the tuple is built
/// in a row buffer and handed to the run-time insert of its partition;
/// exclusiveAccess selects full-page inserts (a worker keeps its page)
class RelationPagedPartitionInsertLogic : public PartitionedInsertLogic {
    /// The paged logic
    RelationPagedPartitionLogic* pagedLogic;
    /// Compiled under the exclusive schema lock?
    bool exclusiveAccess;

    public:
    /// Constructor
    RelationPagedPartitionInsertLogic(RelationPagedPartitionLogic& logic, bool exclusiveAccess);

    /// The size of a WriterGlobalState
    uint32_t globalStateSize() const override;
    /// The statistics local state, behind the full-page state in full-page mode
    uint32_t localStateSize() const override;
    /// Emits RelationPagedPartition::WriterGlobalState::init
    void setupGlobalState(IRPtr globalState, IRPtr relation) override;
    /// Emits RelationPagedPartition::WriterGlobalState::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// Emits the local state's set-up
    void initializeLocalState(IRPtr globalState, IRPtr localState) override;
    /// Full-page mode: emits the unlatch of the worker's page
    void preemptLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the local state's clean-up
    void destroyLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the row buffer and the run-time insert; returns the local tuple id
    IRUInt64 insertIntoPartition(IRPtr partition, const SQLValue* values, uint32_t count, IRPtr localState) override;
};
//---------------------------------------------------------------------------
/// The statistics local state of a paged writer: the local state itself,
/// or the part behind the full-page state in full-page mode
IRPtr pagedStatisticsState(IRPtr localState, bool fullPage);
/// Emits RelationPagedPartition::WriterGlobalState::init, the global state of every paged writer
void emitPagedWriterSetup(IRPtr globalState, IRPtr relation);
/// Emits RelationPagedPartition::WriterGlobalState::destroy
void emitPagedWriterCleanup(IRPtr globalState);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
