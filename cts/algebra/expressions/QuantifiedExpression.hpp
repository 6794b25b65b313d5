#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "infra/util/Collation.hpp"
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct PlanSerializer;
//---------------------------------------------------------------------------
/// The comparison and quantifier of a quantified comparison: an ALL mode has
/// the number of its comparison (=, <>, <, <=, >, >= from 0 to 5), a SOME
/// mode that number plus 6
enum class QuantifiedMode : uint32_t {
    AllEqual = 0,
    AllNotEqual = 1,
    AllLess = 2,
    AllLessOrEqual = 3,
    AllGreater = 4,
    AllGreaterOrEqual = 5,
    SomeEqual = 6,
    SomeNotEqual = 7,
    SomeLess = 8,
    SomeLessOrEqual = 9,
    SomeGreater = 10,
    SomeGreaterOrEqual = 11
};
/// "=all", "<>some"; null past the last mode
const char* quantifiedModeName(uint32_t mode);
/// Is it one of the ALL modes?
constexpr bool isAllMode(QuantifiedMode mode) { return static_cast<uint32_t>(mode) < 6; }
/// The comparison of a mode: 0 =, 1 <>, 2 <, 3 <=, 4 >, 5 >=
constexpr uint32_t comparisonOfMode(QuantifiedMode mode) { return static_cast<uint32_t>(mode) % 6; }
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
/// A comparison of one input with every element of a list, combined by ALL
/// or SOME: x = SOME (a, b, c), x < ALL (a, b). Its simplification rewrites
/// lists of constants into simpler expressions (QuantifiedRewrite.cpp).
class QuantifiedExpression : public Expression {
    /// The left-hand input
    ExpressionPtr input;
    /// The list elements in the order written
    std::vector<ExpressionPtr> values;
    /// The collation of every comparison (all zero: none)
    Collation collate{};
    /// The comparison and quantifier
    QuantifiedMode direction = QuantifiedMode::AllEqual;

    /// The result type by the input's and the values' types
    TypeWord computeType() const;
    /// The hash and property bits; with a mapper the children's hashWithMapping
    ExpressionHash hashWith(IUMapper* mapper) const;
    /// Equality; with a mapper the children by equalsWithMapping
    bool equalsWith(const Expression& other, IUMapper* mapper) const;

    public:
    /// Constructor; empty, filled by deserialize
    QuantifiedExpression();
    /// Constructor; adopts the input and the values
    QuantifiedExpression(std::unique_ptr<Expression> input, std::vector<ExpressionPtr> values, QuantifiedMode mode, const Collation& collation);
    /// Destructor
    ~QuantifiedExpression() override;

    /// The input
    Expression* getInput() const { return input.get(); }
    /// The input's slot
    ExpressionPtr& getInputSlot() { return input; }
    /// The number of values
    uint32_t getValueCount() const { return static_cast<uint32_t>(values.size()); }
    /// A value
    Expression* getValue(uint32_t index) const { return values[index].get(); }
    /// The collation
    const Collation& getCollation() const { return collate; }
    /// The mode
    QuantifiedMode getMode() const { return direction; }

    ExpressionHash computeHash() const override;
    std::optional<Value> evaluateConstant(bool cheap) const override;
    ExpressionKind getKind() const override;
    std::unique_ptr<Expression> clone(IURefReplacer* replacer) const override;
    std::shared_ptr<ColumnEstimate> getEstimate(EstimationContext* context) override;
    uint64_t hashWithMapping(IUMapper& mapper) const override;
    bool equals(const Expression& other) const override;
    bool equalsWithMapping(const Expression& other, IUMapper& mapper) const override;
    ExpressionPtr* getChildSlot(uint32_t index) override;
    void remapIUs(IUMapper& mapper) override;
    void simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode) override;
    bool updateType() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) const override;

    /// Reads or writes the members
    void visit(const PlanSerializer& serializer);

    /// Moves the input out (the rewriting builds its replacement on it)
    std::unique_ptr<Expression> releaseInput() { return input.release(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
