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
/// A two-argument operation of the operation table applied to two operands;
/// its type, value and estimate come from the operation's binary function
/// for the operand types. The operand order matters, also for commutative
/// operations.
class BinaryExpression : public Expression {
    /// The left operand
    ExpressionPtr left;
    /// The right operand
    ExpressionPtr right;
    /// The operation code
    uint32_t operation;

    /// The result type by the operation's function for the operand types
    TypeWord computeType() const;
    /// The hash over the operand hashes
    uint64_t hashOf(uint64_t leftHash, uint64_t rightHash) const;
    /// The operands and the plan members
    void visit(const PlanSerializer& serializer);

    public:
    /// Constructor for reading: no operands yet
    explicit BinaryExpression(uint32_t operation);
    /// Constructor
    BinaryExpression(uint32_t operation, std::unique_ptr<Expression> left, std::unique_ptr<Expression> right);
    /// Destructor
    ~BinaryExpression() override;

    /// The left operand's slot
    ExpressionPtr& getLeft() { return left; }
    /// The right operand's slot
    ExpressionPtr& getRight() { return right; }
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
}
//---------------------------------------------------------------------------
