#include "cts/algebra/setops/Iteration.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates iterations through this factory
const OperatorFactoryRegistration iterationRegistration(OperatorKind::Iteration, [](PlanReader& reader) -> std::unique_ptr<Operator> { return std::make_unique<Iteration>(reader); });
//---------------------------------------------------------------------------
/// Do two expression lists of equal length compare equal position by position under mapping?
bool equalIterationColumns(const std::vector<ExpressionPtr>& mine, const std::vector<ExpressionPtr>& theirs, IUMapping& mapping)
// Stops at the first difference
{
    for (size_t index = 0; index < mine.size(); ++index)
        if (!mine[index]->equalsWithMappingGuarded(*theirs[index], mapping)) return false;
    return true;
}
//---------------------------------------------------------------------------
/// Makes op the parent of every expression of a list
void adoptIterationColumns(std::vector<ExpressionPtr>& expressions, Operator* op)
// Owner slots stay
{
    for (auto& expression : expressions) expression.setParent(ExpressionParent(op));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Iteration::Iteration(std::vector<OutputColumn> columns, OperatorPtr left, std::vector<ExpressionPtr> leftColumns, OperatorPtr right, std::vector<ExpressionPtr> rightColumns, bool unionAll)
    : BinaryOperator(std::move(left), std::move(right)), columns(std::move(columns)), leftColumns(std::move(leftColumns)), rightColumns(std::move(rightColumns)), unionAll(unionAll)
// Produces the output IUs, adopts the expressions and guards both inputs
{
    for (auto& column : this->columns) setIUProducer(column.iu, this);
    adoptIterationColumns(this->leftColumns, this);
    adoptIterationColumns(this->rightColumns, this);
    markBarrier();
}
//---------------------------------------------------------------------------
Iteration::Iteration(PlanReader& /*reader*/)
// Guards the inputs once they are read
{
    markBarrier();
}
//---------------------------------------------------------------------------
Iteration::~Iteration()
// The members die in reverse order: the right and left expressions, then the output columns
{
}
//---------------------------------------------------------------------------
void Iteration::setRecursiveStep(OperatorPtr right, std::vector<ExpressionPtr> rightColumns)
// The previous step and expressions die
{
    this->right.assign(this, right.release());
    this->rightColumns = std::move(rightColumns);
    adoptIterationColumns(this->rightColumns, this);
}
//---------------------------------------------------------------------------
void Iteration::visitFields(const PlanSerializer& serializer)
// "left", "right", "columns", "leftColumns", "rightColumns", "unionAll" (only when true)
{
    serializeInputs(serializer);
    visitOutputColumns(serializer, columns, this);
    serializer.expressionList("leftColumns", leftColumns, ExpressionParent(static_cast<Operator*>(this)), false);
    serializer.expressionList("rightColumns", rightColumns, ExpressionParent(static_cast<Operator*>(this)), false);
    serializer.member("unionAll", &unionAll, readJsonBool, writeJsonBool, unionAll ? JSONSerializer::Optional : JSONSerializer::Omit);
}
//---------------------------------------------------------------------------
void Iteration::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Equal flag and shape, equal inputs and expressions, then equal columns
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& otherIteration = static_cast<const Iteration&>(other);
    if (otherIteration.columns.size() != columns.size() || otherIteration.leftColumns.size() != leftColumns.size() || otherIteration.rightColumns.size() != rightColumns.size() || otherIteration.unionAll != unionAll) return;
    std::optional<IUMapping> mapping;
    equalsInputs(mapping, otherIteration, state);
    if (!mapping) return;
    if (!equalIterationColumns(leftColumns, otherIteration.leftColumns, *mapping) || !equalIterationColumns(rightColumns, otherIteration.rightColumns, *mapping)) return;
    if (!mapOutputColumns(columns, otherIteration.columns, *mapping)) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool Iteration::producesSingleTuple(bool /*exactlyOne*/)
// The passes may add rows whatever the inputs yield
{
    return false;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* Iteration::getFunctionalDependencies()
// None known; an empty record, cached
{
    if (!getCachedFunctionalDependencies()) cacheFunctionalDependencies(std::make_unique<FunctionalDependencies>());
    return getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
double Iteration::estimateCardinality(OptimizerOptions& context)
// The seed plus ten passes of the recursive step
{
    if (getCardinality() >= 0) return getCardinality();
    double seed = left->estimateCardinalityGuarded(context);
    double step = right->estimateCardinalityGuarded(context);
    setCardinality(seed + 10 * step);
    return getCardinality();
}
//---------------------------------------------------------------------------
void Iteration::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& /*self*/)
// Each side with its expressions, then the output nullability
{
    optimizeGuarded(context, phase, left);
    for (auto& column : leftColumns) column->simplifyGuarded(&context, phase, this, column, 0);
    optimizeGuarded(context, phase, right);
    for (auto& column : rightColumns) column->simplifyGuarded(&context, phase, this, column, 0);
    restoreOutputColumnNullability(columns);
}
//---------------------------------------------------------------------------
void Iteration::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Every outer IU becomes a new output column first, so that the increment
// scans of the recursive step can read it; each side is rewritten under its
// own copy of the equivalence and feeds its substitutes into the new columns
{
    if (equivalence.tryReplace(self, pinned)) return;
    const IUSet& outerIUs = equivalence.getContext()->requiredIUs;
    size_t firstNew = columns.size();
    for (IU* outer : outerIUs) columns.emplace_back(this, std::make_unique<IU>(outer->type, std::string()), Collation{});

    std::vector<Operator*> leftPinned, rightPinned;
    for (Operator* op : pinned) (childTowards(op) == left.get() ? leftPinned : rightPinned).push_back(op);
    pinned.clear();
    IUEquivalence leftCopy(equivalence);
    rewriteIUsGuarded(leftCopy, left, leftPinned);
    IUSubstitutionMapper leftMapper(leftCopy);
    for (auto& column : leftColumns) column->remapIUsGuarded(leftMapper);
    IUEquivalence rightCopy(equivalence);
    auto& iterations = equivalence.getContext()->rewrittenIterations;
    iterations.push_back(this);
    rewriteIUsGuarded(rightCopy, right, rightPinned);
    iterations.pop_back();
    IUSubstitutionMapper rightMapper(rightCopy);
    for (auto& column : rightColumns) column->remapIUsGuarded(rightMapper);

    auto* owner = static_cast<Operator*>(this);
    size_t position = firstNew;
    for (IU* outer : outerIUs) {
        equivalence.setSubstitution(outer, columns[position++].iu.get());
        leftColumns.emplace_back(ExpressionParent(owner), std::make_unique<IURefExpression>(leftCopy.substitute(outer)));
        rightColumns.emplace_back(ExpressionParent(owner), std::make_unique<IURefExpression>(rightCopy.substitute(outer)));
    }
}
//---------------------------------------------------------------------------
OperatorKind Iteration::getKind() const
// Iteration
{
    return OperatorKind::Iteration;
}
//---------------------------------------------------------------------------
int Iteration::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The output IUs; the inputs' IUs do not pass
{
    collectOutputColumnIUs(columns, ius, onlyUsed);
    return 0;
}
//---------------------------------------------------------------------------
void Iteration::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The left expressions, then the right ones
{
    for (auto& column : leftColumns) expressions.push_back(&column);
    for (auto& column : rightColumns) expressions.push_back(&column);
}
//---------------------------------------------------------------------------
void Iteration::propagateBarrier()
// Both inputs are guarded
{
    if (left) left->setBarrier(this);
    if (right) right->setBarrier(this);
}
//---------------------------------------------------------------------------
void Iteration::deserialize(PlanReader& reader, const JSONValue& object)
// Runs the field list
{
    PlanSerializer serializer(reader, object);
    visitFields(serializer);
}
//---------------------------------------------------------------------------
void Iteration::serialize(PlanWriter& writer)
// The header and the field list
{
    PlanObjectScope scope(writer, *this);
    visitFields(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
