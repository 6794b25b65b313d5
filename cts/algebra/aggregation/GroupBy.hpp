#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/aggregation/Aggregate.hpp"
#include "cts/algebra/plan/ChainedHashIndex.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/sort/OrderEntry.hpp"
#include "cts/algebra/plan/PipelineBreaker.hpp"
#include "infra/util/Collation.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ColumnEstimate;
class JSONWriter;
class Join;
class TempScan;
struct JoinKeys;
struct SortSpec;
//---------------------------------------------------------------------------
/// How many rows a grouping yields
enum class GroupingMode : uint8_t {
    /// Exactly one row, also for an empty input (aggregates without GROUP BY)
    Static = 0,
    /// One row per group of the input
    Regular = 1
};
/// The plan name of a grouping mode ("static"), null past the last mode
const char* groupingModeName(uint32_t mode);
//---------------------------------------------------------------------------
/// One grouping key of a grouping operator
struct GroupByKey {
    /// The index of the key's value among the owner's values
    uint32_t arg = 0;
    /// The key's output column, produced by the owner
    std::unique_ptr<IU> iu;
    /// The key's bit in the grouping-set masks; 0 without grouping sets
    uint64_t grouping = 0;
    /// The collation under which key values are compared
    Collation collate{};

    /// The members of one key in plan JSON; owner produces the IU
    void visit(const PlanSerializer& serializer, Operator* owner);
};
//---------------------------------------------------------------------------
/// Are the aggregates pairwise equal (function, IU type, arguments,
/// collations, order, distinct)? Maps each of theirs' IUs onto mine's on the way.
bool equalAggregatesWithMapping(const std::vector<Aggregate>& mine, const std::vector<Aggregate>& theirs, IUMapping& mapping);
/// Are the keys pairwise equal (value index, IU type, grouping bit,
/// collation)? Maps each of theirs' IUs onto mine's on the way.
bool equalKeysWithMapping(const std::vector<GroupByKey>& mine, const std::vector<GroupByKey>& theirs, IUMapping& mapping);
/// Order lists as a plan member: an array of arrays of single-line objects
void readJsonOrderLists(void* readContext, const JSONValue& value, void* field);
/// Order lists as a plan member: an array of arrays of single-line objects
void writeJsonOrderLists(JSONWriter& writer, const void* field);
//---------------------------------------------------------------------------
/// Hash indexes over the lists of a grouping operator under construction,
/// kept by the caller that builds it, so that each find-or-add is one probe
struct GroupByInterningIndex {
    /// Value positions by expression hash
    ChainedHashIndex<uint32_t> values;
    /// Aggregate positions by the hash of their fields
    ChainedHashIndex<uint32_t> aggregates;
    /// Order-list positions (0-based) by the running hash of their entries
    ChainedHashIndex<uint32_t> orders;
};
//---------------------------------------------------------------------------
/// Groups its input by the key values and computes aggregates per group,
/// for one or several grouping sets. Keys, aggregates and order lists refer
/// to the distinct value expressions over the input by index. Materialises
/// its result, which temp scans may read more than once.
///
/// Invariants: the group by is the parent of every value and the producer
/// of every key, aggregate and grouping IU; every index is in range; the
/// values added through findOrAddGroupingValue are pairwise unequal.
class GroupBy : public PipelineBreaker {
    public:
    /// The value expressions over the input, parent this group by
    std::vector<ExpressionPtr> values;
    /// The grouping keys
    std::vector<GroupByKey> keys;
    /// The aggregates
    std::vector<Aggregate> aggregates;
    /// The order lists of aggregate calls; aggregates refer to them 1-based
    std::vector<OrderList> orders;
    /// One key bit mask per grouping set; empty for plain grouping by all keys
    std::vector<uint64_t> groupingSets;
    /// With grouping sets: the bigint NOT NULL column naming a row's grouping set
    std::unique_ptr<IU> groupingIU;
    /// The grouping mode
    GroupingMode groupingMode = GroupingMode::Regular;
    /// Does the grouping sit on the boundary of the streamed part of a
    /// continuous view (and so not materialise)? Stored and copied only
    bool isStreamBoundary = false;

    private:
    /// The members after the input in plan order
    void visit(const PlanSerializer& serializer);
    /// Simplify: sums of constants become products with a count, computed by a map above
    void replaceSumsOfConstants(OptimizerOptions& context, OperatorPtr& self);
    /// OrderJoins: keys that the other keys determine become "any" aggregates
    void reduceKeys();
    /// Could tryEagerGroupJoin fuse the grouping with its input join? Fills
    /// in the side of each value and aggregate (true: the join's unique
    /// side), the group key each equi-key claims (-1: none) and whether the
    /// left input is the unique side
    bool checkEagerGroupJoin(Join& join, JoinKeys& joinKeys, std::vector<bool>& uniqueValues, std::vector<bool>& uniqueAggregates, std::vector<int32_t>& claims, bool& uniqueLeft);

