#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/driver/HelperFunction.hpp"
#include "cts/codegen/algebra/joins/JoinTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/tuples/TupleLayout.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/ir/InlineCallback.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
struct JoinKeys;
//---------------------------------------------------------------------------
/// The k-d band join: joins under n >= 1 band predicates "x BETWEEN lo AND
/// hi" with x from the left input and the bounds from the right one, plus
/// optional equality keys and further predicates. Every worker stores the
/// left tuples in its KdTreeLocalCollector (counting them per equality-key
/// group); after the build pipeline the stored tuples are arranged into
/// implicit k-d trees over the band values by the run-time KdTreeOperator,
/// which calls back into the generated "compare" and "partition"
/// functions; every right tuple then walks the tree (or its key group's
/// tree) with an explicit stack and hands the candidates inside its box to
/// the join base, which checks the whole condition.
class KdBandJoinTranslator : public JoinTranslator {
    public:
    /// Runs for a candidate group entry; branches to the miss block when its key differs
    using GroupCandidate = InlineCallback<16, void(IRPtr entry, uint32_t missBlock)>;
    /// Fills a new group entry
    using GroupInsert = InlineCallback<16, void(IRPtr entry)>;

    /// The pipeline of the left input
    Pipeline buildPipeline;
    /// The global-state offset of the KdTreeOperator
    uint32_t treeOffset = 0;
    /// The offset of the worker's KdTreeLocalCollector in buildPipeline's local state
    uint32_t collectorOffset = 0;
    /// The IUs needed from the left input
    IUSet leftIUs;
    /// The IUs needed from the right input
    IUSet rightIUs;
    /// The equality-key values inside a group entry
    RowLayout keyRowLayout;
    /// A stored build tuple (behind its marker byte): the band values, the
    /// equality-key values, then leftIUs
    TupleLayout tupleLayout;
    /// The helper function "joined"; declared for the padded join types only
    HelperFunction joined;
    /// The generated "compare" function of every dimension
    std::vector<uint32_t> compareFunctionIds;
    /// The generated "partition" function
    uint32_t partitionFunctionId = 0;
    /// Does the condition have equality keys?
    bool hasEquiKeys = false;
    /// The global-state offset of the u64 tree cursor
    uint32_t treeCursorOffset = 0;
    /// The global-state offset of the u64 group count; with equality keys only
    uint32_t groupCountOffset = 0;
    /// The split condition; the band predicates lead the residuals
    std::unique_ptr<JoinKeys> joinKeys;
    /// The band predicates by dimension: value, lower bound, upper bound
    std::vector<Expression*> bandConditions;
    /// The number of band predicates
    uint32_t dimensionCount = 0;
    /// The type in which both sides of every equality key are hashed and
    /// grouped; nullable where a side's value may have no image in it
    std::vector<TypeWord> equiKeyTypes;
    /// Does every probe tuple visit every build tuple? For the mark joins
    /// whose mark is NULL when a candidate's condition is
    bool visitEveryTuple = false;

    /// Constructor; creates the left input in buildPipeline and the right input in the parent pipeline
    KdBandJoinTranslator(CompilationContext& context, Join* join, Pipeline* parent, IUSet* requiredIUs);
    /// Destructor
    ~KdBandJoinTranslator() override;

    void declareFunctions() override;
    void generateFunctions() override;
    void setupGlobalState() override;
    void cleanupGlobalState() override;
    void initializeLocalState(Pipeline& pipeline) override;
    void destroyLocalState(Pipeline& pipeline) override;
    void afterPipeline(Pipeline& pipeline) override;
    void finishPlan(Pipeline& pipeline) override;
    void consume(ConsumerContext& consumer) override;

    /// Emits the search of table for the entries with the hash; every
    /// candidate goes to onCandidate, and the search ends after the first
    /// that does not branch to its miss block. The table must have slots.
    void emitGroupLookup(IRPtr table, IRUInt64 hash, GroupCandidate onCandidate);
    /// As emitGroupLookup, inserting a new entry for onInsert when none matches
    void emitGroupFindOrInsert(IRPtr table, IRUInt64 hash, GroupInsert onInsert, GroupCandidate onCandidate);

    private:
    /// The join
    Join& join() const;
    /// 1 for a mark join whose marker IU is nullable, else 0
    uint32_t markMode() const;
    /// The KdTreeOperator in the current step's global state
    IRPtr treePointer();
    /// The worker's collector in the current local state of buildPipeline
    IRPtr collectorPointer();
    /// The first tuple byte of a stored build tuple (behind the marker)
    IRBytePtr tupleData(IRPtr stored) const;
    /// The key position of equality key j in tupleLayout
    uint32_t equiKeyPosition(uint32_t j) const { return dimensionCount + j; }
    /// The equality-key values of one side in equiKeyTypes, a value without
    /// image there as NULL; owned holds the strings the conversions compute
    std::vector<SQLValue> groupKeys(const std::vector<SQLValue>& values, std::vector<TransientValue>& owned) const;
    /// The hash of equality-key values
    IRUInt64 hashKeys(const std::vector<SQLValue>& keys) const;
    /// Branches to missBlock unless the key row at entry holds the keys (NULL equal to NULL)
    void emitKeyCheck(IRPtr entry, const std::vector<SQLValue>& keys, uint32_t missBlock);

    /// Stores a left tuple in the worker's collector and counts its group
    void consumeBuild(ConsumerContext& consumer);
    /// Searches the tree for a right tuple
    void consumeProbe(ConsumerContext& consumer);
    /// The walk over the tree tree[base, base + size) for the probe tuple's box
    void emitTreeSearch(ConsumerContext& consumer, IRPtr base, IRUInt64 size, const std::vector<SQLValue>& lower, const std::vector<SQLValue>& upper, IRPtr probeMarker);
    /// The test of a node inside the box in every dimension and its match
    void emitNodeCheck(ConsumerContext& consumer, IRPtr node, SQLValueVector& keys, const std::vector<SQLValue>& lower, const std::vector<SQLValue>& upper, IRPtr probeMarker, uint32_t searchDone);

    /// The generated "compare" function of a dimension; returns its id
    uint32_t generateCompareFunction(uint32_t dimension);
    /// The generated "partition" function; returns its id
    uint32_t generatePartitionFunction();

    /// After the build pipeline: the stored tuples into the tree and the tree built
    void emitBuildTree();
    /// The placement of the stored tuples group by group
    void emitGroupSteps();
    /// The parallel selection steps and the subtree job
    void emitKdStepLoop();
    /// After the probe pipeline: the build tuples by their markers
    /// A build job over the used slots of the group table
    void addGroupSlotJob(uint64_t keyRowSize, const std::function<void(IRPtr range)>& body);
    void emitFlushLeft(ConsumerContext& consumer, IRPtr morsel);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
