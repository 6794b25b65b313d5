#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "infra/util/Collation.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct PlanSerializer;
//---------------------------------------------------------------------------
/// One operation of the n-ary category ("and", "or", "between", "like",
/// the access and string functions, ...) over an ordered list of arguments,
/// optionally under a collation. The result type follows the function that
/// the operation table selects for the argument types, except for
/// explicitly typed operations, whose type is set from outside.
class NaryExpression : public Expression {
    /// The arguments in order; each has this expression as parent
    std::vector<ExpressionPtr> arguments;
    /// The collation of collation-aware operations; all zero for none
    Collation collation{};
    /// The operation code
    uint32_t operation = 0;

    /// The shared body of equals and equalsWithMapping
    bool equalsWith(const Expression& other, IUMapper* mapper) const;
    /// The hash words; with a mapper the arguments contribute their mapped hashes
    uint64_t hashWith(IUMapper* mapper) const;
    /// Move every argument of a nested operation of the same code to the end, flattening
    void flattenNested();
    /// Replace the arguments by their first occurrences, re-parented
    void removeDuplicateArguments();

    public:
    /// Constructor for reading: no arguments, operation 0
    NaryExpression();
    /// Constructor for reading: the operation named by the plan, no arguments
    /// yet; deserialize reads them and derives the type
    explicit NaryExpression(uint32_t operation);
    /// Constructor; takes the arguments over and derives the type
    NaryExpression(uint32_t operation, std::vector<ExpressionPtr> arguments, Collation collation = {});
    /// Destructor; destroys the arguments in order
    ~NaryExpression() override;

    /// The operation code
    uint32_t getOperation() const { return operation; }
    /// Store a new operation code and derive the type for it
    void setOperation(uint32_t newOperation);
    /// The arguments
    const std::vector<ExpressionPtr>& getArguments() const { return arguments; }
    /// The arguments, for rewrites that keep every argument's parent right
    std::vector<ExpressionPtr>& getArguments() { return arguments; }
    /// The collation
    const Collation& getCollation() const { return collation; }
    /// The plan members: "input", "type" when explicitly typed, "collate" when collated
    void visit(const PlanSerializer& serializer);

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
    bool updateType() override;
    void deserialize(PlanReader& reader, const JSONValue& object) override;
    void serialize(PlanWriter& writer) const override;

    // The operation-specific simplifications, run by simplify after the arguments were simplified

    /// Folding, NULL propagation and the operation's own rewrite
    void simplifyOwn(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode);
    /// A chain of appends (as ARRAY[...] builds it), innermost level first and
    /// without recursion; a run of constant elements added to a constant
    /// array is laid out once
    void simplifyAppendChain(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode);

    /// Flatten, evaluate boolean constants, drop duplicates, merge range pairs into "between"
    void simplifyAnd(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode);
    /// Flatten, evaluate boolean constants, drop duplicates, factor common
    /// conjuncts out and merge equality disjuncts into IN expressions
    void simplifyOr(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode);
    /// Order symmetric bounds and coerce constant bounds to the tested value's type
    void simplifyBetween(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode);
    /// Rewrite a constant pattern without inner wildcards into an equality, a prefix test or a NULL test
    void simplifyLike(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode);
    /// Hand an access to a JSONB column of a scan over to the scan as a computed column
    void pushAccessIntoScan(OptimizerContext* context, ExpressionPtr& self);
};
//---------------------------------------------------------------------------
/// The result type of an n-ary operation over the arguments' types, by the function the table selects
TypeWord naryResultType(uint32_t operation, const std::vector<ExpressionPtr>& arguments);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
