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
/// CASE WHEN condition THEN result ... [ELSE elseResult] END: the result of
/// the first branch whose condition is TRUE, else the ELSE result, else NULL.
/// The type is the first branch's result type.
class SearchedCaseExpression : public Expression {
    /// The branches in source order, {condition, result}; at least one
    std::vector<ExpressionPair> branches;
    /// The ELSE result; may be empty
    ExpressionPtr elseResult;

    /// Read or write the members
    void visit(const PlanSerializer& serializer);
    /// The words of the hash; with a mapper the children's hashes under it
    ExpressionHashBuilder hashWords(IUMapper* mapper) const;
    /// Equality; with a mapper the children by equalsWithMapping
    bool equalsWith(const Expression& other, IUMapper* mapper) const;
    /// Replace a chain of equality tests of one operand by a simple CASE; was it replaced?
    bool rewriteToSimpleCase(ExpressionPtr& self);
    /// Replace a chain of conjunctions of equality tests against constants by
    /// a simple CASE over the position in an IN list; was it replaced?
    bool rewriteToInLookup(ExpressionPtr& self);

    public:
    /// Constructor; empty, to be filled by deserialize
    SearchedCaseExpression();
    /// Constructor; takes the branches and the ELSE (may be null)
    SearchedCaseExpression(std::vector<ExpressionPair> branches, std::unique_ptr<Expression> elseResult);
    /// Destructor
    ~SearchedCaseExpression() override;

    /// The branches, {condition, result}
    const std::vector<ExpressionPair>& getBranches() const { return branches; }
    /// The ELSE result; may be empty
    const ExpressionPtr& getElse() const { return elseResult; }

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
