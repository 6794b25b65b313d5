#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogFunction;
struct PlanSerializer;
//---------------------------------------------------------------------------
/// A call of a user-defined function of the catalog. The function, found by
/// its slot in the catalog's function table, gives the result type and the
/// properties that make the call volatile (VOLATILE, or neither IMMUTABLE
/// nor STABLE) or strict (STRICT). A volatile call equals no expression.
class UDFExpression : public Expression {
    /// The slot of the function in the catalog's function table
    uint32_t funcId = 0;
    /// The function; not owned, valid while its catalog entry exists
    const CatalogFunction* function = nullptr;
    /// The arguments in call order
    std::vector<ExpressionPtr> arguments;

    /// The type of the function's first return attribute, nullable
    TypeWord resultType() const;
    /// The hash; with a mapper the arguments' hashWithMapping
    uint64_t hashWith(IUMapper* mapper) const;
    /// Equality; with a mapper the arguments by equalsWithMapping
    bool equalsWith(const Expression& other, IUMapper* mapper) const;

    public:
    /// Constructor; empty, filled by deserialize
    UDFExpression();
    /// Constructor; adopts the arguments
    UDFExpression(uint32_t funcId, const CatalogFunction* function, std::vector<ExpressionPtr> arguments);
    /// Destructor
    ~UDFExpression() override;

    /// The slot of the function
    uint32_t getFuncId() const { return funcId; }
    /// The function
    const CatalogFunction* getFunction() const { return function; }
    /// The number of arguments
    uint32_t getArgumentCount() const { return static_cast<uint32_t>(arguments.size()); }
    /// An argument
    Expression* getArgument(uint32_t index) const { return arguments[index].get(); }
    /// May the call give another result each time, or have an effect?
    bool isVolatileCall() const;
    /// Does a NULL argument make the result NULL?
    bool isStrictCall() const;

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

    /// Reads or writes the members
    void visit(const PlanSerializer& serializer);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
