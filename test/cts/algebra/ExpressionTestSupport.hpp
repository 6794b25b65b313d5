/*
 * Supplies an expression node that tests steer through public fields: its children, flags, tag and
 * constant value are plain data that the overrides read. Optimizer entry points such as simplify
 * and remapIUs do real work, while type updates and plan reading and writing do nothing. Children
 * are owned by the node and carry it as their parent, so the node must stay at one address once a
 * child is added.
 */
#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "rts/runtime/Value.hpp"
#include <functional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
class PlanReader;
}
namespace talvo::test {
//---------------------------------------------------------------------------
/// A composite expression for tests: children, configurable property bits
/// and a configurable constant evaluation
class TestNode : public Expression {
    public:
    /// The children
    std::vector<ExpressionPtr> children;
    /// The property bits computeHash reports (isValid is added)
    ExpressionFlags reportedFlags = 0;
    /// A field compared by equals
    uint64_t tag = 0;
    /// The constant evaluation; none when empty
    std::function<std::optional<Value>()> evaluation;
    /// The number of computeHash calls
    mutable unsigned hashComputations = 0;

    /// Constructor
    explicit TestNode(TypeWord type = 0, uint64_t tag = 0) : Expression(type), tag(tag) {}
    /// Append a child
    Expression* add(std::unique_ptr<Expression> child) {
        // The slot is built in place with this node as parent. A later add can reallocate the
        // vector, so the raw expression pointer is returned and not the slot's address.
        children.emplace_back(this, std::move(child));
        return children.back().get();
    }

    ExpressionHash computeHash() const override;
    // The flag argument is ignored, and an unset function counts as "not constant".
    std::optional<Value> evaluateConstant(bool) const override { return evaluation ? evaluation() : std::nullopt; }
    ExpressionKind getKind() const override { return ExpressionKind::Nary; }
    std::unique_ptr<Expression> clone(IURefReplacer* replacer) const override;
    std::shared_ptr<ColumnEstimate> getEstimate(EstimationContext*) override { return estimate; }
    uint64_t hashWithMapping(IUMapper&) const override { return getHash(); }
    bool equals(const Expression& other) const override;
    bool equalsWithMapping(const Expression& other, IUMapper&) const override { return equals(other); }
    // An index past the end gives null, which is how callers that walk the slots upwards from 0
    // find the end.
    ExpressionPtr* getChildSlot(uint32_t index) override { return index < children.size() ? &children[index] : nullptr; }
    void remapIUs(IUMapper& mapper) override {
        for (auto& child : children) child->remapIUsGuarded(mapper);
    }
    // Makes no call on the children; only this node is offered for folding, through the slot that
    // holds it.
    void simplify(OptimizerContext*, OptimizerPhase, Operator*, ExpressionPtr& self, int32_t mode) override { foldToConstant(self, mode, false); }
    bool updateType() override { return false; }
    void deserialize(PlanReader&, const JSONValue&) override {}
    void serialize(PlanWriter&) const override {}
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
