#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/codegen/algebra/aggregation/AggregateFunction.hpp"
#include "cts/codegen/algebra/aggregation/DistinctFragment.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/ir/IRValue.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class Pipeline;
struct Aggregate;
//---------------------------------------------------------------------------
/// An operator value with its collation: a grouping key, or an argument of a DISTINCT set
struct AggregateArgument {
    /// The index into the operator's values
    uint32_t value = 0;
    /// The collation; zero when none
    Collation collation{};
};
//---------------------------------------------------------------------------
/// How the aggregates of a set see the input
enum class AggregateSetKind : uint32_t { Plain = 0, Distinct = 1, Ordered = 2, DistinctOrdered = 3 };
//---------------------------------------------------------------------------
/// The kinds of inputs of aggregate states
enum class AggregateInputKind : uint32_t {
    /// Operator value b, unchanged
    Value = 0,
    /// Operator value b; the state skips the tuple when it is NULL
    NonNullValue = 1,
    /// Operator value b; the state skips the tuple when value b or value c is NULL
    NonNullPair = 2,
    /// Input b converted to cast type c
    Cast = 3,
    /// Input b multiplied by input c
    Product = 4
};
//---------------------------------------------------------------------------
/// One input of aggregate states, found before it is created within its set
struct AggregateInput {
    /// The second operand (see the kind)
    uint32_t c = 0;
    /// The first operand (see the kind)
    uint32_t b = 0;
    /// The kind
    AggregateInputKind kind = AggregateInputKind::Value;
};
//---------------------------------------------------------------------------
/// One aggregate state: an implementation over its inputs
struct AggregateComponent {
    /// The implementation
    const codegen::AggregateFunction* function = nullptr;
    /// The number of inputs (0, 1 or 2)
    uint32_t argumentCount = 0;
    /// The first input; 0 when unused
    uint32_t input1 = 0;
    /// The second input; 0 when unused
    uint32_t input2 = 0;
    /// The state's parameters
    codegen::AggregateParams params;
    /// Does a state attribute hold a string, owned by the row outside it?
    bool outOfLineState = false;
};
//---------------------------------------------------------------------------
/// The kinds of result nodes
enum class ResultNodeKind : uint32_t {
    Cast = 0,
    Constant = 1,
    ComponentResult = 2,
    Sub = 3,
    Mul = 4,
    Div = 5,
    /// a / b, NULL when b is a non-NULL zero
    DivNullOnZero = 6,
    /// a / (b - 1) when b > 1, else NULL
    DivSample = 7,
    Sqrt = 8,
    /// a = b, without collation
    Equal = 9,
    /// b when the condition a holds, else c
    Select = 10,
    /// a / b of decimals at the type of cast type index c, rounded
    DivAtType = 11
};
//---------------------------------------------------------------------------
/// One node of the result expressions; operands are node indices unless the kind says otherwise
struct AggregateResultNode {
    /// The third operand
    uint32_t c = 0;
    /// The second operand (a cast type index for Cast)
    uint32_t b = 0;
    /// The first operand (a constant index for Constant, a component index for ComponentResult)
    uint32_t a = 0;
    /// The kind
    ResultNodeKind kind = ResultNodeKind::Cast;

    bool operator==(const AggregateResultNode& other) const { return c == other.c && b == other.b && a == other.a && kind == other.kind; }
};
//---------------------------------------------------------------------------
/// The aggregates evaluated over one kind of input
struct AggregateSet {
    /// The kind
    AggregateSetKind kind = AggregateSetKind::Plain;
    /// Distinct kinds: the DISTINCT argument list of the set's aggregates
    std::vector<AggregateArgument> arguments;
    /// Ordered kinds: the aggregates' order index; 0 otherwise
    uint32_t order = 0;
    /// The inputs, without duplicates
    std::vector<AggregateInput> inputs;
    /// The components of the set, indices into the logic's components
    std::vector<uint32_t> components;
    /// The set's own list of state attribute types
    std::vector<TypeWord> stateTypes;

