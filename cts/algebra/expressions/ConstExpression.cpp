/*
 * Implements the leaf node for literals in expression trees, and the JSON form in which plans
 * store a value. The type is kept twice, in the expression and in its value, so code that changes
 * one must bring the other along. Hash and equality both cover the type word and the value, since
 * callers find candidates by hash and confirm them with equals. Reading and writing share one
 * path, from fields through readValueJson or writeValueJson to visitValueJson, which keeps the two
 * directions in step.
 */
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/HashBytes.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/PackValues.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The reading constructor
const ExpressionFactoryRegistration constRegistration(ExpressionKind::Const, [] { return std::unique_ptr<Expression>(new ConstExpression(Value())); });
}
//---------------------------------------------------------------------------
ConstExpression::ConstExpression(Value value)
    : Expression(value.type), value(std::move(value))
// Constructor
{
}
//---------------------------------------------------------------------------
ConstExpression::~ConstExpression()
// Destructor
{
}
//---------------------------------------------------------------------------
void ConstExpression::fields(const PlanSerializer& serializer)
// The member "value"
{
    serializer.member("value", &value, readValueJson, writeValueJson);
    // The factory builds the node around a default Value, so the type taken at construction is
    // stale once the real value has been read.
    if (serializer.isReading()) type = value.type;
}
//---------------------------------------------------------------------------
ExpressionHash ConstExpression::computeHash() const
// Hashes the type and the packed value
{
    PackValueEntry entry{value, {}};
    // The type word is part of the key because equals compares it too: the number 5 under a
    // nullable and under a non-nullable type makes two different constants.
    uint64_t words[2] = {type, packValues(&entry, 1, false)};
    return {hashBytes(words, sizeof(words), 0), expressionflags::isConstant | expressionflags::isStrict | expressionflags::isValid};
}
//---------------------------------------------------------------------------
std::optional<Value> ConstExpression::evaluateConstant(bool /*cheap*/) const
// A copy of the value
{
    // A NULL literal gives a filled optional that holds a NULL value; an empty optional means that
    // there is no constant result, as for ErrorExpression.
    return value;
}
//---------------------------------------------------------------------------
ExpressionKind ConstExpression::getKind() const
// The kind
{
    return ExpressionKind::Const;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> ConstExpression::clone(IURefReplacer* /*replacer*/) const
// A copy
{
    // The copy is built from the value alone, so an estimate cached here is not carried over.
    return std::make_unique<ConstExpression>(value);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> ConstExpression::getEstimate(EstimationContext* /*context*/)
// One known value
{
    if (!estimate) estimate = makeConstantEstimate(value);
    return estimate;
}
//---------------------------------------------------------------------------
uint64_t ConstExpression::hashWithMapping(IUMapper& /*mapper*/) const
// No IUs: the plain hash
{
    return getHash();
}
//---------------------------------------------------------------------------
bool ConstExpression::equals(const Expression& other) const
// Same type word and an equal value, two NULLs being equal; doubles equal
// only with the same bits, as 0 and -0 print and divide apart, and strings
// only with the same bytes, as arrays that compare equal may differ in their
// lower bounds or hold 0 and -0
{
    // This check must come first, since the static_cast below does not verify the kind.
    if (other.getKind() != ExpressionKind::Const) return false;
    auto& constant = static_cast<const ConstExpression&>(other);
    // Once the whole type words match, the tests below may look at one side's type and hold for
    // both. Grouping equality is the coarse test; what follows only narrows it.
    if (type != constant.type || !Value::equalsForGrouping(value, constant.value, nullptr)) return false;
    if (value.isNull) return true;
    if (physicalClassOf(type) == PhysicalClass::String) return value.text == constant.value.text;
    if (typeword::id(type) != static_cast<uint8_t>(SqlTypeId::Double)) return true;
    // Comparing with == would accept 0 and -0. Their bits are 0x0000000000000000 and
    // 0x8000000000000000, so memcmp keeps them apart.
    double a = value.getDouble(), b = constant.value.getDouble();
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}
//---------------------------------------------------------------------------
bool ConstExpression::equalsWithMapping(const Expression& other, IUMapper& /*mapper*/) const
// As equals
{
    return equals(other);
}
//---------------------------------------------------------------------------
ExpressionPtr* ConstExpression::getChildSlot(uint32_t /*index*/)
// No children
{
    return nullptr;
}
//---------------------------------------------------------------------------
void ConstExpression::remapIUs(IUMapper& /*mapper*/)
// No IUs
{
}
//---------------------------------------------------------------------------
void ConstExpression::simplify(OptimizerContext* /*context*/, OptimizerPhase /*phase*/, Operator* /*op*/, ExpressionPtr& /*self*/, int32_t mode)
// In a condition NULL selects what false selects
{
    // Outside conditions a NULL must stay, because an enclosing operation can tell it from false:
    // NOT NULL is NULL, but NOT false is true.
    if (mode != 2 || !value.isNull) return;
    std::memset(value.payload, 0, sizeof(value.payload));
    value.text.clear();
    value.isNull = 0;
    // The node's type stays as it was, nullable bit included, so types that parents derived from
    // it still hold.
    value.type = type;
    // The hash covers the value, so one computed for the NULL no longer fits.
    invalidate();
}
//---------------------------------------------------------------------------
bool ConstExpression::updateType()
// Nothing to recompute
{
    return false;
}
//---------------------------------------------------------------------------
void ConstExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Reads "value"
{
    PlanSerializer serializer(reader, object);
    fields(serializer);
}
//---------------------------------------------------------------------------
void ConstExpression::serialize(PlanWriter& writer) const
// Writes the header and "value"
{
    PlanObjectScope scope(writer, *this);
    // The cast is needed because fields also serves reading; the assignment to type is skipped
    // when writing.
    const_cast<ConstExpression*>(this)->fields(scope.serializer);
}
//---------------------------------------------------------------------------
std::unique_ptr<ConstExpression> makeNullConstant(TypeWord type)
// A NULL of the nullable type
{
    // keyTermOf, for one, accepts an "isnull" only over an input whose type has this bit.
    return std::make_unique<ConstExpression>(Value::makeNull(type | typeword::nullableBit));
}
//---------------------------------------------------------------------------
std::unique_ptr<ConstExpression> makeBoolConstant(bool value)
// TRUE or FALSE
{
    return std::make_unique<ConstExpression>(Value::makeBool(typeword::make(SqlTypeId::Bool), value));
}
//---------------------------------------------------------------------------
void visitValueJson(const PlanSerializer& serializer, Value& value)
// The members of a value by its physical class
{
    // The type goes first: when reading, it decides which members follow and how wide the payload
    // is.
    serializer.type("type", value.type);
    // A value that is not NULL is written without "null", so the flag must start at 0 in case the
    // member is absent.
    if (serializer.isReading()) value.isNull = 0;
    bool isNull = value.isNull;
    serializer.member("null", &isNull, readJsonBool, writeJsonBool, isNull ? JSONSerializer::Optional : JSONSerializer::Omit);
    value.isNull = isNull;
    // A NULL has no "value" member; when reading, payload and text keep what they held before.
    if (isNull) return;
    using ReadFunction = JSONSerializer::ReadFunction;
    using WriteFunction = JSONSerializer::WriteFunction;
    struct Access {
        ReadFunction read;
        WriteFunction write;
    };
    // Indexed by the number of the physical class, so the rows must stay in the order of the
    // PhysicalClass enumerators; a shifted row would access the payload with the wrong width.
    static constexpr Access access[] = {
        {readJsonBool, writeJsonBool},
        {readJsonInt16, writeJsonInt16},
        {readJsonInt32, writeJsonInt32},
        {readJsonInt64, writeJsonInt64},
        {readJsonUInt32, writeJsonUInt32},
        {readJsonUInt64, writeJsonUInt64},
        {readJsonUInt64, writeJsonUInt64},
        {readJsonUInt64, writeJsonUInt64},
    };
    auto physicalClass = static_cast<unsigned>(physicalClassOf(value.type));
    // Strings live in text, not in the payload, so they must be caught before the table is used.
    if (physicalClass == static_cast<unsigned>(PhysicalClass::String)) {
        serializer.member("value", &value.text, readJsonString, writeJsonString);
    } else if (physicalClass < std::size(access)) {
        serializer.member("value", value.payload, access[physicalClass].read, access[physicalClass].write);
        // The payload is split into two unsigned 64-bit numbers: bytes 0 to 7 are "value", bytes 8
        // to 15 "value2". Halves of 5 and 0 give "value" 5 and "value2" 0.
        if (physicalClass == static_cast<unsigned>(PhysicalClass::Data128)) serializer.member("value2", value.payload + 8, readJsonUInt64, writeJsonUInt64);
    }
}
//---------------------------------------------------------------------------
void readValueJson(void* readContext, const JSONValue& json, void* field)
// Reads a value object
{
    PlanSerializer serializer(*static_cast<PlanReader*>(readContext), json);
    visitValueJson(serializer, *static_cast<Value*>(field));
}
//---------------------------------------------------------------------------
void writeValueJson(JSONWriter& writer, const void* field)
// Writes a value object
{
    JSONWriter::Object object(writer);
    PlanSerializer serializer(object);
    // When writing, visitValueJson only stores the NULL flag back as it found it, so the value
    // keeps its meaning despite the cast.
    visitValueJson(serializer, *const_cast<Value*>(static_cast<const Value*>(field)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
