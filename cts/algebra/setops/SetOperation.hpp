#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OutputColumn.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// UNION, INTERSECT and EXCEPT, each with and without ALL, over any number
/// of arguments. An argument is an input with one expression per output
/// column; the operator defines a new IU per output column. Its inputs are
/// the arguments' inputs.
class SetOperation : public Operator {
    public:
    /// The operations; the code is the base code of the set operation plus
    /// one when duplicates are removed
    enum class Operation : uint8_t {
        /// UNION ALL
        UnionAll = 0,
        /// UNION
        Union = 1,
        /// INTERSECT ALL
        IntersectAll = 2,
        /// INTERSECT
        Intersect = 3,
        /// EXCEPT ALL: the first argument minus all others, duplicates kept
        ExceptAll = 4,
        /// EXCEPT: the first argument minus all others
        Except = 5
    };
    /// The number of operations
    static constexpr unsigned operationCount = 6;
    /// The plan name of an operation ("intersectall"), null past the last one
    static const char* operationName(uint32_t operation);

    /// One argument. Invariant: as many column expressions as the operator
    /// has output columns; input and expressions have the operator as parent.
    struct Argument {
        /// The input
        OperatorPtr input;
        /// Expression i computes output column i from the input's IUs
        std::vector<ExpressionPtr> columns;
    };

    private:
    /// The arguments in order
    std::vector<Argument> arguments;
    /// The output columns in output order
    std::vector<OutputColumn> columns;
    /// The operation
    Operation operation = Operation::UnionAll;

    /// Makes this operator the parent of the argument's input and expressions
    void adoptArgument(Argument& argument);
    /// The members in plan order
    void visitFields(const PlanSerializer& serializer);
    /// Sorts the arguments by the estimated cardinality of their inputs, smallest first
    void sortArgumentsByEstimate(OptimizerOptions& context);
    /// Drops the output columns without use and their expressions
    void dropUnusedColumns();

    public:
    /// Constructor
    SetOperation(std::vector<Argument> arguments, std::vector<OutputColumn> columns, Operation operation);
    /// Constructor for reading
    explicit SetOperation(PlanReader& reader);
    /// Destructor
    ~SetOperation() override;

    /// Moves the arguments of nested set operations of operation a or b into
    /// this one; with firstOnly only the first argument is examined
    void flattenArguments(Operation a, Operation b, bool firstOnly);

    /// The operation
    Operation getOperation() const { return operation; }
    /// The arguments
    const std::vector<Argument>& getArguments() const { return arguments; }
    /// The output columns
    const std::vector<OutputColumn>& getColumns() const { return columns; }

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    OperatorPtr* getInputSlot(unsigned index) override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void propagateBarrier() override;
    uint32_t modificationLevel() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
