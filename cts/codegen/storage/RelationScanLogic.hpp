#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class RelationLogic;
class RuntimeFunctionDescriptor;
struct ScanComputation;
//---------------------------------------------------------------------------
/// What a scan must produce: the table columns it reads
struct ScanColumns {
    /// The table column indices
    std::vector<uint32_t> requiredColumns;
    /// Are fewer columns required than the table has?
    bool projected = false;
    /// May the scan's batches hash probe keys for its consumer
    /// (TupleCallback::prefetchesProbes)? A format reserves room for them
    bool probeHashes = false;
};
//---------------------------------------------------------------------------
/// The values of one tuple read by id, one per required column in the order
/// of the scan's required columns
class TupleValues {
    public:
    /// The values
    std::vector<SQLValue> values;

    /// Constructor
    explicit TupleValues(std::vector<SQLValue> values = {}) : values(std::move(values)) {}
    /// Destructor
    virtual ~TupleValues();

    /// Value i
    SQLValue valueAt(uint32_t index) const { return values[index]; }
};
//---------------------------------------------------------------------------
/// The attributes of the tuple a scan currently produces, as the storage
/// format loads them; each call emits its loads at the insertion point
class AttributeAccessor {
    protected:
    /// The code generator
    CodeGen* codegen;
    /// Does the scan walk the tuples in storage order, one after another?
    bool sequential = false;

    public:
    /// Constructor
    explicit AttributeAccessor(CodeGen& codegen) : codegen(&codegen) {}
    /// Marks the tuple as one of a walk in storage order
    void setSequential() { sequential = true; }
    /// Are the fixed-width columns cheap to load before any check? In a walk
    /// in storage order their lines stream in; a load after a selective
    /// probe waits on a line the stream passed by
    bool loadsAheadCheaply() const { return sequential; }
    /// Destructor
    virtual ~AttributeAccessor();

    /// The value of a table column of the current tuple
    virtual SQLValue loadAttribute(uint32_t column) = 0;
    /// The value of a computation of the scan (position in its list of
    /// computations), for formats that store expression paths; the base
    /// emits "unreachable" and returns no value
    virtual SQLValue loadPathAttribute(uint32_t index, IRValue& accessKind, TypeWord type);
    /// Does the format store values of expression paths?
    virtual bool hasPathAttributes() const;
};
//---------------------------------------------------------------------------
/// The consumer of a scan's tuples; called while the scan's loop is
/// generated, once per position where a tuple is produced
class TupleCallback {
    public:
    /// Destructor
    virtual ~TupleCallback();

    /// The scan operator's computations, or null; wrappers pass it through
    virtual const std::vector<ScanComputation>* computations() const = 0;
    /// Emits the processing of one tuple
    virtual void consume(IRUInt64 tupleId, AttributeAccessor& attributes) = 0;
    /// Emits the condition of the checks a scan may run ahead of consume,
    /// over a batch of tuples, on the tuple the accessor reads: cheap,
    /// unable to fail, NULL as false. Absent (the default) when consume
    /// makes every check.
    virtual IRBool batchCondition(AttributeAccessor& attributes);
    /// Does batchCondition emit a condition? False by default
    virtual bool hasBatchCondition() const;
    /// Emits the condition of one stage of further checks that a scan runs,
    /// without branches, over the tuples of a batch that satisfy
    /// batchCondition and the earlier stages, before it consumes them:
    /// cheap, unable to fail, NULL as false. Only with a batchCondition.
    virtual IRBool refineCondition(AttributeAccessor& attributes, uint32_t stage);
    /// The number of stages of refineCondition; none by default
    virtual uint32_t refineStageCount() const;
    /// The string columns whose bytes consumeBatched is likely to read, which
    /// a scan may prefetch for a batch's selected tuples; none by default
    virtual std::vector<uint32_t> prefetchedStringColumns() const;
    /// The fixed-width columns that consumeBatched is likely to read and the
    /// batch's checks do not, which a scan may prefetch for a batch's
    /// selected tuples; none by default
    virtual std::vector<uint32_t> prefetchedValueColumns() const;
    /// The expected distance in tuples between two tuples that pass the
    /// checks and reach consumeBatched; 1 (all pass) by default
    virtual double passingDistance() const;
    /// Does consumeBatched probe a hash table whose lines a scan should
    /// prefetch for a batch's selected tuples? False by default
    virtual bool prefetchesProbes() const;
    /// The hash of the probe keys of the tuple the accessor reads, cheap and
    /// unable to fail; only where prefetchesProbes
    virtual IRUInt64 probeHash(AttributeAccessor& attributes);
    /// Emits the prefetch for the probes of count hashes at hashes; only
    /// where prefetchesProbes
    virtual void emitProbePrefetch(IRPtr hashes, IRUInt64 count);
    /// Emits the processing of a tuple that satisfies batchCondition and
    /// every stage of refineCondition
    virtual void consumeBatched(IRUInt64 tupleId, AttributeAccessor& attributes);
};
//---------------------------------------------------------------------------
/// The code generator of one scan of a relation. The translator asks the
/// sizes once, then calls the generators in plan order: setupGlobalState,
/// per worker initializeLocalState, per job attachReader and setupJob, per
/// morsel scanMorsel (and preemptLocalState whenever a worker leaves the
/// step), then destroyJob, detachReader, destroyLocalState and
/// cleanupGlobalState. A state pointer is null when its size is 0.
class RelationScanLogic {
    protected:
    /// The relation's logic
    RelationLogic* logic;
    /// The columns to produce; the caller's, which outlive the generator
    ScanColumns& columns;

