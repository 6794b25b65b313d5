#include "cts/algebra/writes/CSVWriter.hpp"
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
/// Plan reading creates CSV writers through this factory
const OperatorFactoryRegistration csvWriterRegistration(OperatorKind::CSVWriter, [](PlanReader& reader) -> std::unique_ptr<Operator> { return std::make_unique<CSVWriter>(reader); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CSVWriter::CSVWriter(OperatorPtr input, std::vector<ExpressionPtr> values, std::vector<std::string> columnNames, CSVOptions options)
    : UnaryOperator(std::move(input)), values(std::move(values)), columnNames(std::move(columnNames)), options(std::move(options))
// Constructor; the input records the writer as its barrier
{
    for (auto& value : this->values) value.setParent(this);
    markBarrier();
}
//---------------------------------------------------------------------------
CSVWriter::CSVWriter(PlanReader& /*reader*/)
// Constructor; the input read later records the writer as its barrier
{
    markBarrier();
}
//---------------------------------------------------------------------------
CSVWriter::~CSVWriter()
// Destructor
{
}
//---------------------------------------------------------------------------
void CSVWriter::visit(const PlanSerializer& serializer)
// "input" (optional), "values", "columnNames", "options"; the provider is not written
{
    serializer.input("input", this, input, true);
    serializer.expressionList("values", values, this, false);
    serializer.member("columnNames", &columnNames, readJsonStringList, writeJsonStringList);
    serializer.member("options", &options, readJsonCSVOptions, writeJsonCSVOptions);
}
//---------------------------------------------------------------------------
void CSVWriter::equals(std::optional<IUMapping>& result, const Operator& /*other*/, TreeComparisonState& /*state*/) const
// Output is never shared
{
    result.reset();
}
//---------------------------------------------------------------------------
bool CSVWriter::producesSingleTuple(bool exactlyOne)
// As the input; without input nothing is written
{
    return input ? input->producesSingleTupleGuarded(exactlyOne) : !exactlyOne;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* CSVWriter::getFunctionalDependencies()
// None: the input's columns are not visible above
{
    if (auto* cached = getCachedFunctionalDependencies()) return cached;
    cacheFunctionalDependencies(std::make_unique<FunctionalDependencies>());
    return getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
double CSVWriter::estimateCardinality(OptimizerOptions& context)
// As the input; without input nothing is written
{
    if (getCardinality() >= 0) return getCardinality();
    setCardinality(input ? input->estimateCardinalityGuarded(context) : 0.0);
    return getCardinality();
}
//---------------------------------------------------------------------------
void CSVWriter::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& /*self*/)
// The input, then the values
{
    if (input) optimizeGuarded(context, phase, input);
    for (auto& value : values) value->simplifyGuarded(&context, phase, this, value, 0);
}
//---------------------------------------------------------------------------
void CSVWriter::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Below the barrier with a copy of the equivalence
{
    rewriteIUsBehindBarrier(*this, equivalence, self, pinned);
}
//---------------------------------------------------------------------------
OperatorKind CSVWriter::getKind() const
// CSV writer
{
    return OperatorKind::CSVWriter;
}
//---------------------------------------------------------------------------
int CSVWriter::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& /*ius*/, bool /*onlyUsed*/)
// Produces none and hides the input's
{
    return 0;
}
//---------------------------------------------------------------------------
void CSVWriter::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The values
{
    for (auto& value : values) expressions.push_back(&value);
}
//---------------------------------------------------------------------------
void CSVWriter::deserialize(PlanReader& reader, const JSONValue& object)
// The members; the provider stays empty
{
    provider = nullptr;
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void CSVWriter::serialize(PlanWriter& writer)
// The header and the members
{
    PlanObjectScope scope(writer, *this);
    visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
