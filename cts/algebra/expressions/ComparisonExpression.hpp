#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "infra/util/Collation.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct PlanSerializer;
//---------------------------------------------------------------------------
/// The comparison codes; 0-3 are symmetric, 2 and 3 null-safe
enum class ComparisonMode : uint32_t {
    Equal = 0,
    NotEqual = 1,
    Is = 2,
    IsNot = 3,
    Less = 4,
    LessOrEqual = 5,
    Greater = 6,
    GreaterOrEqual = 7
};
//---------------------------------------------------------------------------
/// The code with the operands swapped: < and >, <= and >= exchanged
ComparisonMode mirrorComparison(ComparisonMode mode);
/// The code of the negated comparison: = and <>, is and is not, < and >=, <= and >
ComparisonMode negateComparison(ComparisonMode mode);
/// The JSON name of a code, or null above 7
const char* comparisonModeName(uint32_t code);
/// The type in which two equality-compared keys are compared; nullsEqual
/// for the null-safe equality
TypeWord commonKeyType(TypeWord left, TypeWord right, bool nullsEqual);
/// Do distinct values of a type stay distinct when compared as keys of
/// keyType? Not for bigint or numeric compared as double, text compared as
/// char (trailing spaces) or a numeric compared at a smaller scale
bool keyTypeKeepsValuesApart(TypeWord type, TypeWord keyType);
//---------------------------------------------------------------------------
/// A comparison of two scalar expressions under a comparison code and a
/// collation, yielding a bool
class ComparisonExpression : public Expression {
    /// The left operand
    ExpressionPtr left;
    /// The right operand
    ExpressionPtr right;
    /// The comparison code
    ComparisonMode mode = ComparisonMode::Equal;
    /// The collation of text operands; all zero for the default
    Collation collation{};

    /// The result type by the code and the operand types
    TypeWord computeType() const;
    /// The hash over the operand hashes in code-specific order
    uint64_t hashOf(uint64_t leftHash, uint64_t rightHash) const;
    /// The shared body of equals and equalsWithMapping
    bool equalsWith(const Expression& other, IUMapper* mapper) const;
    /// The type a constant right operand is coerced into: left's, nullable for a NULL
    TypeWord constantTargetType() const;
    /// Replace step of the simplification against a coerced constant; was the comparison replaced?
    bool coerceConstantOperand(ExpressionPtr& self);
    /// Replace step of strict bounds against integer-like constants; was the comparison replaced?
    bool tightenStrictBound(ExpressionPtr& self);
    /// Replace this comparison by "trueornull"/"falseornull" of the left operand or a bool constant
    void replaceByTruth(ExpressionPtr& self, bool truth, bool keepNull);
    /// The operands and the plan members
    void visit(const PlanSerializer& serializer);

    public:
    /// Constructor for reading: no operands, code 0, default collation
    ComparisonExpression();
    /// Constructor
    ComparisonExpression(std::unique_ptr<Expression> left, std::unique_ptr<Expression> right, ComparisonMode mode, Collation collation = {});
    /// Destructor
    ~ComparisonExpression() override;

    /// The left operand's slot
    ExpressionPtr& getLeft() { return left; }
    /// The left operand
    const ExpressionPtr& getLeft() const { return left; }
    /// The right operand's slot
    ExpressionPtr& getRight() { return right; }
    /// The right operand
    const ExpressionPtr& getRight() const { return right; }
    /// The comparison code
    ComparisonMode getMode() const { return mode; }
    /// Replace the comparison code; invalidates and recomputes the type
    void setMode(ComparisonMode newMode);
    /// The collation
    const Collation& getCollation() const { return collation; }
    /// Do operands that compare equal hold identical values? Not under a
    /// collation (case-insensitive ones equate 'abc' and 'ABC'), nor for
    /// doubles (-0 = 0); arrays compare element by element, their element
    /// type decides
    bool equalMeansIdentical() const;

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
    void simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t contextMode) override;
    bool updateType() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
