#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "infra/util/Collation.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExpressionHashBuilder;
struct PlanSerializer;
//---------------------------------------------------------------------------
/// NULLIF(input, compare): NULL when input = compare under the collation,
/// else input. The type is the input's, nullable.
class NullIfExpression : public Expression {
    /// The value returned unless it equals compare
    ExpressionPtr input;
    /// The value compared with input
    ExpressionPtr compare;
    /// The collation of the equality test
    Collation collation{};

    /// Read or write the members
    void visit(const PlanSerializer& serializer);
    /// The words of the hash; with a mapper the children's hashes under it
    ExpressionHashBuilder hashWords(IUMapper* mapper) const;
    /// Equality; with a mapper the children by equalsWithMapping
    bool equalsWith(const Expression& other, IUMapper* mapper) const;

    public:
    /// Constructor; empty, to be filled by deserialize
    NullIfExpression();
    /// Constructor; takes both operands
    NullIfExpression(std::unique_ptr<Expression> input, std::unique_ptr<Expression> compare, const Collation& collation = {});
    /// Destructor
    ~NullIfExpression() override;

    /// The input
    const ExpressionPtr& getInput() const { return input; }
    /// The compared value
    const ExpressionPtr& getCompare() const { return compare; }
    /// The collation
    const Collation& getCollation() const { return collation; }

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
