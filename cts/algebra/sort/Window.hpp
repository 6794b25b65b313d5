#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/sort/OrderEntry.hpp"
#include "cts/algebra/plan/UnaryOperator.hpp"
#include "cts/algebra/sort/WindowFrame.hpp"
#include "infra/util/Collation.hpp"
#include <array>
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Window;
//---------------------------------------------------------------------------
/// One PARTITION BY key of a window partition
struct WindowPartitionKey {
    /// The index of the key's value among the window's values
    uint32_t value = 0;
    /// The collation under which key values are compared; all zero for none
    Collation collate{};

    /// Same value and the same collation?
    bool operator==(const WindowPartitionKey& other) const { return value == other.value && sameCollation(collate, other.collate); }
};
//---------------------------------------------------------------------------
/// One window operation: a window function or an aggregate computed over a
/// frame of the rows of its partition, in the order of its order group
struct WindowOperation {
    /// The frame
    FrameSpec frame;
    /// A WindowFunction code when window is set, else an AggregateFunction code
    uint32_t op = 0;
    /// The first argument's value index (argument count 1 or 2)
    uint32_t arg = 0;
    /// The second argument's value index (argument count 2)
    uint32_t arg2 = 0;
    /// The collation of the first argument
    Collation collate{};
    /// The collation of the second argument
    Collation collate2{};
    /// The result, produced by the window
    std::unique_ptr<IU> iu;
    /// The first extra operand (the value of lag, lead, firstvalue, lastvalue,
    /// nthvalue; the bucket count of ntile); parent is the window
    ExpressionPtr value;
    /// The offset of lag and lead, the position of nthvalue; parent is the window
    ExpressionPtr index;
    /// The value of lag and lead past the partition; parent is the window
    ExpressionPtr defaultValue;
    /// Is it a DISTINCT aggregate?
    bool distinct = false;
    /// Is op a window function (else an aggregate)?
    bool window = false;

    /// The number of value-index arguments of the function (0 to 2)
    uint32_t argumentCount() const;
    /// Makes owner the producer of the IU and the parent of every expression
    void setOwner(Operator* owner);
    /// The owned expression slots, empty ones included: frame start and end
    /// offsets, value, index, default
    std::array<ExpressionPtr*, 5> expressionSlots() { return {&frame.start.value, &frame.end.value, &value, &index, &defaultValue}; }
    /// The members in plan JSON: "frame", then the function part as "op"
    void visit(const PlanSerializer& serializer, Operator* owner);

    private:
    /// The members of the function part
    void visitFunction(const PlanSerializer& serializer, Operator* owner);
};
//---------------------------------------------------------------------------
/// The operations of a partition computed under one ORDER BY
struct WindowOrderGroup {
    /// The ORDER BY, over the window's values
    OrderList order;
    /// The operations
    std::vector<WindowOperation> operations;
    /// The window holding the group
    Window* owner = nullptr;
};
//---------------------------------------------------------------------------
/// The order groups of one PARTITION BY
struct WindowPartition {
    /// The partition keys
    std::vector<WindowPartitionKey> key;
    /// The order groups
    std::vector<WindowOrderGroup> orders;
    /// The window holding the partition
    Window* owner = nullptr;
};
//---------------------------------------------------------------------------
/// Evaluates window functions: passes every input row and IU through and
/// adds one IU per window operation. Operations are grouped by partition,
/// then by order; keys, orders and arguments refer to the distinct value
/// expressions over the input by index. A barrier from construction on.
///
/// Invariants: the window is the parent of every value and of every
/// operation's expressions and the producer of every operation IU; every
/// partition and order group names it as owner.
class Window : public UnaryOperator {
    public:
    /// The value expressions over the input, parent this window
    std::vector<ExpressionPtr> values;
    /// The partitions
    std::vector<WindowPartition> partitions;

    /// Constructor; the window becomes owner, producer and parent of everything it receives
    Window(OperatorPtr input, std::vector<ExpressionPtr> values, std::vector<WindowPartition> partitions);
    /// Constructor for reading
    Window();
    /// Destructor; the partitions die before the values, both before the input
    ~Window() override;

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;

    private:
    /// Makes the window owner of every partition and order group, producer of
    /// every operation IU and parent of every expression
    void adoptMembers();
    /// Drops the operations whose IU is unused and simplifies the expressions
    /// of the others; order groups and partitions left empty are dropped too
    void dropUnusedOperations(OptimizerOptions& context, OptimizerPhase phase);
    /// The members in plan order
    void visitFields(const PlanSerializer& serializer);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