    /// The operator values whose NULL makes a component over the input skip a tuple, sorted
    std::vector<uint32_t> collectNonNullValues(const AggregateComponent& component) const;
};
//---------------------------------------------------------------------------
/// Emits the search of a group by its key values in the translator's merged
/// table; yields the group's state row, or branches to notFoundBlock. hash,
/// when given, is the hash of the keys that the translator passed to
/// consumeDistinct, which a lookup may use in place of hashing the keys
using AggregateGroupLookup = std::function<IRBytePtr(const SQLValue* keys, uint32_t count, uint32_t notFoundBlock, const IRUInt64* hash)>;
//---------------------------------------------------------------------------
/// The aggregates of one grouping operator as aggregate states and the IR
/// that maintains them. Built once from the grouping keys, the types of the
/// operator's values and the aggregates; read only afterwards. The state row
/// of a group holds the states of all components (layout `getStateLayout`),
/// followed by one lock byte when there are DISTINCT sets.
class AggregationLogic {
    /// The sets; set 0 is the plain set
    std::vector<AggregateSet> sets;
    /// All aggregate states in order of creation
    std::vector<AggregateComponent> components;
    /// The result expressions, shared where equal
    std::vector<AggregateResultNode> resultNodes;
    /// The result node of each aggregate, in aggregate order
    std::vector<uint32_t> aggregateResults;
    /// Constants of result nodes
    std::vector<Value> constants;
    /// Target types of cast inputs and cast nodes
    std::vector<TypeWord> castTypes;
    /// One entry per set: the fragment of a distinct set, null for the others
    std::vector<std::unique_ptr<DistinctFragment>> distinctFragments;
    /// The grouping keys
    std::vector<AggregateArgument> groupingKeys;
    /// The state row
    RowLayout stateLayout;
    /// Are there more sets than the plain one?
    bool distinctSets = false;

    /// Emits the fold of one distinct tuple of a set into its group
    DistinctFragment::LinkedConsumer distinctFold(uint32_t set, const AggregateGroupLookup& lookup) const;

    friend class AggregationBuilder;

    public:
    /// Constructor, an empty logic
    AggregationLogic();
    /// Destructor
    ~AggregationLogic();
    AggregationLogic(const AggregationLogic&) = delete;
    AggregationLogic& operator=(const AggregationLogic&) = delete;

    /// Builds from the operator's values; groupsMayBeEmpty when a group can
    /// exist without input tuples (its states are then read after initializeEmptyStates alone)
    void build(const AggregateArgument* keys, uint32_t keyCount, const ExpressionPtr* values, uint32_t valueCount, bool groupsMayBeEmpty, const Aggregate* aggregates, uint32_t aggregateCount);
    /// Builds from the types of the operator's values
    void buildWithTypes(const AggregateArgument* keys, uint32_t keyCount, const TypeWord* valueTypes, uint32_t valueCount, bool groupsMayBeEmpty, const Aggregate* aggregates, uint32_t aggregateCount);
    /// Marks every state as read only after its last update, or copied
    /// when read before it (a grouping that answers once its input is
    /// consumed; a window frame that copies each row's result)
    void markStatesReadAfterUpdates();

    /// The sets
    const std::vector<AggregateSet>& getSets() const { return sets; }
    /// The components
    const std::vector<AggregateComponent>& getComponents() const { return components; }
    /// The result nodes
    const std::vector<AggregateResultNode>& getResultNodes() const { return resultNodes; }
    /// The result node of each aggregate
    const std::vector<uint32_t>& getAggregateResults() const { return aggregateResults; }
    /// The constants of result nodes
    const std::vector<Value>& getConstants() const { return constants; }
    /// The cast types
    const std::vector<TypeWord>& getCastTypes() const { return castTypes; }
    /// The grouping keys
    const std::vector<AggregateArgument>& getGroupingKeys() const { return groupingKeys; }
    /// The layout of the state row
    const RowLayout& getStateLayout() const { return stateLayout; }
    /// Are there DISTINCT sets (and so a lock byte behind the state row)?
    bool hasDistinctSets() const { return distinctSets; }
    /// The bytes the state part of an entry takes: the state row, plus the lock byte with DISTINCT sets
    uint32_t getStateSize() const { return stateLayout.getTotalSize() + (distinctSets ? 1 : 0); }
    /// The distinct fragments, one entry per set (null for non-distinct sets)
    const std::vector<std::unique_ptr<DistinctFragment>>& getDistinctFragments() const { return distinctFragments; }

