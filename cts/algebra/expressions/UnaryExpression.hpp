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
/// A one-argument operation of the operation table applied to an operand;
/// its type, value and estimate come from the operation's unary function
class UnaryExpression : public Expression {
    /// The operand
    ExpressionPtr input;
    /// The operation code
    uint32_t operation;

    /// The result type by the operation's function for the operand type
    TypeWord computeType() const;
    /// The hash over the operand's hash
    uint64_t hashOf(uint64_t inputHash) const;
    /// The operand and the plan members
    void visit(const PlanSerializer& serializer);

    public:
    /// Constructor for reading: no operand yet
    explicit UnaryExpression(uint32_t operation);
    /// Constructor
    UnaryExpression(uint32_t operation, std::unique_ptr<Expression> input);
    /// Destructor
    ~UnaryExpression() override;

    /// The operand's slot
    ExpressionPtr& getInput() { return input; }
    /// The operation code
    uint32_t getOperation() const { return operation; }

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
/// Is the expression a "not"?
bool isNegation(const Expression* expression);
/// A truth value decided for every non-NULL input: a NULL input still gives
/// NULL unless NULL counts as false (mode 2)
std::unique_ptr<Expression> makeTruthOfInput(std::unique_ptr<Expression> input, bool truth, int32_t mode);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
