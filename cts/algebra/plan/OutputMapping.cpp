/*
 * Pairs a reference to an existing IU with the new IU that a scan produces for it. A mapping
 * starts without an owner; setOwner links both halves to the scan, and visit does so itself after
 * serializing. The list functions apply this to whole vectors, and whether a mapping is collected
 * or removed depends on the uses of its produced IU, not of the delivered one.
 */
#include "cts/algebra/plan/OutputMapping.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
OutputMapping::OutputMapping(IU* original, std::unique_ptr<IU> iu)
    : originalIU(ExpressionParent(), std::make_unique<IURefExpression>(original)), iu(std::move(iu))
// Constructor
{
}
//---------------------------------------------------------------------------
IURefExpression& OutputMapping::getOriginalIU() const
// The slot holds a reference by construction
{
    // The cast is unchecked and the slot must be filled: a default-constructed mapping has no
    // reference until visit creates one.
    return static_cast<IURefExpression&>(*originalIU);
}
//---------------------------------------------------------------------------
IU* OutputMapping::getOriginal() const
// The reference's IU
{
    return getOriginalIU().getIU();
}
//---------------------------------------------------------------------------
void OutputMapping::setOwner(Operator* owner)
// Parent and producer
{
    originalIU.setParent(ExpressionParent(owner));
    // Set together with the parent above, so that the reference and the IU name the same operator.
    setIUProducer(iu, owner);
}
//---------------------------------------------------------------------------
void OutputMapping::visit(const PlanSerializer& serializer, Operator* owner)
// Reading starts from an unbound reference under the owner
{
    // A mapping being read has an empty slot, and getOriginalIU on the next line dereferences it.
    // Writing keeps the existing reference.
    if (serializer.isReading()) originalIU.assign(ExpressionParent(owner), std::make_unique<IURefExpression>(IURefExpression::ForReading()));
    serializer.iuMapping(getOriginalIU(), iu);
    // Comes last because reading fills the iu slot only in the call above. It runs when writing
    // too, so owner must be the scan that holds the mapping.
    setOwner(owner);
}
//---------------------------------------------------------------------------
void setOutputMappingOwner(std::vector<OutputMapping>& output, Operator* owner)
// Every mapping
{
    for (auto& mapping : output) mapping.setOwner(owner);
}
//---------------------------------------------------------------------------
void visitOutputMappings(const PlanSerializer& serializer, std::vector<OutputMapping>& output, Operator* owner)
// One single-line object per mapping
{
    serializer.recordList("output", output, false, [owner](OutputMapping& mapping, const PlanSerializer& element) { mapping.visit(element, owner); });
}
//---------------------------------------------------------------------------
bool mapOutputMappingIUs(const std::vector<OutputMapping>& mine, const std::vector<OutputMapping>& theirs, IUMapping& mapping)
// Types on all 64 bits, nullability included
{
    // The delivered IUs are not compared: two lists over different originals still match if the
    // produced types agree. Equal lengths are the caller's duty.
    for (size_t index = 0; index < mine.size(); ++index) {
        if (mine[index].iu->type != theirs[index].iu->type) return false;
        mapping.add(theirs[index].iu.get(), mine[index].iu.get());
    }
    return true;
}
//---------------------------------------------------------------------------
void collectOutputMappingIUs(std::vector<OutputMapping>& output, std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// In mapping order
{
    // These slots point into output, so collect them after removeUnusedOutputMappings, which
    // shifts the elements.
    for (auto& mapping : output)
        if (!onlyUsed || mapping.iu->firstUse()) ius.push_back(&mapping.iu);
}
//---------------------------------------------------------------------------
void shareOriginalEstimates(std::vector<OutputMapping>& output)
// The previous estimates are released
{
    // A mapping whose reference is unbound is skipped and keeps the estimate it has.
    for (auto& mapping : output)
        if (IU* original = mapping.getOriginal()) mapping.iu->estimate = original->estimate;
}
//---------------------------------------------------------------------------
bool removeUnusedOutputMappings(std::vector<OutputMapping>& output)
// Compacts in place; the removed IUs and references die
{
    // The number of erased mappings becomes the bool: of four mappings with the second and fourth
    // unused, two go, the first and third remain, and the result is true.
    return std::erase_if(output, [](const OutputMapping& mapping) { return !mapping.iu->firstUse(); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
