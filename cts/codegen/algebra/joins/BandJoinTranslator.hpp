#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/driver/HelperFunction.hpp"
#include "cts/codegen/algebra/joins/JoinTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/tuples/TupleLayoutVariant.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class NaryExpression;
class SQLValueVector;
struct JoinKeys;
struct SortKeyInfo;
//---------------------------------------------------------------------------
/// The band join: a join whose condition holds "x between lo and hi" with x
/// from the left input and both bounds from the right one, plus any
/// equi-keys. The left tuples are stored in thread-local sort operators and
/// sorted once by (equi-keys, x) into one global array of tuple pointers;
/// every right tuple finds the first stored tuple not below (equi-keys, lo)
/// by binary search and scans forward while the stored keys are not above
/// (equi-keys, hi). Each tuple of that range is a candidate for the whole
/// join condition. Build tuples still to be produced after probing are
/// emitted by the parallel step "flushLeft".
class BandJoinTranslator : public JoinTranslator {
    public:
    /// The pipeline of the left input
    Pipeline buildPipeline;
    /// The global-state offset of the global sort operator
    uint32_t sortStateOffset = 0;
    /// The offset of the thread-local sort operator in buildPipeline's local state
    uint32_t localSortStateOffset = 0;
    /// The IUs below the left input that the join or its consumers need
    IUSet buildIUs;
    /// The IUs below the right input that the join or its consumers need
    IUSet probeIUs;
    /// The stored left tuple: the sort keys, then buildIUs
    TupleLayoutVariant layout;
    /// The id of the generated helper "compare"
    uint32_t compareFunction = 0;
    /// The id of the generated helper "partition"
    uint32_t partitionFunction = 0;
    /// The helper function "joined"; declared for the padded join types only
    HelperFunction joinedFunction;
    /// The equi-keys and the residual predicates of the condition
    std::unique_ptr<JoinKeys> keys;
    /// The band predicate (residual 0), not owned: x between lo and hi
    NaryExpression* bandPredicate = nullptr;

    /// Constructor; creates the left input in buildPipeline and the right input in the parent pipeline
    BandJoinTranslator(CompilationContext& context, Join* join, Pipeline* parent, IUSet* requiredIUs);
    /// Destructor
    ~BandJoinTranslator() override;

    void declareFunctions() override;
    void generateFunctions() override;
    void setupGlobalState() override;
    void cleanupGlobalState() override;
    void initializeLocalState(Pipeline& pipeline) override;
    void destroyLocalState(Pipeline& pipeline) override;
    void afterPipeline(Pipeline& pipeline) override;
    void finishPlan(Pipeline& pipeline) override;
    void consume(ConsumerContext& consumer) override;

    /// The number of sort key positions: the equi-keys, then x
    uint32_t keyPositionCount() const;
    /// How key position p is ordered: ascending, NULL above every value, under
    /// the collation of its comparison
    SortKeyInfo keyInfo(uint32_t p) const;

    private:
    /// The search and the scan of one right tuple
    struct Probe;

    /// Does a NULL at key position p match a NULL (an IS NOT DISTINCT FROM key)?
    bool nullKeyMatches(uint32_t p) const;
    /// The join
    Join& join() const;
    /// Do stored tuples start with a marker byte?
    bool hasMarker() const;
    /// The value flag of loads whose values the consumers keep
    uint8_t bindingFlag() const;
    /// The global sort operator
    IRPtr globalOperator() const;
    /// The thread-local sort operator of the build pipeline
    IRPtr localOperator() const;
    /// The constant record that initialises a sort operator
    IRPtr sortDescriptor() const;
    /// Loads the key part of a stored tuple (at its marker byte, if any) in key-position order
    SQLValueVector loadStoredKeys(IRPtr tuple, uint8_t flag) const;
    /// Loads the whole stored tuple at tuple (its marker byte, if any) and binds its IUs
    void bindStoredTuple(ConsumerContext& consumer, IRPtr tuple) const;
    /// Stores a left tuple in the thread's sort operator
    void consumeBuild(ConsumerContext& consumer);
    /// Searches and scans the band of a right tuple
    void consumeProbe(ConsumerContext& consumer);
    /// The first position whose keys are not below the probe keys ending in lo
    IRUInt64 emitSearch(Probe& probe);
    /// The candidates from first on while the stored keys are not above the probe keys ending in hi
    void emitScan(Probe& probe, IRUInt64 first);
    /// Hands the stored tuple at tuple to the per-candidate code
    void emitCandidate(ConsumerContext& consumer, IRPtr tuple, IRPtr probeMarker, uint32_t skipBlock);
    /// The build tuples' output after probing
    void emitFlushLeft(ConsumerContext& consumer, IRPtr morsel);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
