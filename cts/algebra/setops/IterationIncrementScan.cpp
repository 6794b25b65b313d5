#include "cts/algebra/setops/IterationIncrementScan.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/setops/Iteration.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <cstddef>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path in messages
constexpr const char iterationIncrementScanSource[] = "cts/algebra/setops/IterationIncrementScan.cpp";
/// Plan reading creates increment scans through this factory
const OperatorFactoryRegistration iterationIncrementScanRegistration(OperatorKind::IterationIncrementScan, [](PlanReader& reader) -> std::unique_ptr<Operator> { return std::make_unique<IterationIncrementScan>(reader); });
//---------------------------------------------------------------------------
/// The position of iu among the iteration's output columns; the column
/// count when absent, ~0 without iteration
size_t iterationColumnPosition(const Iteration* iteration, const IU* iu)
// Linear: iterations have few columns
{
    if (!iteration) return ~size_t(0);
    auto& columns = iteration->getColumns();
    return std::find_if(columns.begin(), columns.end(), [iu](const OutputColumn& column) { return column.iu.get() == iu; }) - columns.begin();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IterationIncrementScan::IterationIncrementScan(Iteration* iteration, std::vector<OutputMapping> output)
    : output(std::move(output))
// Parent and producer of the mappings; refers to the iteration
{
    setOutputMappingOwner(this->output, this);
    this->iteration.set(iteration);
}
//---------------------------------------------------------------------------
IterationIncrementScan::IterationIncrementScan(PlanReader& /*reader*/)
// Constructor; filled by deserialize
{
}
//---------------------------------------------------------------------------
IterationIncrementScan::~IterationIncrementScan()
// The mappings, then the reference
{
    output.clear();
    iteration.reset();
}
//---------------------------------------------------------------------------
Iteration* IterationIncrementScan::getIteration() const
// Only an operator of the iteration kind counts
{
    Operator* target = iteration.get();
    return (target && target->getKind() == OperatorKind::Iteration) ? static_cast<Iteration*>(target) : nullptr;
}
//---------------------------------------------------------------------------
void IterationIncrementScan::visitFields(const PlanSerializer& serializer)
// "iteration", "output"
{
    serializer.operatorReference("iteration", iteration);
    visitOutputMappings(serializer, output, this);
}
//---------------------------------------------------------------------------
void IterationIncrementScan::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Own IUs of equal types reading the same column positions of paired iterations
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& otherScan = static_cast<const IterationIncrementScan&>(other);
    if (output.size() != otherScan.output.size()) return;
    IUMapping mapping;
    if (!mapOutputMappingIUs(output, otherScan.output, mapping)) return;
    // Scans reading different columns of equal iterations differ
    Iteration* mine = getIteration();
    Iteration* theirs = otherScan.getIteration();
    for (size_t index = 0; index < output.size(); ++index)
        if (iterationColumnPosition(mine, output[index].getOriginal()) != iterationColumnPosition(theirs, otherScan.output[index].getOriginal())) return;
    if (!state.pairReferences(iteration.get(), otherScan.iteration.get())) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool IterationIncrementScan::producesSingleTuple(bool /*exactlyOne*/)
// A pass may deliver any number of rows
{
    return false;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* IterationIncrementScan::getFunctionalDependencies()
// None known; an empty record, cached
{
    if (!getCachedFunctionalDependencies()) cacheFunctionalDependencies(std::make_unique<FunctionalDependencies>());
    return getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
double IterationIncrementScan::estimateCardinality(OptimizerOptions& context)
// A pass is estimated like the seed; one row without iteration
{
    if (getCardinality() >= 0) return getCardinality();
    Iteration* owner = getIteration();
    Operator* seed = owner ? owner->getLeft() : nullptr;
    setCardinality(seed ? seed->estimateCardinalityGuarded(context) : 1.0);
    if (owner) shareOriginalEstimates(output);
    return getCardinality();
}
//---------------------------------------------------------------------------
void IterationIncrementScan::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& /*self*/)
// Estimates in OrderJoins and ChoosePhysicalForms
{
    if (phase >= OptimizerPhase::OrderJoins) estimateCardinalityGuarded(context);
}
//---------------------------------------------------------------------------
void IterationIncrementScan::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& /*self*/, std::vector<Operator*>& /*pinned*/)
// Delivers the outer IUs through the columns the iteration appended for
// them before it rewrote its recursive step
{
    Iteration* owner = getIteration();
    const IUSet& outerIUs = equivalence.getContext()->requiredIUs;
    if (!owner || owner->getColumns().size() < outerIUs.size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(iterationIncrementScanSource, "increment scan outside the rewrite of its iteration"));
    size_t position = owner->getColumns().size() - outerIUs.size();
    for (IU* outer : outerIUs) {
        IU* column = owner->getColumns()[position++].iu.get();
        auto& mapping = output.emplace_back(column, std::make_unique<IU>(column->type, column->name));
        mapping.setOwner(this);
        equivalence.setSubstitution(outer, mapping.iu.get());
    }
}
//---------------------------------------------------------------------------
OperatorKind IterationIncrementScan::getKind() const
// Iteration increment scan
{
    return OperatorKind::IterationIncrementScan;
}
//---------------------------------------------------------------------------
OperatorPtr* IterationIncrementScan::getInputSlot(unsigned /*index*/)
// A leaf
{
    return nullptr;
}
//---------------------------------------------------------------------------
int IterationIncrementScan::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The own IUs
{
    collectOutputMappingIUs(output, ius, onlyUsed);
    return 0;
}
//---------------------------------------------------------------------------
void IterationIncrementScan::collectExpressions(std::vector<ExpressionPtr*>& /*expressions*/)
// The references to the iteration's columns are no expressions of the scan
{
}
//---------------------------------------------------------------------------
void IterationIncrementScan::propagateBarrier()
// Guards nothing
{
}
//---------------------------------------------------------------------------
uint32_t IterationIncrementScan::modificationLevel()
// Reads only
{
    return 0;
}
//---------------------------------------------------------------------------
void IterationIncrementScan::deserialize(PlanReader& reader, const JSONValue& object)
// Runs the field list
{
    PlanSerializer serializer(reader, object);
    visitFields(serializer);
}
//---------------------------------------------------------------------------
void IterationIncrementScan::serialize(PlanWriter& writer)
// The header and the field list
{
    PlanObjectScope scope(writer, *this);
    visitFields(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
