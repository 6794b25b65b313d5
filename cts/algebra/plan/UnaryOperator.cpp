#include "cts/algebra/plan/UnaryOperator.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
UnaryOperator::UnaryOperator(OperatorPtr input)
// Constructor
{
    this->input.link(this, input.release());
}
//---------------------------------------------------------------------------
UnaryOperator::UnaryOperator()
// Constructor
{
}
//---------------------------------------------------------------------------
UnaryOperator::~UnaryOperator()
// Destructor
{
    input.reset();
}
//---------------------------------------------------------------------------
void UnaryOperator::serializeInputs(const PlanSerializer& serializer)
// The input's key
{
    serializer.input("input", this, input, false);
}
//---------------------------------------------------------------------------
void UnaryOperator::replaceByInput(OperatorPtr& self)
// Releases the input and assigns it to the slot that holds this operator,
// which destroys it; a push-down during this operator's own optimisation may
// have put a select between self and this operator
{
    Operator* parent = getParent();
    OperatorPtr* slot = &self;
    if (parent && self.get() != this) {
        OperatorPtr* holder = parent->findInputSlot(this);
        if (holder && holder->get() == this) slot = holder;
    }
    if (parent) parent->invalidateEstimates();
    Operator* released = input.release();
    slot->assign(parent, released);
}
//---------------------------------------------------------------------------
OperatorShape UnaryOperator::getShape() const
// Unary
{
    return OperatorShape::Unary;
}
//---------------------------------------------------------------------------
OperatorPtr* UnaryOperator::getInputSlot(unsigned index)
// The input slot at index 0
{
    return index ? nullptr : &input;
}
//---------------------------------------------------------------------------
void UnaryOperator::propagateBarrier()
// The input is guarded by this operator when it is a barrier
{
    if (input && barrierFlag) input->setBarrier(this);
}
//---------------------------------------------------------------------------
uint32_t UnaryOperator::modificationLevel()
// The input's level
{
    return input ? input->modificationLevel() : 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