    public:
    /// Constructor
    RelationScanLogic(RelationLogic& logic, ScanColumns& columns) : logic(&logic), columns(columns) {}
    /// Destructor
    virtual ~RelationScanLogic();
    RelationScanLogic(const RelationScanLogic&) = delete;
    RelationScanLogic& operator=(const RelationScanLogic&) = delete;

    /// Emits a call of a run-time function with the values of those ids, in
    /// order; its result, invalid for a function without one
    static IRValue emitRuntimeCall(CodeGen& codegen, const RuntimeFunctionDescriptor& descriptor, std::initializer_list<uint32_t> arguments);
    /// Emits the set-up of a table-scan job that hands out the tuple ids
    /// below end in morsels
    static void setupTableScanJob(IRPtr job, IRValue end);

    /// The bytes of the global state
    virtual uint32_t globalStateSize() const = 0;
    /// The bytes of a worker's local state; 0 for none
    virtual uint32_t localStateSize() const;
    /// Emits the set-up of the global state; requiredColumns (a constant u32
    /// array) only when needsRequiredColumns, the restrictions only when
    /// supportsRestrictions, else null pointers and zero counts
    virtual void setupGlobalState(IRPtr globalState, IRPtr requiredColumns, IRUInt32 requiredColumnCount, IRPtr restrictionInfo, IRPtr restrictionValues, IRUInt32 restrictionCount) = 0;
    /// Emits the clean-up of the global state
    virtual void cleanupGlobalState(IRPtr globalState) = 0;
    /// Emits the set-up of a worker's local state; nothing by default
    virtual void initializeLocalState(IRPtr globalState, IRPtr localState, bool sampleScan);
    /// Emits the clean-up of a worker's local state; nothing by default
    virtual void destroyLocalState(IRPtr globalState, IRPtr localState);
    /// Emits what a worker leaving the scan's step gives up of its local
    /// state (a page latch a morsel left early still holds); nothing by default
    virtual void preemptLocalState(IRPtr globalState, IRPtr localState);
    /// The run-time functions that attach a format's reader to the relation
    /// and detach it again, both called with the relation and the global state
    struct ReaderAttachment {
        /// Attaches; its result, if any, is the value setupJob receives
        const RuntimeFunctionDescriptor& attach;
        /// Detaches
        const RuntimeFunctionDescriptor& detach;
    };
    /// The format's attach and detach functions
    virtual ReaderAttachment readerAttachment() const = 0;
    /// Emits the attachment of the reader; returns the value setupJob
    /// receives (invalid when the attach function has no result)
    IRValue attachReader(IRPtr relation, IRPtr globalState);
    /// Emits the detachment of the reader
    void detachReader(IRPtr relation, IRPtr globalState);
    /// Emits the set-up of the parallel job that hands out morsels
    virtual void setupJob(IRPtr job, IRPtr globalState, IRValue attached) = 0;
    /// Emits the clean-up of the job; by default of a table-scan job
    /// (setupTableScanJob)
    virtual void destroyJob(IRPtr job, IRPtr globalState);
    /// Must the consumer evaluate the restrictions (the format did not)?
    virtual bool consumerChecksRestrictions() const;
    /// Does the format evaluate the restrictions given to setupGlobalState?
    virtual bool supportsRestrictions() const;
    /// Does the format want the required columns in setupGlobalState?
    virtual bool needsRequiredColumns() const;
    /// Emits the production of the one tuple with that id
    virtual void scanTuple(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRUInt64 tupleId) = 0;
    /// Emits the production of every visible tuple of a morsel (the
    /// format's morsel record)
    virtual void scanMorsel(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRPtr morsel) = 0;
    /// Emits the loads of the required columns of the tuple with that id
    virtual std::unique_ptr<TupleValues> loadTuple(IRPtr globalState, IRPtr localState, IRUInt64 tupleId) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
