#include "cts/algebra/plan/BinaryOperator.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
BinaryOperator::BinaryOperator(OperatorPtr left, OperatorPtr right)
// Constructor
{
    this->left.link(this, left.release());
    this->right.link(this, right.release());
}
//---------------------------------------------------------------------------
BinaryOperator::BinaryOperator()
// Constructor
{
}
//---------------------------------------------------------------------------
BinaryOperator::~BinaryOperator()
// Destructor
{
    right.reset();
    left.reset();
}
//---------------------------------------------------------------------------
void BinaryOperator::serializeInputs(const PlanSerializer& serializer)
// The inputs' keys
{
    serializer.input("left", this, left, false);
    serializer.input("right", this, right, false);
}
//---------------------------------------------------------------------------
OperatorShape BinaryOperator::getShape() const
// Binary
{
    return OperatorShape::Binary;
}
//---------------------------------------------------------------------------
OperatorPtr* BinaryOperator::getInputSlot(unsigned index)
// Left at 0, right at 1
{
    switch (index) {
        case 0: return &left;
        case 1: return &right;
        default: return nullptr;
    }
}
//---------------------------------------------------------------------------
uint32_t BinaryOperator::modificationLevel()
// The larger level of the inputs, the right one asked first
{
    uint32_t rightLevel = right ? right->modificationLevel() : 0;
    uint32_t leftLevel = left ? left->modificationLevel() : 0;
    return std::max(leftLevel, rightLevel);
}
//---------------------------------------------------------------------------
void BinaryOperator::equalsInputs(std::optional<IUMapping>& result, const BinaryOperator& other, TreeComparisonState& state) const
// Both comparisons run; the right mapping is merged into the left one
{
    std::optional<IUMapping> leftResult, rightResult;
    equalsGuarded(leftResult, left.get(), other.left.get(), state);
    equalsGuarded(rightResult, right.get(), other.right.get(), state);
    if (!leftResult || !rightResult || !leftResult->merge(*rightResult)) {
        result.reset();
        return;
    }
    result = std::move(leftResult);
}
//---------------------------------------------------------------------------
uint32_t BinaryOperator::getExpressionSides(const Expression& expression, bool inputsMayBeCut)
// Classify each referenced IU's producer until one lies outside both inputs
{
    uint32_t mask = 0;
    expression.forEachIURef([&](IURefExpression& ref) {
        Operator* producer = ref.getIU()->producer;
        uint32_t side = ThisSide;
        if (producer && producer != this) {
            // A producer outside the subtree (a correlated IU) lies in neither input
            Operator* child = nullptr;
            if (!inputsMayBeCut) {
                if (lowestCommonAncestor(producer) == this) child = childTowards(producer);
            } else {
                Operator* root = producer->findRoot();
                Operator* above = root->getParent();
                if (above == this)
                    child = root;
                else if (above && lowestCommonAncestor(above) == this)
                    child = childTowards(above);
            }
            if (child == left.get())
                side = LeftSide;
            else if (child == right.get())
                side = RightSide;
        }
        mask |= side;
        return !(mask & ThisSide);
    });
    return mask;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
