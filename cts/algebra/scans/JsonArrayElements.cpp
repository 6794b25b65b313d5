/*
 * Expands a JSON array into one tuple per element for each input tuple, as seen by the optimizer
 * and the plan JSON. What can be known early rests on constantElementCount: a constant array gives
 * an exact count, which decides both the single-tuple question and the cardinality estimate, while
 * any other expression falls back to cautious answers. The estimate and the functional
 * dependencies are computed once and then served from their caches.
 */
#include "cts/algebra/scans/JsonArrayElements.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "rts/runtime/types/JSONRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates JSON array expansions through this factory
const OperatorFactoryRegistration jsonArrayElementsRegistration(OperatorKind::JsonArrayElements, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<JsonArrayElements>(); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
JsonArrayElements::JsonArrayElements(OperatorPtr input, std::unique_ptr<Expression> from)
    : TableFunction(std::move(input), std::make_unique<IU>(typeword::make(SqlTypeId::JSON), "")), from(ExpressionParent(this), std::move(from))
// Constructor
{
}
//---------------------------------------------------------------------------
JsonArrayElements::JsonArrayElements()
// Constructor
{
}
//---------------------------------------------------------------------------
JsonArrayElements::~JsonArrayElements()
// Destructor
{
}
//---------------------------------------------------------------------------
std::optional<uint64_t> JsonArrayElements::constantElementCount() const
// The constant's text measured as a JSON array
{
    // The reading constructor leaves from empty until visit fills it, hence the null test. No
    // value means the count is unknown, which callers must keep apart from a known count of 0.
    if (!from || from->getKind() != ExpressionKind::Const) return std::nullopt;
    const std::string& text = static_cast<const ConstExpression&>(*from).getValue().text;
    uint64_t count = 0;
    // A true result signals failure, so a text that cannot be measured counts as 0 elements. The
    // text [10, 20, 30] gives 3.
    if (JSONRuntime::arrayLength(RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent), &count)) return 0;
    return count;
}
//---------------------------------------------------------------------------
void JsonArrayElements::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Same kind, then the structural comparison
{
    result.reset();
    if (other.getKind() != getKind()) return;
    equalsStructurally(result, other, state);
}
//---------------------------------------------------------------------------
bool JsonArrayElements::producesSingleTuple(bool exactlyOne)
// A constant array of one element over single tuples, or an empty one yielding nothing
{
    std::optional<uint64_t> count = constantElementCount();
    if (!count) return false;
    // One element per input tuple keeps the input's own guarantee, so the question is passed on
    // with the same exactlyOne. If the input cannot give it, the next line yields false, as the
    // count is not 0.
    if (*count == 1 && input->producesSingleTupleGuarded(exactlyOne)) return true;
    // With 0 elements nothing comes out however many input tuples there are, so "at most one"
    // holds without asking the input, but "exactly one" cannot. Counts of 2 or more give false.
    return !exactlyOne && *count == 0;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* JsonArrayElements::getFunctionalDependencies()
// The input's without their key: an input tuple may yield several tuples
{
    if (!getCachedFunctionalDependencies()) {
        auto dependencies = copyInputDependencies(*this);
        // An input tuple with key 7 and a three-element array yields three tuples with key 7.
        // Adding the element to the key, as GenerateSeries does with its value, would not help,
        // because elements may repeat, as in [5, 5].
        dependencies->clearKey();
        cacheFunctionalDependencies(std::move(dependencies));
    }
    return getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
double JsonArrayElements::estimateCardinality(OptimizerOptions& context)
// The element count of a constant array, else 1000 elements per input tuple
{
    if (getCardinality() >= 0) return getCardinality();
    // The fallback of 1000 applies only to an unknown count; a constant empty array passes 0 on to
    // storeEstimate.
    return storeEstimate(context, static_cast<double>(constantElementCount().value_or(1000)));
}
//---------------------------------------------------------------------------
OperatorKind JsonArrayElements::getKind() const
// JSON array elements
{
    return OperatorKind::JsonArrayElements;
}
//---------------------------------------------------------------------------
void JsonArrayElements::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The array
{
    // The address of the member is handed out, not a copy, so a caller can replace the array
    // expression in place.
    expressions.push_back(&from);
}
//---------------------------------------------------------------------------
void JsonArrayElements::visit(const PlanSerializer& serializer)
// Input, the element IU when there is one, array
{
    serializeInputs(serializer);
    // The last argument is true because the element IU may be absent; GenerateSeries passes false
    // for its value.
    serializer.iu("iu", this, iu, true);
    serializer.expression("from", from, ExpressionParent(this), false);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