    //--- Code emitters -----------------------------------------------------
    /// The states of a group that starts without an input tuple of its own
    void initializeEmptyStates(IRBytePtr row) const;
    /// The states of a new group from its first tuple
    void initializeStatesFromInput(IRBytePtr row, const SQLValue* values, uint32_t count) const;
    /// Folds a further tuple into the plain set's states
    void updateStates(IRBytePtr row, const SQLValue* values, uint32_t count) const { updateSetStates(0, row, values, count); }
    /// Folds a tuple into the states of one set
    void updateSetStates(uint32_t set, IRBytePtr row, const SQLValue* values, uint32_t count) const;
    /// The states of a new group as a copy of a partial group's plain states
    void initializeStatesFromState(IRBytePtr target, IRBytePtr source) const;
    /// Merges a partial group's plain states into an existing group
    void mergeStates(IRBytePtr target, IRBytePtr source) const;

    //--- Updates that a failing tuple leaves unapplied -----------------------
    // A continuous view keeps its states across the tuples of many
    // statements, so a tuple whose aggregate fails (an overflowing sum, a
    // failing cast) must leave its group as it was. The states held wholly in
    // the row are computed in a scratch row and copied into the group in one
    // go; the states owning out-of-line strings (whose updates release the
    // strings they replace) follow in place, and fail only when memory runs
    // out.
    /// The bytes of the scratch row
    uint32_t getScratchSize() const { return stateLayout.getTotalSize(); }
    /// A new group's states from its first tuple, built in scratch before the
    /// group exists; publishPreparedStates then moves them, with the strings
    /// they own, into the group's row
    void prepareStatesFromInput(IRBytePtr scratch, const SQLValue* values, uint32_t count) const;
    /// Moves the states prepareStatesFromInput built into a new group's row
    void publishPreparedStates(IRBytePtr row, IRBytePtr scratch) const;
    /// Folds a further tuple into the plain set's states through scratch
    void updateStatesThroughScratch(IRBytePtr row, IRBytePtr scratch, const SQLValue* values, uint32_t count) const;
    /// Merges a partial group's plain states into an existing group through scratch
    void mergeStatesThroughScratch(IRBytePtr target, IRBytePtr scratch, IRBytePtr source) const;

    //--- DISTINCT sets (defined with DistinctFragment) ------------------------
    /// One fragment per distinct set; raises XX000 "order by aggregates not
    /// implemented yet" for ordered sets. derivedSets: the operator derives
    /// further grouping sets, whose distinct tuples deriveDistinct folds;
    /// estimatedGroups: the operator's estimate, which decides how the
    /// fragments partition their tuples
    void createDistinctFragments(CompilationContext& context, Pipeline& pipeline, const ExpressionPtr* values, uint32_t valueCount, bool derivedSets = false, double estimatedGroups = 0);
    void setupDistinctGlobalState() const;
    void cleanupDistinctGlobalState() const;
    void initializeDistinctLocalState() const;
    void destroyDistinctLocalState() const;
    void clearDistinctTargets() const;
    /// Inserts the tuple of every distinct set; keyHash, when given, is the
    /// grouping keys' hash under their collations, which the tuples' keys share
    void consumeDistinct(const SQLValue* values, uint32_t count, const IRUInt64* keyHash = nullptr) const;
    /// Merges the fragments and folds their tuples into the groups
    void finishDistinct(const AggregateGroupLookup& lookup) const;
    /// After finishDistinct, for one derived grouping set whose groups hold
    /// empty distinct states: every distinct tuple with the keys that
    /// transform gives (NULL outside the set), duplicates removed again,
    /// folded into the group that lookup finds. A DISTINCT state cannot be
    /// merged from a finer set's, so it is built from the tuples again.
    void deriveDistinct(const DistinctFragment::KeyTransform& transform, const AggregateGroupLookup& lookup) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
