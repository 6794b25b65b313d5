#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct PlanSerializer;
//---------------------------------------------------------------------------
/// The conversion of an operand into a stored target type, the expression's
/// own type. An or-null cast yields NULL where a plain cast raises the
/// conversion error; its type is then nullable.
class CastExpression : public Expression {
    /// The operand
    ExpressionPtr input;
    /// Do conversion failures give NULL?
    bool ornull = false;

    /// The hash over the operand's hash
    uint64_t hashOf(uint64_t inputHash) const;
    /// The operand and the plan members
    void visit(const PlanSerializer& serializer);

    public:
    /// Constructor for reading: no operand yet
    CastExpression();
    /// Constructor; a plain cast into target
    CastExpression(std::unique_ptr<Expression> input, TypeWord target);
    /// Destructor
    ~CastExpression() override;

    /// The operand's slot
    ExpressionPtr& getInput() { return input; }
    /// Is it an or-null cast?
    bool isOrNull() const { return ornull; }
    /// Make it an or-null cast: the type becomes nullable
    void setOrNull();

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
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
