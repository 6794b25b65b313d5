#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "infra/util/Collation.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExpressionHashBuilder;
struct PlanSerializer;
//---------------------------------------------------------------------------
/// CASE input WHEN value THEN result ... [ELSE elseResult] END: the result of
/// the first case whose value equals the input under the collation, else the
/// ELSE result, else NULL. The type is the first case's result type.
class SimpleCaseExpression : public Expression {
    /// The operand compared with the case values
    ExpressionPtr input;
    /// The cases in source order, {value, result}; at least one
    std::vector<ExpressionPair> cases;
    /// The ELSE result; may be empty
    ExpressionPtr elseResult;
    /// The collation of the comparisons
    Collation collation{};

    /// Read or write the members
    void visit(const PlanSerializer& serializer);
    /// The words of the hash; with a mapper the children's hashes under it
    ExpressionHashBuilder hashWords(IUMapper* mapper) const;
    /// Equality; with a mapper the children by equalsWithMapping
    bool equalsWith(const Expression& other, IUMapper* mapper) const;
    /// Put the ELSE, or a NULL without one, in place of the CASE and simplify it;
    /// with evaluateInput an input that may fail still runs first
    void replaceByElse(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode, bool evaluateInput);

    public:
    /// Constructor; empty, to be filled by deserialize
    SimpleCaseExpression();
    /// Constructor; takes input, cases and the ELSE (may be null)
    SimpleCaseExpression(std::unique_ptr<Expression> input, std::vector<ExpressionPair> cases, std::unique_ptr<Expression> elseResult, const Collation& collation = {});
    /// Destructor
    ~SimpleCaseExpression() override;

    /// The input
    const ExpressionPtr& getInput() const { return input; }
    /// The cases, {value, result}
    const std::vector<ExpressionPair>& getCases() const { return cases; }
    /// The ELSE result; may be empty
    const ExpressionPtr& getElse() const { return elseResult; }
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
