#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct PlanSerializer;
//---------------------------------------------------------------------------
/// A computation known to fail: raises its SQLSTATE and message only when
/// generated code evaluates it. Equal only to itself; hashes by identity.
class ErrorExpression : public Expression {
    /// The packed SQLSTATE
    uint32_t code = 0;
    /// The message
    std::string message;

    public:
    /// Constructor; empty, to be read from a plan
    ErrorExpression();
    /// Constructor
    ErrorExpression(TypeWord type, uint32_t code, std::string message);
    /// Destructor
    ~ErrorExpression() override;

    /// The packed SQLSTATE
    uint32_t getCode() const { return code; }
    /// The message
    const std::string& getMessage() const { return message; }
    /// The JSON members "code" (only when not 0), "message" and "type"
    void fields(const PlanSerializer& serializer);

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
