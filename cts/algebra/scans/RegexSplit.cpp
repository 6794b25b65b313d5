#include "cts/algebra/scans/RegexSplit.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates regular-expression functions through this factory
const OperatorFactoryRegistration regexSplitRegistration(OperatorKind::RegexSplit, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<RegexSplit>(); });
//---------------------------------------------------------------------------
/// The type of the produced IU
TypeWord regexResultType(RegexFunction function)
// A text piece, or the nullable array of a match's groups
{
    if (function == RegexFunction::Matches) return typeword::arrayOf(typeword::make(SqlTypeId::Text, 0, 0, true));
    return typeword::make(SqlTypeId::Text);
}
//---------------------------------------------------------------------------
/// Writes a function as its name; any value but matches is written as split
void writeRegexFunction(JSONWriter& writer, const void* field)
// Two names only
{
    writer.writeString((*static_cast<const RegexFunction*>(field) == RegexFunction::Matches) ? "matches" : "split");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* regexFunctionName(uint32_t function)
// By value
{
    static const char* const names[] = {"split", "matches"};
    return (function < 2) ? names[function] : nullptr;
}
//---------------------------------------------------------------------------
RegexSplit::RegexSplit(OperatorPtr input, RegexFunction regexFunction, std::unique_ptr<Expression> str, std::unique_ptr<Expression> pattern, std::unique_ptr<Expression> flags)
    : TableFunction(std::move(input), std::make_unique<IU>(regexResultType(regexFunction), "index")), regexFunction(regexFunction), str(ExpressionParent(this), std::move(str)), pattern(ExpressionParent(this), std::move(pattern)), flags(ExpressionParent(this), std::move(flags))
// Constructor
{
}
//---------------------------------------------------------------------------
RegexSplit::RegexSplit()
// Constructor
{
}
//---------------------------------------------------------------------------
RegexSplit::~RegexSplit()
// Destructor
{
}
//---------------------------------------------------------------------------
void RegexSplit::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Same kind and function, then the structural comparison
{
    result.reset();
    if (other.getKind() != getKind() || static_cast<const RegexSplit&>(other).regexFunction != regexFunction) return;
    equalsStructurally(result, other, state);
}
//---------------------------------------------------------------------------
bool RegexSplit::producesSingleTuple(bool /*exactlyOne*/)
// The number of pieces is not known
{
    return false;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* RegexSplit::getFunctionalDependencies()
// None: pieces and matches may repeat
{
    return cacheEmptyDependencies(*this);
}
//---------------------------------------------------------------------------
double RegexSplit::estimateCardinality(OptimizerOptions& context)
// Two tuples per input tuple, at least two; never stored
{
    double inputRows = inputCardinality(context);
    return (inputRows < 1) ? 2.0 : 2 * inputRows;
}
//---------------------------------------------------------------------------
OperatorKind RegexSplit::getKind() const
// Regex split
{
    return OperatorKind::RegexSplit;
}
//---------------------------------------------------------------------------
void RegexSplit::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// String, pattern, flags
{
    expressions.push_back(&str);
    expressions.push_back(&pattern);
    expressions.push_back(&flags);
}
//---------------------------------------------------------------------------
void RegexSplit::visit(const PlanSerializer& serializer)
// The function's name comes last
{
    serializeInputs(serializer);
    serializer.iu("iu", this, iu, false);
    serializer.expression("str", str, ExpressionParent(this), false);
    serializer.expression("pattern", pattern, ExpressionParent(this), false);
    serializer.expression("flags", flags, ExpressionParent(this), false);
    serializer.member("regexFunction", &regexFunction, readJsonEnum<RegexFunction, regexFunctionName>, writeRegexFunction);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
