#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/streams/StreamSourceTranslator.hpp"
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IUSet;
class Relation;
class RelationStreamLogic;
class StreamScan;
//---------------------------------------------------------------------------
/// The translator of a scan of a stream, the source of its pipeline. In a
/// continuous view's update it generates the update by one inserted tuple
/// (processed at once under the view state's shared lock, else queued) and
/// the processing of the queued tuples. The morsel code reads the ring
/// buffer: each morsel's required columns are copied into the worker's
/// tuple buffer (the string storage they point into held by the worker's
/// string region), the reader checks that the writers did not overwrite the
/// morsel meanwhile, and only then the copies are checked and passed up. A
/// query's scan runs the stream's own job, which follows the writers until
/// the operator's timeout passes without a new tuple.
class StreamScanTranslator : public StreamSourceTranslator {
    public:
    /// Offset of the reader in the global state
    uint32_t readerOffset = 0;
    /// Offset of the tuple buffer in the pipeline's local state
    uint32_t tupleBufferOffset = 0;
    /// Offset of the string region in the pipeline's local state
    uint32_t stringRegionOffset = 0;
    /// The layout of a copied tuple: the required columns in order, typed
    /// as stored (a column whose IU the optimizer made non-nullable keeps
    /// its NULLs here, so that the tuple can be skipped)
    RowLayout copyLayout;
    /// The columns the scan reads; the scan logic refers to them
    ScanColumns columns;
    /// The tuple loops of the stream's format
    std::unique_ptr<RelationScanLogic> scanLogic;

    /// Constructor; joins the pipeline as its parallel source
    StreamScanTranslator(CompilationContext& context, StreamScan* op, Pipeline& pipeline);
    /// Destructor
    ~StreamScanTranslator() override;

    /// The scanned operator
    StreamScan& scan() const;
    /// The stream's logic
    const RelationStreamLogic& streamLogic() const;
    /// The reader in the global state
    IRPtr reader() const;
    /// The scan's name
    std::string displayName() override;

    /// Emits the reader set-up
    void setupGlobalState() override;
    /// Emits the reader's destruction
    void cleanupGlobalState() override;
    /// Emits the set-up of the tuple buffer and the string region
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the destruction of the tuple buffer and the string region
    void destroyLocalState(Pipeline& pipeline) override;
    /// Emits the reader's attach and the set-up of the stream scan's job
    void setupJob(IRPtr jobArea) override;
    /// Emits the job's destruction and the reader's detach
    void destroyJob(IRPtr jobArea) override;
    /// Emits the copy, the overwrite check and the consumption of a morsel
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;

    /// The stream's catalog index
    uint32_t streamIdentifier() const override;
    /// Emits the creation of the view state's queue of the stream
    void emitStreamRegistration(uint32_t streamIndex, IRPtr viewState) override;
    /// Emits the update by the inserted tuple at "tuple" (the stream's row
    /// format): skipped when it fails a predicate; under the shared lock
    /// the tuple passes up, else it is queued
    void generateTupleUpdate(uint32_t streamIndex, IRPtr tuple, IRPtr viewState) override;
    /// Emits the passing up of every queued tuple, chunk by chunk
    void generateQueueProcessing(uint32_t streamIndex, IRPtr viewState) override;

    private:
    /// The stream's storage as the compiling transaction sees it
    Relation* streamRelation() const;
    /// Hands one row up in a nested context: binds the required columns to
    /// values (one per required column; strings made persistent-transient),
    /// skips a stored NULL of a column whose IU is not nullable, binds the
    /// computations, checks the predicates when checkPredicates, then body
    void consumeRow(ConsumerContext& consumer, const std::vector<SQLValue>& values, bool checkPredicates, const std::function<void(ConsumerContext&)>& body);
    /// The values of the required columns of a row in the stream's format
    std::vector<SQLValue> loadStreamRow(IRPtr row);
    /// Gives back the copies of the long strings of a queued row
    void releaseQueuedStrings(IRPtr row);
};
//---------------------------------------------------------------------------
/// Constructs a stream scan translator for the factory
std::unique_ptr<OperatorTranslator> makeStreamScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
