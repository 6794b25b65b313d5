#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/Operator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class FunctionalDependencies;
struct PlanSerializer;
//---------------------------------------------------------------------------
/// The base of the operator kinds with exactly one input
class UnaryOperator : public Operator {
    protected:
    /// The input
    OperatorPtr input;

    /// Visits the input's JSON key ("input")
    void serializeInputs(const PlanSerializer& serializer);
    /// Self-removal: the input takes this operator's place in self, under the
    /// same parent, whose estimates are dropped. Destroys this operator.
    void replaceByInput(OperatorPtr& self);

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
