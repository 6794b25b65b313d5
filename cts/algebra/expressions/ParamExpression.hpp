/*
 * Declares a leaf of the expression tree that is identified by its parameter number and type word
 * alone. It takes part in hashing, comparison, estimation and plan input and output like other
 * expressions, while the operations on children and IUs are trivial.
 */
#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct PlanSerializer;
//---------------------------------------------------------------------------
/// A query parameter ($1 has index 0); its value is supplied at execution time
class ParamExpression : public Expression {
    /// The zero-based parameter index
    uint32_t index;

    public:
    /// Constructor
    ParamExpression(uint32_t index, TypeWord type);
    /// Destructor
    ~ParamExpression() override;

    /// The parameter index
    uint32_t getIndex() const { return index; }
    /// The JSON members "id" and "type"
    void fields(const PlanSerializer& serializer);

    ExpressionHash computeHash() const override;
    // Returns nothing whether or not cheap is set, so a parent with a parameter among its operands
    // cannot be folded through it.
    std::optional<Value> evaluateConstant(bool cheap) const override;
    ExpressionKind getKind() const override;
    std::unique_ptr<Expression> clone(IURefReplacer* replacer) const override;
    // Not const, because the first call stores the estimate that later calls return.
    std::shared_ptr<ColumnEstimate> getEstimate(EstimationContext* context) override;
    uint64_t hashWithMapping(IUMapper& mapper) const override;
    bool equals(const Expression& other) const override;
    bool equalsWithMapping(const Expression& other, IUMapper& mapper) const override;
    ExpressionPtr* getChildSlot(uint32_t index) override;
    void remapIUs(IUMapper& mapper) override;
    // Leaves self untouched, so the parameter survives every phase.
    void simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode) override;
    bool updateType() override;
    // Replaces both constructor arguments, which is why the factory can pass zeros.
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
