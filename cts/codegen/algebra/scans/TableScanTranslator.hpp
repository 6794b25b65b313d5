#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/codegen/algebra/scans/ReaderStateSlots.hpp"
#include "infra/util/BitSet.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IndexLookupLogic;
class IUSet;
class PartitionedIndex;
class Relation;
class TableScan;
//---------------------------------------------------------------------------
/// The translator of a scan of a stored table: the source of its pipeline.
/// It owns the relation format's scan generator, sets the reader up in the
/// init step, hands out morsels through the format's job and, per tuple,
/// binds the scan's columns lazily, computes its computations, checks its
/// predicates and passes the tuple up. The reader is told the required
/// columns; restrictions are checked by the consumer (no restriction arrays
/// are handed to the reader). A scan with an index access path runs
/// serially through one index lookup instead of morsels: its tuples come
/// from the index entries alone when every required column is a key
/// column, else each is read from the relation by its tuple id. The lookup
/// iterator lives in the local state, whose destruction releases the leaf a
/// lookup still holds when the code of a match raised an error.
class TableScanTranslator : public ParallelTranslator, public ReaderStateSlots {
    public:
    /// Positions of the restrictions an index lookup guarantees; empty for a full scan
    DynamicBitSet indexRestrictions;
    /// The lookup generator of an index scan; null for a full scan
    std::unique_ptr<IndexLookupLogic> indexLookup;
    /// Local-state offset of an index scan's lookup iterator
    uint32_t lookupOffset = 0;

    /// Constructor; joins the pipeline as its parallel source, or as its
    /// serial source for an index scan
    TableScanTranslator(CompilationContext& context, TableScan* op, Pipeline& pipeline);
    /// Destructor
    ~TableScanTranslator() override;

    /// The scanned operator
    TableScan& scan() const;
    /// The run-time relation, looked up in the current database
    Relation* relation() const;
    /// The reader's global state
    IRPtr globalState() const;
    /// The run-time index of an index scan, looked up in the current database
    PartitionedIndex* indexStorage() const;

    /// Emits the reader set-up with the required columns
    void setupGlobalState() override;
    /// Emits the reader's destruction
    void cleanupGlobalState() override;
    /// Emits the set-up of the reader's local state, if any, and of an index
    /// scan's lookup iterator
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the release of an index scan's lookup iterator and the
    /// destruction of the reader's local state, if any
    void destroyLocalState(Pipeline& pipeline) override;
    /// Emits the release of the latches a morsel left early may still hold:
    /// an index scan's lookup iterator and the reader's local state
    void preemptLocalState(Pipeline& pipeline) override;
    /// Emits the attachment of the reader and the job's construction
    void setupJob(IRPtr jobArea) override;
    /// Emits the job's destruction and the detachment of the reader
    void destroyJob(IRPtr jobArea) override;
    /// Emits the loop over the tuples of the morsel in the local state; the
    /// index lookup for an index scan
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
    /// Emits the serial loop over the morsels; for an index scan the attached
    /// reader's one index lookup
    void generateMorselLoop(Pipeline& target) override;
    /// Emits the index lookup of an index scan and the processing of every
    /// tuple it finds
    void produceIndexScan(ConsumerContext& consumer);
    /// The scan's name
    std::string displayName() override;
};
//---------------------------------------------------------------------------
/// Constructs a table scan translator for the factory
std::unique_ptr<OperatorTranslator> makeTableScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
