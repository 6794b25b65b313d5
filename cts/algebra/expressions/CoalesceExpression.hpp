#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExpressionHashBuilder;
struct PlanSerializer;
//---------------------------------------------------------------------------
/// COALESCE(a, b, ...): the first argument that is not NULL, NULL when all
/// are. The type is the first argument's, not nullable when any argument's
/// type is not nullable.
class CoalesceExpression : public Expression {
    /// The arguments in source order; at least one
    std::vector<ExpressionPtr> arguments;

    /// The type by the rule above
    TypeWord computeType() const;
    /// Read or write the members
    void visit(const PlanSerializer& serializer);
    /// The words of the hash; with a mapper the children's hashes under it
    ExpressionHashBuilder hashWords(IUMapper* mapper) const;
    /// Equality; with a mapper the children by equalsWithMapping
    bool equalsWith(const Expression& other, IUMapper* mapper) const;

    public:
    /// Constructor; empty, to be filled by deserialize
    CoalesceExpression();
    /// Constructor; takes the arguments
    explicit CoalesceExpression(std::vector<ExpressionPtr> arguments);
    /// Destructor
    ~CoalesceExpression() override;

    /// The arguments
    const std::vector<ExpressionPtr>& getArguments() const { return arguments; }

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
