#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/Operator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct PlanSerializer;
//---------------------------------------------------------------------------
/// The base of the operator kinds with a left and a right input. Each kind
/// decides which side a barrier guards.
class BinaryOperator : public Operator {
    protected:
    /// The left input
    OperatorPtr left;
    /// The right input
    OperatorPtr right;

    /// Visits the inputs' JSON keys ("left", then "right")
    void serializeInputs(const PlanSerializer& serializer);
    /// Compares both inputs with other's and combines their IU mappings
    void equalsInputs(std::optional<IUMapping>& result, const BinaryOperator& other, TreeComparisonState& state) const;

    public:
    /// Bits of getExpressionSides
    enum ExpressionSide : uint32_t {
        /// Produced by this operator itself (or outside its inputs)
        ThisSide = 1,
        /// Produced in the left input's subtree
        LeftSide = 2,
        /// Produced in the right input's subtree
        RightSide = 4
    };

    /// Constructor; links left, then right below this operator
    BinaryOperator(OperatorPtr left, OperatorPtr right);
    /// Constructor; both slots stay empty (for reading)
    BinaryOperator();
    /// Destructor; destroys the right input, then the left one
    ~BinaryOperator() override;

    OperatorShape getShape() const override;
    OperatorPtr* getInputSlot(unsigned index) override;
    uint32_t modificationLevel() override;

    /// Where the IUs the expression references are produced (ExpressionSide
    /// bits, 0 without references). With inputsMayBeCut a producer may lie in a
    /// subtree cut from its parent below this operator.
    uint32_t getExpressionSides(const Expression& expression, bool inputsMayBeCut);

    /// The left input operator
    Operator* getLeft() const { return left.get(); }
    /// The right input operator
    Operator* getRight() const { return right.get(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
