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
/// Which of the two functions
enum class GreatestLeastMode : uint32_t {
    Greatest = 0,
    Least = 1
};
/// The JSON name of a mode ("greatest", "least"), null for any other value
const char* greatestLeastModeName(uint32_t mode);
//---------------------------------------------------------------------------
/// GREATEST(a, b, ...) or LEAST(a, b, ...): the largest or smallest argument
/// that is not NULL under the collation, NULL when all are NULL. The type is
/// the first argument's.
class GreatestLeastExpression : public Expression {
    /// The arguments in source order; at least one
    std::vector<ExpressionPtr> values;
    /// The collation under which the arguments are ordered
    Collation collation{};
    /// Greatest or least
    GreatestLeastMode mode = GreatestLeastMode::Greatest;

    /// Read or write the members
    void visit(const PlanSerializer& serializer);
    /// The words of the hash; with a mapper the children's hashes under it
    ExpressionHashBuilder hashWords(IUMapper* mapper) const;
    /// Equality; with a mapper the children by equalsWithMapping
    bool equalsWith(const Expression& other, IUMapper* mapper) const;

    public:
    /// Constructor; empty, to be filled by deserialize
    GreatestLeastExpression();
    /// Constructor; takes the arguments
    GreatestLeastExpression(std::vector<ExpressionPtr> values, const Collation& collation, GreatestLeastMode mode);
    /// Destructor
    ~GreatestLeastExpression() override;

    /// The arguments
    const std::vector<ExpressionPtr>& getValues() const { return values; }
    /// The collation
    const Collation& getCollation() const { return collation; }
    /// The mode
    GreatestLeastMode getMode() const { return mode; }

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
