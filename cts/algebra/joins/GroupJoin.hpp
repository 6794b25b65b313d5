#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/aggregation/Aggregate.hpp"
#include "cts/algebra/plan/BinaryOperator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/estimation/Selectivities.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <map>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Join;
struct PlanSerializer;
//---------------------------------------------------------------------------
/// Which left rows a group join keeps
enum class GroupJoinBehavior : uint8_t {
    /// Only left rows with a matching right row
    Inner = 0,
    /// Every left row; the right side is NULL-supplied
    Outer = 1,
    /// As Outer; made from a scalar aggregate of a correlated subquery
    Static = 2
};
/// The plan name of a behaviour ("outer"), null past the last one
const char* groupJoinBehaviorName(uint32_t behavior);
//---------------------------------------------------------------------------
/// The physical implementation of a group join
enum class GroupJoinMethod : uint8_t {
    /// Chosen by cost in ChoosePhysicalForms
    Auto = 0,
    /// Aggregates the right input eagerly, then probes with the left one
    EagerRight = 1,
    /// Builds on the left input and aggregates the matching right rows into it
    Hybrid = 2,
    /// Expands into a join below a grouping (plan name "disabled")
    JoinAndGroup = 3
};
/// The plan name of a method ("eagerright"), null past the last one
const char* groupJoinMethodName(uint32_t method);
/// The current value of the setting groupjoin: the method of new group joins
GroupJoinMethod defaultGroupJoinMethod();
/// Is the value NULL in a row an outer join pads, where every IU it reads is
/// NULL? A strict value that reads an IU is, and so is a CASE whose results
/// all are such values or NULL (a FILTER's). Every aggregate over an argument
/// that is NULL there skips the padded row, so it answers as over no rows.
bool nullInPaddedRow(const Expression& value);
/// Whether the code generator runs a group-join method; the optimizer expands
/// a group join whose method it cannot run into a join and a grouping.
/// Installed by the code generator; while unset every method runs
extern bool (*groupJoinMethodRunnable)(GroupJoinMethod method);
//---------------------------------------------------------------------------
/// The value list of one side of a group join under construction, with an
/// index from expression hash to position, so that equal values are stored once
class ValueInterner {
    /// The values
    std::vector<ExpressionPtr>& values;
    /// The parent of appended values
    Operator* owner;
    /// Positions by expression hash
    std::multimap<uint64_t, uint32_t> positions;

    public:
    /// Constructor; indexes the values present
    ValueInterner(std::vector<ExpressionPtr>& values, Operator* owner);

    /// The position of a value equal to expression, appending expression when there is none
    uint32_t findOrAdd(std::unique_ptr<Expression> expression);
};
//---------------------------------------------------------------------------
/// Fuses an equi-join with a grouping: the left input is grouped by its key
/// values, the right rows whose key equals a group's key are aggregated into
/// that group, and aggregates over the left row may be computed as well.
/// Equivalent to a grouping by the left keys over a join of both inputs on
/// "is"-equality of each key pair (inner for the inner behaviour, left outer
/// otherwise). Created by the rewrites of groupings over joins and of static
/// groupings under dependent joins; a barrier for its right input.
///
/// Invariants: keyLeft, keyRight and compareTypes have one entry per key
/// pair; duplicateSensitive one per left aggregate; the group join produces
/// every key and aggregate IU and is the parent of every value; keys and
/// aggregates index the values of their side, aggregates' order numbers the
/// order lists of their side (1-based).
class GroupJoin : public BinaryOperator {
    public:
    /// The values over the left input
    std::vector<ExpressionPtr> valuesLeft;
    /// The values over the right input
    std::vector<ExpressionPtr> valuesRight;
    /// The left key of each pair; its IU carries the left key value
    std::vector<GroupByKey> keyLeft;
    /// The right key of each pair; its IU carries the right key value
    std::vector<GroupByKey> keyRight;
    /// The type in which each key pair is compared
    std::vector<TypeWord> compareTypes;
    /// The aggregates over the left values
    std::vector<Aggregate> aggregatesLeft;
    /// The aggregates over the right values
    std::vector<Aggregate> aggregatesRight;
    /// Per left aggregate: does its result depend on how often the left row
    /// repeats, that is on the number of matching right rows (countStar)?
    std::vector<bool> duplicateSensitive;
    /// The order lists of the left aggregates
    std::vector<OrderList> ordersLeft;
    /// The order lists of the right aggregates
    std::vector<OrderList> ordersRight;
    /// The selectivity of the key pairs, computed on first use and never
    /// dropped (the member joinSelectivity; named apart from its accessor)
    std::optional<JoinSelectivity> cachedJoinSelectivity;
    /// A reference to the result of a countstar aggregate among the right
    /// ones (the number of matching right rows); empty when unset. Its parent
    /// is the group join, but it is none of its expressions.
    ExpressionPtr countStar;
    /// Which left rows are kept
    GroupJoinBehavior behavior = GroupJoinBehavior::Inner;
    /// The physical method
    GroupJoinMethod groupJoinMethod = GroupJoinMethod::Auto;

    private:
    /// The members in plan order
    void visitFields(const PlanSerializer& serializer);
    /// ChoosePhysicalForms: picks the method by cost; true when it is JoinAndGroup
    bool chooseMethod(OptimizerOptions& context);
    /// expandIntoJoin, then optimises the join in ChoosePhysicalForms
    void expandIntoJoinAndGroup(OptimizerOptions& context, OperatorPtr& self);

    public:
    /// Constructor; empty lists, the method from the setting groupjoin
    GroupJoin(OperatorPtr left, OperatorPtr right, GroupJoinBehavior behavior);
    /// Constructor for reading
    GroupJoin();
    /// Replaces the group join in self by a grouping over a join of the
    /// inputs, neither of them optimised further, and returns the join.
    /// Destroys this operator.
    Join* expandIntoJoin(OptimizerOptions& context, OperatorPtr& self);
    /// Destructor
    ~GroupJoin() override;

    /// The selectivity of the key pairs between the inputs, computed once
    const JoinSelectivity& joinSelectivity(OptimizerOptions& context);
    /// Appends a key pair over the values at leftArg and rightArg with their
    /// IUs (produced from now on by the group join), compared in compareType
    /// under collate
    void addKeyPair(uint32_t leftArg, std::unique_ptr<IU> leftIU, uint32_t rightArg, std::unique_ptr<IU> rightIU, TypeWord compareType, const Collation& collate);

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void propagateOuterJoin() override;
    void propagateBarrier() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
