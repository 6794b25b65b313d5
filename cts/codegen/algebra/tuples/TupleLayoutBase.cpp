#include "cts/codegen/algebra/tuples/TupleLayoutBase.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/algebra/tuples/TransientValueVector.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "rts/runtime/types/TypePromotions.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Does an existing key attribute stand for this key?
bool matchesKey(const TupleLayoutBase::Attribute& attribute, const TupleLayoutBase::Key& key)
// An IU reference matches its IU, any other key an equal expression
{
    if (attribute.type != key.type) return false;
    if (key.expression->getKind() == ExpressionKind::IURef) return attribute.iu == static_cast<const IURefExpression*>(key.expression)->getIU();
    if (!attribute.expression) return false;
    return attribute.expression == key.expression || (attribute.expression->getHash() == key.expression->getHash() && attribute.expression->equalsGuarded(*key.expression));
}
//---------------------------------------------------------------------------
/// The uncast value of an attribute
SQLValue uncastValue(ConsumerContext& context, const TupleLayoutBase::Attribute& attribute)
// An expression is evaluated, an IU looked up
{
    return attribute.expression ? context.evaluate(attribute.expression) : context.getIU(attribute.iu);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void TupleLayoutBase::addAttributes(const Key* keys, uint32_t count, const IUSet& payload, bool deduplicate)
// Keys keep their order, payload IUs follow in set order; equal keys share an attribute
{
    attributes.clear();
    keyOrder.clear();
    castIndexes.clear();
    for (uint32_t k = 0; k < count; ++k) {
        const Key& key = keys[k];
        if (deduplicate) {
            bool found = false;
            for (uint32_t a = 0; a < attributes.size(); ++a) {
                if (matchesKey(attributes[a], key)) {
                    keyOrder.push_back(a);
                    found = true;
                    break;
                }
            }
            if (found) continue;
        }
        Attribute attribute;
        if (key.expression->getKind() == ExpressionKind::IURef)
            attribute.iu = static_cast<const IURefExpression*>(key.expression)->getIU();
        else
            attribute.expression = key.expression;
        attribute.type = key.type;
        keyOrder.push_back(static_cast<uint32_t>(attributes.size()));
        attributes.push_back(attribute);
    }
    keyCount = static_cast<uint32_t>(attributes.size());
    for (IU* iu : payload) {
        if (deduplicate) {
            bool found = false;
            // Only a key type that holds every value of the IU exactly may
            // serve it: a char key would pad a text value, for instance
            for (uint32_t a = 0; a < keyCount; ++a) {
                if (attributes[a].iu == iu && widensExactly(iu->type, attributes[a].type)) {
                    if (attributes[a].type != iu->type) castIndexes.push_back(a);
                    found = true;
                    break;
                }
            }
            if (found) continue;
        }
        attributes.push_back(Attribute{nullptr, iu, iu->type});
    }
}
//---------------------------------------------------------------------------
std::vector<TypeWord> TupleLayoutBase::typesOf(uint32_t begin, uint32_t end) const
// In attribute order
{
    std::vector<TypeWord> types;
    for (uint32_t a = begin; a < end; ++a) types.push_back(attributes[a].type);
    return types;
}
//---------------------------------------------------------------------------
const SQLValue& TupleLayoutBase::lazyValue(TransientValueVector& values, uint32_t index) const
// Evaluated once, then kept
{
    TransientValue& slot = values[index];
    if (slot.value.value == SQLValue::noValue) slot = evaluateAttribute(*values.scope, attributes[index]);
    return slot.value;
}
//---------------------------------------------------------------------------
std::vector<SQLValue> TupleLayoutBase::valuesOf(const TransientValueVector& values, uint32_t begin, uint32_t end)
// Plain copies; the vector keeps the ownership
{
    std::vector<SQLValue> result;
    for (uint32_t a = begin; a < end; ++a) result.push_back(values[a].value);
    return result;
}
//---------------------------------------------------------------------------
TransientValue TupleLayoutBase::evaluateAttribute(ConsumerContext& context, const Attribute& attribute)
// A cast only when the stored type differs. A computed string is owned: the
// hash of a key consumes a temporary, and the store still needs its bytes
{
    SQLValue value = uncastValue(context, attribute);
    if (value.type == attribute.type) return TransientValue::fromValue(value);
    return TransientValue::fromCast(value, attribute.type, nullptr);
}
//---------------------------------------------------------------------------
TransientValue TupleLayoutBase::evaluateAttributeStrict(ConsumerContext& context, const Attribute& attribute, IRBool& castFailed, IRBool* isNull)
// Equal types produce no condition
{
    castFailed = IRBool();
    if (isNull) *isNull = IRBool();
    SQLValue value = uncastValue(context, attribute);
    if (value.type == attribute.type) return TransientValue::fromValue(value);
    if (isNull && value.isNull != SQLValue::noValue && !typeword::isNullable(attribute.type)) *isNull = IRBool(value.codegen, value.isNull);
    return TransientValue::fromCast(value, attribute.type, &castFailed);
}
//---------------------------------------------------------------------------
void TupleLayoutBase::prepareValues(ConsumerContext& context, TransientValueVector& values) const
// Positions kept from before stay; surplus positions are destroyed
{
    values.resize(attributes.size());
    values.scope = &context;
}
//---------------------------------------------------------------------------
void TupleLayoutBase::evaluateValues(TransientValueVector& values) const
// In attribute order
{
    for (uint32_t index = 0; index < attributeCount(); ++index) lazyValue(values, index);
}
//---------------------------------------------------------------------------
const SQLValue& TupleLayoutBase::valueAt(TransientValueVector& values, uint32_t p) const
// Through the key order
{
    return lazyValue(values, keyOrder[p]);
}
//---------------------------------------------------------------------------
TransientValue& TupleLayoutBase::valueSlot(TransientValueVector& values, uint32_t p) const
// Through the key order
{
    return values[keyOrder[p]];
}
//---------------------------------------------------------------------------
SQLValue& TupleLayoutBase::valueSlot(SQLValueVector& values, uint32_t p) const
// Through the key order
{
    return values[keyOrder[p]];
}
//---------------------------------------------------------------------------
void TupleLayoutBase::evaluateKeys(ConsumerContext& context, TransientValueVector& values) const
// Replaces what the positions held
{
    if (values.size() < keyCount) values.resize(attributes.size());
    if (!values.scope) values.scope = &context;
    for (uint32_t a = 0; a < keyCount; ++a) values[a] = evaluateAttribute(context, attributes[a]);
}
//---------------------------------------------------------------------------
void TupleLayoutBase::evaluatePayload(ConsumerContext& context, TransientValueVector& values) const
// Replaces what the positions held
{
    if (values.size() < attributes.size()) values.resize(attributes.size());
    if (!values.scope) values.scope = &context;
    for (uint32_t a = keyCount; a < attributes.size(); ++a) values[a] = evaluateAttribute(context, attributes[a]);
}
//---------------------------------------------------------------------------
void TupleLayoutBase::evaluateTuple(ConsumerContext& context, TransientValueVector& values) const
// Keys first
{
    evaluateKeys(context, values);
    evaluatePayload(context, values);
}
//---------------------------------------------------------------------------
void TupleLayoutBase::evaluateKeysStrict(ConsumerContext& context, TransientValueVector& values, IRBool& castFailed, IRBool* isNull) const
// The conditions of all keys ORed, absent ones left out
{
    castFailed = IRBool();
    if (isNull) *isNull = IRBool();
    if (values.size() < keyCount) values.resize(attributes.size());
    if (!values.scope) values.scope = &context;
    for (uint32_t a = 0; a < keyCount; ++a) {
        IRBool failed, null;
        values[a] = evaluateAttributeStrict(context, attributes[a], failed, isNull ? &null : nullptr);
        castFailed = IRBool::orIfPresentPair(castFailed, failed);
        if (isNull) *isNull = IRBool::orIfPresentPair(*isNull, null);
    }
}
//---------------------------------------------------------------------------
void TupleLayoutBase::prepareKeysStrict(ConsumerContext& context, TransientValueVector& values, IRBool& castFailed, IRBool* isNull) const
// The vector is ready for the payload afterwards
{
    prepareValues(context, values);
    evaluateKeysStrict(context, values, castFailed, isNull);
}
//---------------------------------------------------------------------------
SQLValueVector TupleLayoutBase::keyValues(const SQLValueVector& values) const
// A shared attribute appears once per key position
{
    SQLValueVector result;
    result.reserve(keyOrder.size());
    for (uint32_t a : keyOrder) result.push_back(values[a]);
    return result;
}
//---------------------------------------------------------------------------
void TupleLayoutBase::bindValues(ConsumerContext& context, const SQLValueVector& values) const
// IUs stored in their own type directly, then the cast ones
{
    for (uint32_t a = 0; a < attributes.size(); ++a)
        if (attributes[a].iu && attributes[a].type == attributes[a].iu->type) context.bindIU(attributes[a].iu, values[a]);
    for (uint32_t a : castIndexes) context.bindIU(attributes[a].iu, castValue(values[a], attributes[a].iu->type, 0));
}
//---------------------------------------------------------------------------
void TupleLayoutBase::bindRequiredValues(ConsumerContext& context, const SQLValueVector& values, const IUSet& required, IUMapper& mapping) const
// As bindValues, restricted and mapped
{
    for (uint32_t a = 0; a < attributes.size(); ++a) {
        IU* iu = attributes[a].iu;
        if (iu && attributes[a].type == iu->type && required.contains(iu)) context.bindIU(mapping.map(iu), values[a]);
    }
    for (uint32_t a : castIndexes) {
        IU* iu = attributes[a].iu;
        if (required.contains(iu)) context.bindIU(mapping.map(iu), castValue(values[a], iu->type, 0));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
