#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/BinaryOperator.hpp"
#include "cts/algebra/Expression.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/algebra/UnaryOperator.hpp"
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// The smallest operators that exercise the operator base, hashing and the
/// optimisation driver. Each records the phases it was optimised in.
//---------------------------------------------------------------------------
/// Mixin: the phases an operator was optimised in
struct PhaseLog {
    /// The phases, in call order
    std::vector<unsigned> phases;
};
//---------------------------------------------------------------------------
/// A leaf producing columns of a numbered table with a fixed row count
class TestScan : public Operator, public PhaseLog {
    public:
    /// The table number; scans of equal tables compare equal
    unsigned table;
    /// The row count
    double rows;
    /// The columns
    std::vector<std::unique_ptr<IU>> columns;

    /// Constructor; columns named c0, c1, ... of type bool
    TestScan(unsigned table, unsigned columnCount, double rows = 100.0);

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, unsigned phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    OperatorShape getShape() const override;
    OperatorPtr* getInputSlot(unsigned index) override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void propagateBarrier() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
};
//---------------------------------------------------------------------------
/// Filters its input by a condition; halves the cardinality. With
/// removeInPhase set it replaces itself by its input in that phase.
class TestSelect : public UnaryOperator, public PhaseLog {
    public:
    /// The condition
    ExpressionPtr condition;
    /// The phase in which the select removes itself, -1 for none
    int removeInPhase = -1;

    /// Constructor
    TestSelect(OperatorPtr input, std::unique_ptr<Expression> condition);

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, unsigned phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;

    /// The input operator
    Operator* getInputOperator() const { return input.get(); }
};
//---------------------------------------------------------------------------
/// Computes values over its input
class TestMap : public UnaryOperator, public PhaseLog {
    public:
    /// One computed value
    struct Entry {
        /// The value's IU, produced by the map
        std::unique_ptr<IU> iu;
        /// The expression
        ExpressionPtr value;
    };
    /// The computed values
    std::vector<Entry> values;

    /// Constructor
    explicit TestMap(OperatorPtr input);
    /// Appends a value computed by expression; returns its IU
    IU* addValue(std::unique_ptr<Expression> expression, std::string name);

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, unsigned phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;
    void updateProducedTypes(std::vector<IU*>& changed) override;
};
//---------------------------------------------------------------------------
/// A join with a condition; the left outer join NULL-extends its right input
/// and every join but the inner one guards its right input as a barrier
class TestJoin : public BinaryOperator, public PhaseLog {
    public:
    /// The join types the tests need
    enum class Type { Inner, LeftOuter, LeftSemi };
    /// The type
    Type type;
    /// The condition
    ExpressionPtr condition;

    /// Constructor; marks outer join and barrier by the type
    TestJoin(OperatorPtr left, OperatorPtr right, std::unique_ptr<Expression> condition, Type type = Type::Inner);

    void equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const override;
    bool producesSingleTuple(bool exactlyOne) override;
    const FunctionalDependencies* getFunctionalDependencies() override;
    double estimateCardinality(OptimizerOptions& context) override;
    void optimize(OptimizerOptions& context, unsigned phase, OperatorPtr& self) override;
    void rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned) override;
    OperatorKind getKind() const override;
    int collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed) override;
    void collectExpressions(std::vector<ExpressionPtr*>& expressions) override;
    void propagateOuterJoin() override;
    void propagateBarrier() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) override;

    /// The compared inputs' mapping, for testing equalsInputs directly
    void compareInputs(std::optional<IUMapping>& result, const TestJoin& other, TreeComparisonState& state) const { equalsInputs(result, other, state); }
};
//---------------------------------------------------------------------------
/// A delete: level 2 over more than 10000 stored input rows, else 1
class TestDelete : public TestSelect {
    public:
    /// Constructor
    explicit TestDelete(OperatorPtr input);

    OperatorKind getKind() const override;
    uint32_t modificationLevel() override;
};
//---------------------------------------------------------------------------
/// An owned reference expression to iu
std::unique_ptr<Expression> ref(IU* iu);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
