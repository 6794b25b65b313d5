#include "cts/algebra/writes/FileOutput.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates file outputs through this factory
const OperatorFactoryRegistration fileOutputRegistration(OperatorKind::FileOutput, [](PlanReader& reader) -> std::unique_ptr<Operator> { return std::make_unique<FileOutput>(reader); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
FileOutput::FileOutput(OperatorPtr input, std::string fileName, uint32_t currStreamSize)
    : UnaryOperator(std::move(input)), fileName(std::move(fileName)), currStreamSize(currStreamSize)
// Constructor; the input records the output as its barrier
{
    markBarrier();
}
//---------------------------------------------------------------------------
FileOutput::FileOutput(PlanReader& /*reader*/)
// Constructor; the input read later records the output as its barrier
{
    markBarrier();
}
//---------------------------------------------------------------------------
FileOutput::~FileOutput()
// Destructor
{
}
//---------------------------------------------------------------------------
void FileOutput::visit(const PlanSerializer& serializer)
// "input", "fileName", "currStreamSize"
{
    serializer.input("input", this, input, false);
    serializer.member("fileName", &fileName, readJsonString, writeJsonString);
    serializer.member("currStreamSize", &currStreamSize, readJsonUInt32, writeJsonUInt32);
}
//---------------------------------------------------------------------------
void FileOutput::equals(std::optional<IUMapping>& result, const Operator& /*other*/, TreeComparisonState& /*state*/) const
// Output is never shared
{
    result.reset();
}
//---------------------------------------------------------------------------
bool FileOutput::producesSingleTuple(bool exactlyOne)
// As the input
{
    return input->producesSingleTupleGuarded(exactlyOne);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* FileOutput::getFunctionalDependencies()
// None: the input's columns are not visible above
{
    if (auto* cached = getCachedFunctionalDependencies()) return cached;
    cacheFunctionalDependencies(std::make_unique<FunctionalDependencies>());
    return getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
double FileOutput::estimateCardinality(OptimizerOptions& context)
// As the input
{
    if (getCardinality() >= 0) return getCardinality();
    setCardinality(input->estimateCardinalityGuarded(context));
    return getCardinality();
}
//---------------------------------------------------------------------------
void FileOutput::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& /*self*/)
// The input only
{
    optimizeGuarded(context, phase, input);
}
//---------------------------------------------------------------------------
void FileOutput::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Below the barrier with a copy of the equivalence
{
    rewriteIUsBehindBarrier(*this, equivalence, self, pinned);
}
//---------------------------------------------------------------------------
OperatorKind FileOutput::getKind() const
// File output
{
    return OperatorKind::FileOutput;
}
//---------------------------------------------------------------------------
int FileOutput::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& /*ius*/, bool /*onlyUsed*/)
// Produces none and hides the input's
{
    return 0;
}
//---------------------------------------------------------------------------
void FileOutput::collectExpressions(std::vector<ExpressionPtr*>& /*expressions*/)
// Has none
{
}
//---------------------------------------------------------------------------
void FileOutput::deserialize(PlanReader& reader, const JSONValue& object)
// The members
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void FileOutput::serialize(PlanWriter& writer)
// The header and the members
{
    PlanObjectScope scope(writer, *this);
    visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
