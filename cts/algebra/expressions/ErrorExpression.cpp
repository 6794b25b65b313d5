/*
 * Implements a leaf node that carries an error code and message, with a result type, where an
 * expression would otherwise give a value. It is kept from being folded or merged: it offers no
 * constant value, is flagged volatile, and takes both hash and equality from the object's address
 * instead of its contents. These choices depend on each other, so a change to one of them has to
 * be matched in the others. Plans are read and written through fields, which fills the empty node
 * made by the factory.
 */
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ErrorExpression.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/Value.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The reading constructor
const ExpressionFactoryRegistration errorRegistration(ExpressionKind::Error, [] { return std::unique_ptr<Expression>(new ErrorExpression()); });
}
//---------------------------------------------------------------------------
ErrorExpression::ErrorExpression()
    : Expression(0)
// Constructor
{
}
//---------------------------------------------------------------------------
ErrorExpression::ErrorExpression(TypeWord type, uint32_t code, std::string message)
    : Expression(type), code(code), message(std::move(message))
// Constructor
{
}
//---------------------------------------------------------------------------
ErrorExpression::~ErrorExpression()
// Destructor
{
}
//---------------------------------------------------------------------------
void ErrorExpression::fields(const PlanSerializer& serializer)
// The members "code" (only when not 0), "message" and "type"
{
    // "code" is left out of the plan when it is 0 and "message" is optional, so both get their
    // defaults before reading. A node with code 0 is written without "code" and gets its 0 back
    // here.
    if (serializer.isReading()) {
        code = 0;
        message.clear();
    }
    serializer.member("code", &code, readJsonUInt32, writeJsonUInt32, code ? JSONSerializer::Optional : JSONSerializer::Omit);
    serializer.member("message", &message, readJsonString, writeJsonString, JSONSerializer::Optional);
    // Unlike a constant, this node has no value to take its type from, so the type is stored on
    // its own.
    serializer.type("type", type);
}
//---------------------------------------------------------------------------
ExpressionHash ErrorExpression::computeHash() const
// Hashes the object's identity
{
    // The local pointer is what gets hashed: its own bytes, which are the node's address, not the
    // fields behind it. The hash therefore differs between nodes with the same message and means
    // nothing outside this process.
    const ErrorExpression* self = this;
    return {hashBytes(&self, sizeof(self), 0), expressionflags::isVolatile | expressionflags::isStrict | expressionflags::isValid};
}
//---------------------------------------------------------------------------
std::optional<Value> ErrorExpression::evaluateConstant(bool /*cheap*/) const
// Never a value
{
    // A NULL value would count as a real result that callers could put in place of the error, so
    // the optional stays empty.
    return std::nullopt;
}
//---------------------------------------------------------------------------
ExpressionKind ErrorExpression::getKind() const
// The kind
{
    return ExpressionKind::Error;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> ErrorExpression::clone(IURefReplacer* /*replacer*/) const
// A copy with the same type, code and message
{
    // The clone has its own address, so it has another identity: equals gives false between it and
    // the original, although type, code and message agree.
    return std::make_unique<ErrorExpression>(type, code, message);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> ErrorExpression::getEstimate(EstimationContext* /*context*/)
// No statistics
{
    // Created on the first call and returned again afterwards.
    if (!estimate) estimate = makeUnknownEstimate();
    return estimate;
}
//---------------------------------------------------------------------------
uint64_t ErrorExpression::hashWithMapping(IUMapper& /*mapper*/) const
// The identity hash
{
    return getHash();
}
//---------------------------------------------------------------------------
bool ErrorExpression::equals(const Expression& other) const
// Only itself
{
    // Two nodes with the same code and message stay distinct. In extractCommonConjuncts an error
    // in the first list matches itself there but nothing in the second list, so it is never pulled
    // out as common.
    return this == &other;
}
//---------------------------------------------------------------------------
bool ErrorExpression::equalsWithMapping(const Expression& other, IUMapper& /*mapper*/) const
// Only itself
{
    // The mapper is ignored, as in hashWithMapping; no mapping of IUs makes two separate errors
    // equal.
    return this == &other;
}
//---------------------------------------------------------------------------
ExpressionPtr* ErrorExpression::getChildSlot(uint32_t /*index*/)
// No children
{
    return nullptr;
}
//---------------------------------------------------------------------------
void ErrorExpression::remapIUs(IUMapper& /*mapper*/)
// No IUs
{
}
//---------------------------------------------------------------------------
void ErrorExpression::simplify(OptimizerContext* /*context*/, OptimizerPhase /*phase*/, Operator* /*op*/, ExpressionPtr& /*self*/, int32_t /*mode*/)
// Nothing to simplify
{
}
//---------------------------------------------------------------------------
bool ErrorExpression::updateType()
// The type stays
{
    return false;
}
//---------------------------------------------------------------------------
void ErrorExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Reads "code", "message" and "type"
{
    PlanSerializer serializer(reader, object);
    fields(serializer);
}
//---------------------------------------------------------------------------
void ErrorExpression::serialize(PlanWriter& writer) const
// Writes the header, "code", "message" and "type"
{
    PlanObjectScope scope(writer, *this);
    // When writing, fields skips the reset of code and message, so the node behind the cast keeps
    // its contents.
    const_cast<ErrorExpression*>(this)->fields(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
