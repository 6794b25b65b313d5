#include "cts/algebra/scans/GenerateSeries.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates series through this factory
const OperatorFactoryRegistration generateSeriesRegistration(OperatorKind::GenerateSeries, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<GenerateSeries>(); });
//---------------------------------------------------------------------------
/// The constant of an expression that is one, else null
const Value* seriesConstant(const ExpressionPtr& expression)
// Expression kind const
{
    if (!expression || expression->getKind() != ExpressionKind::Const) return nullptr;
    return &static_cast<const ConstExpression&>(*expression).getValue();
}
//---------------------------------------------------------------------------
/// The integer of a bound constant, sign-extended from its width
int64_t seriesBound(const Value& value)
// Narrow integers keep their sign
{
    switch (physicalClassOf(value.type)) {
        case PhysicalClass::Int16: return value.getInt16();
        case PhysicalClass::Int32: return value.getInt32();
        default: return value.getInt64();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
GenerateSeries::GenerateSeries(OperatorPtr input, std::unique_ptr<Expression> from, std::unique_ptr<Expression> to)
    : TableFunction(std::move(input), std::make_unique<IU>(typeword::make(SqlTypeId::BigInt), "index")), from(ExpressionParent(this), std::move(from)), to(ExpressionParent(this), std::move(to))
// Constructor
{
}
//---------------------------------------------------------------------------
GenerateSeries::GenerateSeries()
// Constructor
{
}
//---------------------------------------------------------------------------
GenerateSeries::~GenerateSeries()
// Destructor
{
}
//---------------------------------------------------------------------------
void GenerateSeries::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Same kind, then the structural comparison
{
    result.reset();
    if (other.getKind() != getKind()) return;
    equalsStructurally(result, other, state);
}
//---------------------------------------------------------------------------
bool GenerateSeries::producesSingleTuple(bool exactlyOne)
// Equal bounds give one value per input tuple; exactly one needs a constant that is not NULL
{
    if (!from || !to || !from->equalsGuarded(*to)) return false;
    if (exactlyOne) {
        const Value* bound = seriesConstant(from);
        if (!bound || bound->isNull) return false;
    }
    return input->producesSingleTupleGuarded(exactlyOne);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* GenerateSeries::getFunctionalDependencies()
// The input's; a key of the input and the value are a key
{
    if (!getCachedFunctionalDependencies()) {
        auto dependencies = copyInputDependencies(*this);
        if (dependencies->hasKey && iu) {
            IUSet key = dependencies->key;
            key.insert(iu.get());
            dependencies->setKey(std::move(key));
        }
        cacheFunctionalDependencies(std::move(dependencies));
    }
    return getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
double GenerateSeries::estimateCardinality(OptimizerOptions& context)
// The bounds' span when both are constants, else 1000 values per input tuple
{
    if (getCardinality() >= 0) return getCardinality();
    double values = 1000;
    const Value* low = seriesConstant(from);
    const Value* high = seriesConstant(to);
    if (low && high) {
        if (low->isNull || high->isNull) {
            values = 1;
        } else {
            // In double: the span of two 64-bit bounds may not fit into 64 bits
            int64_t first = seriesBound(*low), last = seriesBound(*high);
            values = (last < first) ? 1 : static_cast<double>(last) - static_cast<double>(first) + 1;
        }
    }
    return storeEstimate(context, values);
}
//---------------------------------------------------------------------------
OperatorKind GenerateSeries::getKind() const
// Generate series
{
    return OperatorKind::GenerateSeries;
}
//---------------------------------------------------------------------------
void GenerateSeries::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The bounds
{
    expressions.push_back(&from);
    expressions.push_back(&to);
}
//---------------------------------------------------------------------------
void GenerateSeries::visit(const PlanSerializer& serializer)
// Input, value IU, bounds
{
    serializeInputs(serializer);
    serializer.iu("iu", this, iu, false);
    serializer.expression("from", from, ExpressionParent(this), false);
    serializer.expression("to", to, ExpressionParent(this), false);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