    public:
    /// Constructor
    GroupBy(OperatorPtr input, GroupingMode mode);
    /// Constructor for reading
    GroupBy();
    /// Destructor
    ~GroupBy() override;

    /// The index of a value equal to expression, appending expression when there is none
    uint32_t findOrAddGroupingValue(std::unique_ptr<Expression> expression, GroupByInterningIndex* index);
    /// The IU of the key with an equal value and the same collation, appending
    /// one when there is none; position (may be null) receives the key's position
    IU* findOrAddKey(std::unique_ptr<Expression> expression, const Collation& collate, GroupByInterningIndex* index, uint32_t* position);
    /// The 1-based position of an identical order list, appending one when there is none
    uint32_t findOrAddOrder(std::vector<SortSpec> spec, GroupByInterningIndex* index);
    /// The IU of an identical aggregate over value indices, appending one with
    /// a new nameless IU of resultType when there is none
    IU* addAggregate(AggregateFunction op, uint32_t arg, uint32_t arg2, TypeWord resultType, uint32_t order, bool distinct, const Collation& collate, const Collation& collate2, GroupByInterningIndex* index);
    /// The same over argument expressions, as many as the function's arity,
    /// each interned as a value, with their collations
    IU* addAggregate(AggregateFunction op, std::unique_ptr<Expression>* args, const Collation* collations, TypeWord resultType, uint32_t order, bool distinct, GroupByInterningIndex* index);
    /// Takes the grouping sets and creates the grouping IU (replacing an earlier one)
    void setGroupingSets(std::vector<uint64_t> sets);
    /// A new temp scan over the result: one column per key, then one per
    /// aggregate, each a new IU of the name and type of the one it reads
    std::unique_ptr<TempScan> makeTempScan();
    /// Compares everything but the inputs with other, whose IUs mapping maps
    /// onto this tree's; extends mapping by the produced IUs. False when unequal.
    bool equalsGrouping(const GroupBy& other, IUMapping& mapping) const;
    /// The key producing iu when its value is a plain column read without a
    /// collation and the key is in every grouping set: each group then holds
    /// exactly the input rows with that column's value, so a filter on the key
    /// may move below the grouping. Null otherwise
    const GroupByKey* findPlainKey(const IU* iu) const;

    /// Estimates the groups and the output IUs for an input of inputCardinality rows
    void computeEstimates(OptimizerOptions& context, double inputCardinality);
    /// Sets the estimate of each aggregate's IU for groups groups over
    /// inputCardinality rows; shape is the skewness of the group sizes
    static void estimateAggregates(OptimizerOptions& context, const Aggregate* aggregates, uint64_t count, const ExpressionPtr* values, uint64_t valueCount, double groups, double inputCardinality, double shape);

    /// The shape of the group sizes of a grouping by a single key whose value
    /// has this estimate: the skewness of the key's base-table column
    static double singleKeySkewness(OptimizerOptions& context, const ColumnEstimate& estimate);

    /// Drops the aggregates whose IU is unused and the values nothing refers to
    void pruneUnreferenced();
    /// Replaces the grouping in self by a map when every group is a single
    /// input row; true when it did (this group by is then destroyed)
    bool tryReplaceByMap(OptimizerOptions& context, OperatorPtr& self);
    /// ChoosePhysicalForms: a grouping by the keys of an equi-join below it, one of whose
    /// inputs is unique on its join keys, becomes a group join (optimised in
    /// ChoosePhysicalForms). True when self was replaced (this group by is destroyed).
    bool tryEagerGroupJoin(OptimizerOptions& context, OperatorPtr& self);
    /// Unnesting of a static grouping under the dependent join of the
    /// equivalence: unless the dependent join NULL-extends the grouping
    /// anyway, a static group join of the outer bindings (left) with the
    /// input (right, rewritten under inputEquivalence) takes the grouping's
    /// place in self, and every outer IU becomes a left key IU. True when it
    /// did (this group by is destroyed).
    bool unnestStatic(IUEquivalence& equivalence, OperatorPtr& self, IUEquivalence& inputEquivalence);

    bool producesSingleTuple(bool exactlyOne) override;
    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void collectNarrowableIUs(std::vector<IU*>& narrowable) override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
/// When op is the magic input of a join (its input 2), the join's left input; else null
Operator* magicJoinLeftInput(Operator* op);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
