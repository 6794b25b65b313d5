#include "cts/algebra/plan/AnalyzePlan.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates analyze plans through this factory
const OperatorFactoryRegistration analyzePlanRegistration(OperatorKind::AnalyzePlan, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<AnalyzePlan>(); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
AnalyzePlan::AnalyzePlan(OperatorPtr input, std::string plan, std::vector<PlanReference> references, std::vector<ExpressionPtr> expressions, std::unique_ptr<IU> iu, bool verbose)
    : UnaryOperator(std::move(input)), plan(std::move(plan)), references(std::move(references)), expressions(std::move(expressions)), verbose(verbose)
// Constructor
{
    for (auto& reference : this->references) reference.op.setOwner(this);
    for (auto& expression : this->expressions) expression.setParent(ExpressionParent(this));
    attachIU(this->iu, this, std::move(iu));
}
//---------------------------------------------------------------------------
AnalyzePlan::AnalyzePlan()
// Constructor
{
}
//---------------------------------------------------------------------------
AnalyzePlan::~AnalyzePlan()
// Destructor
{
}
//---------------------------------------------------------------------------
void AnalyzePlan::equals(std::optional<IUMapping>& result, const Operator& /*other*/, TreeComparisonState& /*state*/) const
// Never equal
{
    result.reset();
}
//---------------------------------------------------------------------------
bool AnalyzePlan::producesSingleTuple(bool /*exactlyOne*/)
// Always the one result tuple
{
    return true;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* AnalyzePlan::getFunctionalDependencies()
// The input's, copied once
{
    return cacheInputDependencies(*this);
}
//---------------------------------------------------------------------------
double AnalyzePlan::estimateCardinality(OptimizerOptions& /*context*/)
// One tuple; the input is not estimated
{
    if (getCardinality() < 0) setCardinality(1.0);
    return getCardinality();
}
//---------------------------------------------------------------------------
void AnalyzePlan::optimize(OptimizerOptions& /*context*/, OptimizerPhase /*phase*/, OperatorPtr& /*self*/)
// Added after optimisation: nothing to do
{
}
//---------------------------------------------------------------------------
void AnalyzePlan::rewriteIUs(IUEquivalence& /*equivalence*/, OperatorPtr& /*self*/, std::vector<Operator*>& /*pinned*/)
// Added after unnesting: nothing to do
{
}
//---------------------------------------------------------------------------
OperatorKind AnalyzePlan::getKind() const
// Analyze plan
{
    return OperatorKind::AnalyzePlan;
}
//---------------------------------------------------------------------------
int AnalyzePlan::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The plan text IU; nothing of the input passes
{
    if (iu && (!onlyUsed || iu->firstUse())) ius.push_back(&iu);
    return 0;
}
//---------------------------------------------------------------------------
void AnalyzePlan::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The former output expressions
{
    for (auto& expression : this->expressions) expressions.push_back(&expression);
}
//---------------------------------------------------------------------------
void AnalyzePlan::visit(const PlanSerializer& serializer)
// The references are records of an operator id and an offset
{
    serializeInputs(serializer);
    serializer.member("plan", &plan, readJsonString, writeJsonString);
    serializer.recordList("references", references, false, [](PlanReference& reference, const PlanSerializer& element) {
        element.operatorReference("op", reference.op);
        visitNonZero(element, "offset", reference.offset);
    });
    for (auto& reference : references) reference.op.setOwner(this);
    serializer.expressionList("expressions", expressions, ExpressionParent(this), false);
    serializer.iu("iu", this, iu, false);
    visitFlag(serializer, "verbose", verbose);
}
//---------------------------------------------------------------------------
void AnalyzePlan::deserialize(PlanReader& reader, const JSONValue& object)
// The members; reading makes the operator owner, parent and producer of them
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void AnalyzePlan::serialize(PlanWriter& writer)
// The header, then the members
{
    PlanObjectScope scope(writer, *this);
    visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
