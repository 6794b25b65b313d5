#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include <functional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Operator;
struct PlanSerializer;
//---------------------------------------------------------------------------
/// The leaf reading the value of an IU. Every bound reference is on its IU's
/// use list and takes its type from the IU.
class IURefExpression : public Expression {
    /// The bound IU; null while unbound
    IU* iu = nullptr;
    /// The previous reference on the IU's use list
    IURefExpression* previousUse = nullptr;
    /// The next reference on the IU's use list
    IURefExpression* nextUse = nullptr;

    friend class IU;

    /// Link at the front of iu's use list and take its type
    void link(IU* target);

    public:
    /// The type word of an unbound reference of a record
    static constexpr TypeWord placeholderType = TypeWord(1) << 56;
    /// Tag of the constructor used before reading from plan JSON
    struct ForReading {};

    /// Constructor; bound to iu
    explicit IURefExpression(IU* iu);
    /// Constructor; unbound, of the placeholder type
    IURefExpression();
    /// Constructor; unbound, type word 0
    explicit IURefExpression(ForReading);
    /// Move constructor; binds to the other's IU, the other becomes unbound
    IURefExpression(IURefExpression&& other) noexcept;
    /// Move assignment
    IURefExpression& operator=(IURefExpression&& other) noexcept;
    /// Destructor; unbinds
    ~IURefExpression() override;

    /// The bound IU, or null
    IU* getIU() const { return iu; }
    /// The next reference on the IU's use list
    IURefExpression* getNextUse() const { return nextUse; }
    /// Leave the IU: estimate dropped, hash chain invalidated, unlinked
    void unbind();
    /// Bind to another IU (null: unbind); no invalidation of the chain itself
    void bind(IU* target);
    /// Take the IU's type, then bind to it (plan reading)
    void bindResolved(IU* target);
    /// Is the type nullable only because the IU's nullability was forced?
    bool hasForcedNullability() const;
    /// The JSON member "iu" of a reference
    void fields(const PlanSerializer& serializer);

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
/// Calls visit(op, iu) for every bound IU reference among the expressions of
/// every operator op of the tree under root, until visit answers true. Did
/// a call answer true?
bool findIUReference(Operator* root, const std::function<bool(Operator* op, IU* iu)>& visit);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
