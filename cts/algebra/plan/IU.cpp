#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The id of the next IU constructed on this thread
constinit thread_local uint64_t nextIUId = 0;
}
//---------------------------------------------------------------------------
IU::UseIterator::UseIterator(IURefExpression* current)
    : current(current), next(current ? current->getNextUse() : nullptr)
// Constructor
{
}
//---------------------------------------------------------------------------
IU::UseIterator& IU::UseIterator::operator++()
// Moves to the successor taken before the current reference could change
{
    current = next;
    next = current ? current->getNextUse() : nullptr;
    return *this;
}
//---------------------------------------------------------------------------
IU::IU(TypeWord type, std::string name)
    : name(std::move(name)), id(nextIUId++), type(type)
// Constructor
{
}
//---------------------------------------------------------------------------
IU::IU(std::string name)
    : IU(0, std::move(name))
// Constructor
{
}
//---------------------------------------------------------------------------
IU::~IU()
// Unbinds the remaining references
{
    for (IURefExpression* ref : uses()) ref->unbind();
}
//---------------------------------------------------------------------------
uint32_t IU::countUses(uint32_t limit) const
// Counts up to the limit
{
    uint32_t result = 0;
    for (IURefExpression* ref = useList; ref; ref = ref->getNextUse())
        if (++result >= limit) return ~0u;
    return result;
}
//---------------------------------------------------------------------------
bool IU::hasSingleUse() const
// Exactly one reference?
{
    return useList && !useList->getNextUse();
}
//---------------------------------------------------------------------------
void IU::replaceUses(IU* other)
// Rebinds every reference
{
    if (other == this) return;
    for (IURefExpression* ref : uses()) ref->bind(other);
}
//---------------------------------------------------------------------------
void IU::replaceUsesOutside(IU* other, Operator* op)
// Rebinds the references outside the subtree of op
{
    if (other == this) return;
    for (IURefExpression* ref : uses()) {
        Operator* owner = ref->getOperator();
        if (owner && owner->findRoot() == op->findRoot() && owner->lowestCommonAncestor(op) == op) continue;
        ref->bind(other);
    }
}
//---------------------------------------------------------------------------
void IU::forceNullable()
// Sets the nullable bit, remembering that it was forced
{
    if (typeword::isNullable(type)) return;
    type |= typeword::nullableBit;
    nullabilityForced = true;
}
//---------------------------------------------------------------------------
void IU::restoreNullability()
// Clears a forced nullable bit when no reference is nullable
{
    if (!nullabilityForced) return;
    for (IURefExpression* ref : uses())
        if (typeword::isNullable(ref->getType())) return;
    type &= ~typeword::nullableBit;
}
//---------------------------------------------------------------------------
void resetIUCounter()
// Restarts the thread's ids at 0
{
    nextIUId = 0;
}
//---------------------------------------------------------------------------
void attachIU(IUSlot& slot, Operator* producer, IUSlot iu)
// Moves the IU into the slot under its producer
{
    slot = std::move(iu);
    if (slot) slot->producer = producer;
}
//---------------------------------------------------------------------------
IUSlot detachIU(IUSlot& slot)
// Moves the IU out, without producer
{
    IUSlot result = std::move(slot);
    if (result) result->producer = nullptr;
    return result;
}
//---------------------------------------------------------------------------
void setIUProducer(IUSlot& slot, Operator* producer)
// Sets the producer of the held IU
{
    if (slot) slot->producer = producer;
}
//---------------------------------------------------------------------------
void assignIU(IUSlot& slot, Operator* producer, IUSlot iu)
// Replaces the held IU
{
    slot.reset();
    attachIU(slot, producer, std::move(iu));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
