#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RelationMappedLogic;
//---------------------------------------------------------------------------
/// The code generator of a scan of a mapped relation. Direct path: the
/// tuples of a range are read in place from the blocks, block by block.
/// Filter mode (the columns' projected flag, kept only with the setting
/// "filtermapped"): the run-time reader local state evaluates the
/// restrictions a batch at a time and hands over the qualifying positions
/// and the column pointers of the current block. The direct path of a
/// morsel does the same in generated code where the consumer has batch
/// checks: a branch-free loop writes the positions that pass them to a
/// selection in the local state, a second loop consumes those, so that
/// the loads of a selective scan's other columns do not wait on a
/// mispredicted branch one by one.
class RelationMappedScanLogic : public RelationScanLogic {
    /// The mapped logic
    RelationMappedLogic& mappedLogic;

    /// Is the scan in filter mode?
    bool filterMode() const { return columns.projected; }
    /// Emits the direct scan of the tuple ids [first, last); with a present
    /// selection (the local state in direct mode) in batches
    void scanRangeDirect(IRPtr globalState, IRPtr selection, TupleCallback& callback, IRUInt64 first, IRUInt64 last, bool sequential);
    /// Emits a stage of further checks over the first selected positions of
    /// a batch, keeping the passing ones in order at the front; returns their number
    IRUInt64 refineSelection(IRPtr selection, TupleCallback& callback, uint32_t stage, IRPtr blockPointer, IRUInt64 strings, IRUInt64 selected);
    /// Emits the batches of the direct scan of one block's positions [start, limit)
    void scanBlockBatched(IRPtr selection, TupleCallback& callback, IRPtr blockPointer, IRUInt64 blockStart, IRUInt64 strings, IRUInt64 start, IRUInt64 limit);
    /// Emits the scan of [first, last) through the reader local state
    void scanRangeFiltered(IRPtr localState, TupleCallback& callback, IRUInt64 first, IRUInt64 last);
    /// Emits the scan of [first, last) by the mode; batched: a range of many tuples
    void scanRange(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRUInt64 first, IRUInt64 last, bool batched);

    public:
    /// Constructor
    RelationMappedScanLogic(RelationMappedLogic& logic, ScanColumns& columns);

    /// The size of a RelationMapped::Reader
    uint32_t globalStateSize() const override;
    /// Filter mode: the reader local state and one column pointer per
    /// column; else the selection of a batch
    uint32_t localStateSize() const override;
    /// Emits RelationMapped::Reader::init
    void setupGlobalState(IRPtr globalState, IRPtr requiredColumns, IRUInt32 requiredColumnCount, IRPtr restrictionInfo, IRPtr restrictionValues, IRUInt32 restrictionCount) override;
    /// Emits RelationMapped::Reader::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// Filter mode: emits RelationMapped::ReaderLocalState::init with the relation layout
    void initializeLocalState(IRPtr globalState, IRPtr localState, bool sampleScan) override;
    /// Filter mode: emits RelationMapped::ReaderLocalState::destroy
    void destroyLocalState(IRPtr globalState, IRPtr localState) override;
    /// RelationMapped::attachReader (its result: the visible tuples) and detachReader
    ReaderAttachment readerAttachment() const override;
    /// Emits the job's set-up over the tuples the reader sees
    void setupJob(IRPtr job, IRPtr globalState, IRValue attached) override;
    /// False in filter mode, where the reader applied the restrictions
    bool consumerChecksRestrictions() const override;
    /// True in filter mode
    bool supportsRestrictions() const override;
    /// True in filter mode
    bool needsRequiredColumns() const override;
    /// Emits the scan of the one tuple
    void scanTuple(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRUInt64 tupleId) override;
    /// Emits the scan of a TableScanOperator::Morsel
    void scanMorsel(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRPtr morsel) override;
    /// Emits the loads of the required columns of a tuple from its block
    std::unique_ptr<TupleValues> loadTuple(IRPtr globalState, IRPtr localState, IRUInt64 tupleId) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
