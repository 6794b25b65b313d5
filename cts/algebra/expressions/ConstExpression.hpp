#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "rts/runtime/Value.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class JSONWriter;
struct JSONSerializer;
struct PlanSerializer;
//---------------------------------------------------------------------------
/// A literal value. Its type is the value's type.
class ConstExpression : public Expression {
    /// The value
    Value value;

    public:
    /// Constructor; the type is the value's type
    explicit ConstExpression(Value value);
    /// Destructor
    ~ConstExpression() override;

    /// The value
    const Value& getValue() const { return value; }
    /// The value, to change in place; the caller then calls invalidate()
    Value& getValue() { return value; }
    /// The JSON member "value"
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
/// A NULL constant of type, made nullable
std::unique_ptr<ConstExpression> makeNullConstant(TypeWord type);
/// A bool constant, not NULL, of the non-nullable bool type
std::unique_ptr<ConstExpression> makeBoolConstant(bool value);
/// Read or write the members of a value's JSON object: "type", "null" (only
/// when NULL) and "value"/"value2" by the physical class
void visitValueJson(const PlanSerializer& serializer, Value& value);
/// Read a value from a JSON object (a JSONSerializer read function; the context is the reader)
void readValueJson(void* readContext, const JSONValue& json, void* field);
/// Write a value as a JSON object (a JSONSerializer write function)
void writeValueJson(JSONWriter& writer, const void* field);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
