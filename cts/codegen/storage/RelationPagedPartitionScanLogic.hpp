#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/PartitionedRelationLogic.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RelationPagedPartitionLogic;
//---------------------------------------------------------------------------
/// The code generator of a scan of a paged relation. The shared partitioned
/// scan turns morsels and tuple ids into a partition and local ids; inside a
/// partition the run-time reader latches page after page and publishes it
/// in the local state, and the tuples are read with a PagedTupleAccessor.
/// With the columns' projected flag the vectorized reader applies the
/// restrictions and delivers the qualifying slots in matches; otherwise the
/// plain reader delivers ranges of slots and the consumer checks the
/// restrictions.
class RelationPagedPartitionScanLogic : public PartitionedScanLogic {
    /// The paged logic
    RelationPagedPartitionLogic* pagedLogic;

    /// Does the scan use the vectorized reader?
    bool vectorized() const { return columns.projected; }

    public:
    /// Constructor
    RelationPagedPartitionScanLogic(RelationPagedPartitionLogic& logic, ScanColumns& columns);

    /// The size of a ReaderGlobalState
    uint32_t globalStateSize() const override;
    /// The mode's reader local state, 8 bytes and room for one tuple
    uint32_t localStateSize() const override;
    /// Emits RelationPagedPartition::ReaderGlobalState::init
    void setupGlobalState(IRPtr globalState, IRPtr requiredColumns, IRUInt32 requiredColumnCount, IRPtr restrictionInfo, IRPtr restrictionValues, IRUInt32 restrictionCount) override;
    /// Emits RelationPagedPartition::ReaderGlobalState::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// Emits the init of the mode's reader local state
    void initializeLocalState(IRPtr globalState, IRPtr localState, bool sampleScan) override;
    /// Emits the destroy of the mode's reader local state
    void destroyLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the mode's finishMorsel: the leaf of a morsel that a consumer
    /// left early is given up
    void preemptLocalState(IRPtr globalState, IRPtr localState) override;
    /// RelationPaged::attachReader and detachReader
    ReaderAttachment readerAttachment() const override;
    /// Emits RelationPagedPartition::ScanJob::init; the attach result is not used
    void setupJob(IRPtr job, IRPtr globalState, IRValue attached) override;
    /// Emits RelationPagedPartition::ScanJob::destroy
    void destroyJob(IRPtr job, IRPtr globalState) override;
    /// True with the plain reader
    bool consumerChecksRestrictions() const override;
    /// True with the vectorized reader
    bool supportsRestrictions() const override;

    /// The shared load by id; refused for a vectorized scan
    std::unique_ptr<TupleValues> loadTuple(IRPtr globalState, IRPtr localState, IRUInt64 tupleId) override;
    /// Emits the production of one tuple by its local id
    void produceTupleInPartition(IRPtr partition, IRPtr globalState, TupleCallback& callback, IRPtr localState, IRUInt64 localTupleId) override;
    /// Emits the "blocks" and "tuples" loops over what the reader delivers for [begin, end)
    void scanPartitionMorsel(IRPtr partition, IRPtr globalState, TupleCallback& callback, IRPtr localState, IRUInt64 begin, IRUInt64 end) override;
    /// Emits the loads of the required columns of one tuple through the plain reader
    std::unique_ptr<TupleValues> loadTupleInPartition(IRPtr partition, IRPtr globalState, IRPtr localState, IRUInt64 localTupleId) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
