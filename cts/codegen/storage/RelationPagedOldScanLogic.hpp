#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RelationPagedOldLogic;
//---------------------------------------------------------------------------
/// The scan generator of the older paged format. The run-time reader local
/// state latches one leaf at a time, evaluates the restrictions and hands
/// out batches of slots with their tuple ids; the generated code reads the
/// columns through the column pointers it publishes and gives the leaf up
/// (resetStack) after every range and every tuple load.
class RelationPagedOldScanLogic : public RelationScanLogic {
    /// The format's logic
    RelationPagedOldLogic& pagedLogic;

    /// Emits the production of the qualifying tuples of [first, last)
    void scanRange(IRPtr localState, TupleCallback& callback, IRUInt64 first, IRUInt64 last);

    public:
    /// Constructor
    RelationPagedOldScanLogic(RelationPagedOldLogic& logic, ScanColumns& columns);

    /// Emits the fetch of the tuple with that id into a reader local state
    /// (40001 when it is gone) and the loads of the columns; the caller
    /// emits resetStack once it no longer needs the values
    static std::vector<SQLValue> fetchColumns(RelationPagedOldLogic& logic, IRPtr localState, IRUInt64 tupleId, const std::vector<uint32_t>& columns);
    /// Emits the release of the leaf a reader local state holds and of its path
    static void emitResetStack(IRPtr localState);
    /// Emits the release of the leaf a reader local state holds; the path stays
    static void emitUnloadPage(IRPtr localState);

    /// The size of a RelationPagedOld::Reader
    uint32_t globalStateSize() const override;
    /// The reader local state with one column pointer per table column
    uint32_t localStateSize() const override;
    /// Emits RelationPagedOld::Reader::init with the six values
    void setupGlobalState(IRPtr globalState, IRPtr requiredColumns, IRUInt32 requiredColumnCount, IRPtr restrictionInfo, IRPtr restrictionValues, IRUInt32 restrictionCount) override;
    /// Emits RelationPagedOld::Reader::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// Emits RelationPagedOld::ReaderLocalState::init
    void initializeLocalState(IRPtr globalState, IRPtr localState, bool sampleScan) override;
    /// Emits RelationPagedOld::ReaderLocalState::destroy
    void destroyLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits ReaderLocalState::unloadPage: the leaf of a morsel that a
    /// consumer left early is released
    void preemptLocalState(IRPtr globalState, IRPtr localState) override;
    /// RelationPagedOld::attachReader and detachReader
    ReaderAttachment readerAttachment() const override;
    /// Emits the job over the reader's tuple bound
    void setupJob(IRPtr job, IRPtr globalState, IRValue attached) override;
    /// False: the reader evaluates the restrictions
    bool consumerChecksRestrictions() const override;
    /// True
    bool supportsRestrictions() const override;
    /// True
    bool needsRequiredColumns() const override;
    /// Emits the range of the one tuple
    void scanTuple(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRUInt64 tupleId) override;
    /// Emits the range of the morsel
    void scanMorsel(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRPtr morsel) override;
    /// Emits the fetch of the tuple and the loads of the required columns
    std::unique_ptr<TupleValues> loadTuple(IRPtr globalState, IRPtr localState, IRUInt64 tupleId) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
