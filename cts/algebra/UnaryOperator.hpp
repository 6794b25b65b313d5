#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/Operator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct PlanSerializer;
//---------------------------------------------------------------------------
/// The base of the operator kinds with exactly one input
class UnaryOperator : public Operator {
    protected:
    /// The input
    OperatorPtr input;

    /// Visits the input's JSON key ("input")
    void serializeInputs(const PlanSerializer& serializer);

    public:
    /// Constructor; links the input below this operator
    explicit UnaryOperator(OperatorPtr input);
    /// Constructor; the input slot stays empty (for reading)
    UnaryOperator();
    /// Destructor; destroys the input
    ~UnaryOperator() override;

    OperatorShape getShape() const override;
    OperatorPtr* getInputSlot(unsigned index) override;
    void propagateBarrier() override;
    uint32_t modificationLevel() override;

    /// The input operator
    Operator* getInputOperator() const { return input.get(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
