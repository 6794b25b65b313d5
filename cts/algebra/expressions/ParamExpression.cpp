/*
 * Implements the leaf expression that stands for a query parameter: a number and a type word, with
 * no operands. Since the value is not there while a plan is optimized, the expression declares
 * itself constant yet yields no value, and the passes over operands have nothing to do. Hash and
 * equality rest on the same fields, and their mapped variants fall back to the plain ones. Plans
 * are read and written through one shared function, which overwrites the zeros the registered
 * factory starts with.
 */
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/Value.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The reading constructor
const ExpressionFactoryRegistration paramRegistration(ExpressionKind::Param, [] { return std::unique_ptr<Expression>(new ParamExpression(0, 0)); });
}
//---------------------------------------------------------------------------
ParamExpression::ParamExpression(uint32_t index, TypeWord type)
    : Expression(type), index(index)
// Constructor
{
}
//---------------------------------------------------------------------------
ParamExpression::~ParamExpression()
// Destructor
{
}
//---------------------------------------------------------------------------
void ParamExpression::fields(const PlanSerializer& serializer)
// The members "id" and "type"
{
    // The zero-based index is stored as it is, so $3 is written as "id" 2.
    serializer.member("id", &index, readJsonUInt32, writeJsonUInt32);
    // The type has to be stored, since there is no operand from which a reader could derive it.
    serializer.type("type", type);
}
//---------------------------------------------------------------------------
ExpressionHash ParamExpression::computeHash() const
// Hashes kind, type and index
{
    // Must cover no field that equals ignores, or equal parameters would hash differently. Three
    // 64-bit words leave no padding bytes, whose content would otherwise enter the hash.
    uint64_t words[3] = {static_cast<uint64_t>(ExpressionKind::Param), type, index};
    // The constant bit says that no IU is read, not that the value is known: a caller that needs
    // the value must still cope with evaluateConstant returning nothing.
    return {hashBytes(words, sizeof(words), 0), expressionflags::isConstant | expressionflags::isValid};
}
//---------------------------------------------------------------------------
std::optional<Value> ParamExpression::evaluateConstant(bool /*cheap*/) const
// Supplied only at execution time
{
    // An empty optional means "not known", which differs from a NULL value; code that folds
    // constants has to leave the parameter in place.
    return std::nullopt;
}
//---------------------------------------------------------------------------
ExpressionKind ParamExpression::getKind() const
// The kind
{
    return ExpressionKind::Param;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> ParamExpression::clone(IURefReplacer* /*replacer*/) const
// A copy
{
    // Only index and type are handed over, so a cached estimate stays behind and the copy computes
    // its own on demand.
    return std::make_unique<ParamExpression>(index, type);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> ParamExpression::getEstimate(EstimationContext* /*context*/)
// One distinct value
{
    // A parameter has the same value for every row, hence the count of 1. With it as the input of
    // "=some" over three values, the test 1 > 3 fails and the selectivity becomes 1.0.
    if (!estimate) estimate = makeDistinctEstimate(1);
    return estimate;
}
//---------------------------------------------------------------------------
uint64_t ParamExpression::hashWithMapping(IUMapper& /*mapper*/) const
// No IUs: the plain hash
{
    return getHash();
}
//---------------------------------------------------------------------------
bool ParamExpression::equals(const Expression& other) const
// Same type word and index
{
    // The kind must be checked before the cast below, which does no check of its own.
    if (other.getKind() != ExpressionKind::Param) return false;
    auto& param = static_cast<const ParamExpression&>(other);
    // $1 read as two different types gives two unequal expressions, even if only the nullability
    // differs.
    return type == param.type && index == param.index;
}
//---------------------------------------------------------------------------
bool ParamExpression::equalsWithMapping(const Expression& other, IUMapper& /*mapper*/) const
// As equals
{
    return equals(other);
}
//---------------------------------------------------------------------------
ExpressionPtr* ParamExpression::getChildSlot(uint32_t /*index*/)
// No children
{
    return nullptr;
}
//---------------------------------------------------------------------------
void ParamExpression::remapIUs(IUMapper& /*mapper*/)
// No IUs
{
}
//---------------------------------------------------------------------------
void ParamExpression::simplify(OptimizerContext* /*context*/, OptimizerPhase /*phase*/, Operator* /*op*/, ExpressionPtr& /*self*/, int32_t /*mode*/)
// Nothing to simplify
{
}
//---------------------------------------------------------------------------
bool ParamExpression::updateType()
// Nothing to recompute
{
    return false;
}
//---------------------------------------------------------------------------
void ParamExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Reads "id" and "type"
{
    PlanSerializer serializer(reader, object);
    fields(serializer);
}
//---------------------------------------------------------------------------
void ParamExpression::serialize(PlanWriter& writer) const
// Writes the header, "id" and "type"
{
    PlanObjectScope scope(writer, *this);
    // The cast is needed because the shared function also fills the members when reading and so
    // cannot be const. It uses the serializer held by the scope, which must therefore stay alive
    // during the call.
    const_cast<ParamExpression*>(this)->fields(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
