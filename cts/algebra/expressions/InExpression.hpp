#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/Value.hpp"
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct PlanSerializer;
//---------------------------------------------------------------------------
/// Tests whether a tuple of inputs equals one of the rows of a list of
/// constants: a bool, or with match the 0-based index of the first matching
/// row (-1 for none). Column j is compared under the j-th collation. A column
/// is null-matching when its value in the first row has a nullable type: a
/// NULL input there equals a NULL of the list; in any other column a NULL
/// input makes the result NULL (-1 with match).
class InExpression : public Expression {
    /// The n inputs
    std::vector<ExpressionPtr> input;
    /// The rows, row by row: row r column j is element r * n + j
    std::vector<Value> values;
    /// One collation per column (all zero: none)
    std::vector<Collation> collates;
    /// Yield the index of the matching row in place of a bool?
    bool match = false;

    /// The result type by the rule of the class comment
    TypeWord computeType() const;
    /// The hash and property bits; with a mapper the inputs' hashWithMapping
    ExpressionHash hashWith(IUMapper* mapper) const;
    /// Equality; with a mapper the inputs by equalsWithMapping
    bool equalsWith(const Expression& other, IUMapper* mapper) const;
    /// The IN of the given inputs over the values at their positions; null without position
    std::unique_ptr<InExpression> project(const std::vector<uint32_t>& columns, std::vector<ExpressionPtr> inputs) const;

    public:
    /// Constructor; empty, filled by deserialize
    InExpression();
    /// Constructor; adopts the inputs
    InExpression(std::vector<ExpressionPtr> inputs, std::vector<Value> values, std::vector<Collation> collates, bool match);
    /// Destructor
    ~InExpression() override;

    /// The number of inputs (columns)
    uint32_t getInputCount() const { return static_cast<uint32_t>(input.size()); }
    /// An input
    Expression* getInput(uint32_t index) const { return input[index].get(); }
    /// The number of rows
    uint32_t getRowCount() const { return input.empty() ? 0 : static_cast<uint32_t>(values.size() / input.size()); }
    /// The values, row by row
    const std::vector<Value>& getValues() const { return values; }
    /// The collations, one per column
    const std::vector<Collation>& getCollations() const { return collates; }
    /// Does it yield the index of the matching row?
    bool isMatch() const { return match; }
    /// Is column j null-matching?
    bool isNullMatching(uint32_t column) const { return !values.empty() && typeword::isNullable(values[column].type); }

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
    std::unique_ptr<Expression> cloneIfIUsAvailable(Operator* root) const override;
    /// The IN over the given inputs (ascending positions, copied with their
    /// values and collations), which every tuple satisfying this IN
    /// satisfies; null for a mark IN or no position
    std::unique_ptr<InExpression> projectOnto(const std::vector<uint32_t>& columns) const;
    bool updateType() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) const override;

    /// Reads or writes the members
    void visit(const PlanSerializer& serializer);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
