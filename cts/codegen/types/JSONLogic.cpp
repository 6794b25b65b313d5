/*
 * Gives the engine its handling of the JSON type: casts into it, ordering, and member or element
 * access, all gathered in one constant object that jsonLogic() hands out. Values known only at run
 * time go through emitted calls into JSONRuntime, while literals are compared and coerced directly
 * on their text. Access depends on a marker value: the lookup returns it for an absent member, and
 * isMissingJSONValue turns it into the NULL indicator of the result. The comparison object and the
 * literal helpers take either JSON or JSONB, so a change to them affects both types.
 */
#include "cts/codegen/types/JSONLogic.hpp"
#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/ParseCast.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/JSONRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// JSONB into JSON: the text that JSONB's output function writes; every
/// JSONB value has one
class JSONFromJSONB final : public ValueCast {
    public:
    SQLValue convertValue(const SQLValue& from, TypeWord to, uint32_t mode) const override { return castToText().cast(from, to, mode); }
    // The failure flag is never written, so a caller sees it unchanged; the cast runs in strict
    // mode instead of reporting through it.
    SQLValue convertValueChecked(const SQLValue& from, TypeWord to, IRBool& /*failure*/) const override { return castToText().cast(from, to, emitmode::Strict); }
};
//---------------------------------------------------------------------------
/// Two JSON or two JSONB values, the shorter first, then by their bytes
class JSONComparison final : public OrderComparison {
    public:
    // Only the two values are passed on; the NULL indicators of l and r are not read, so the
    // result means nothing for a NULL operand.
    IRInt32 order(const SQLValue& l, const SQLValue& r) const override { return IRInt32(l.codegen, emitRuntimeCall(*l.codegen, JSONRuntime::Descriptors::compare, {l.value, r.value}).id); }
};
//---------------------------------------------------------------------------
/// A member (text key) or element (integer index) of a JSON value, as JSON
/// or as text; NULL where it does not exist
class JSONAccess final : public NaryFunction {
    /// By an integer index instead of a text key?
    bool byIndex;
    /// As text instead of JSON?
    bool asText;

    public:
    /// Constructor
    constexpr JSONAccess(bool byIndex, bool asText) : byIndex(byIndex), asText(asText) {}

    // Two entries share each access operation and differ only in the second argument, integer or
    // text. The rank left by the two promotion checks becomes the cost of the match; on a mismatch
    // cost is not written.
    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override {
        parameters.assign(count, 0);
        int32_t rank = 0;
        // The count test has to come first: parameters has just count entries, and with a single
        // argument the index 1 would be out of range.
        if (count != 2 || !promotionRank(arguments[0], parameters[0], tableId(SqlTypeId::JSON), rank) || !promotionRank(arguments[1], parameters[1], tableId(byIndex ? SqlTypeId::Integer : SqlTypeId::Text), rank)) return false;
        cost = static_cast<uint32_t>(rank);
        return true;
    }
    // Nullable even when both arguments are not, because a missing member or element gives NULL.
    TypeWord resultType(const TypeWord* /*parameters*/, uint32_t /*count*/) const override { return typeword::make(asText ? SqlTypeId::Text : SqlTypeId::JSON, 0, 0, true); }
    void generate(SQLValue& result, CodeGen& /*codegen*/, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override {
        struct Access {
            const JSONAccess* function;
            TypeWord resultType;
        } access{this, resultType};
        // The lambda captures one pointer to this local, so it may only run while generate is
        // still active.
        const Access* captured = &access;
        result = emitStrictNary(arguments, count, resultType, [captured](const SQLValue* values, uint32_t /*n*/) {
            CodeGen& codegen = *values[0].codegen;
            IRValue found = emitRuntimeCall(codegen, captured->function->byIndex ? JSONRuntime::Descriptors::lookupInArray : JSONRuntime::Descriptors::lookupInObject, {values[0].value, values[1].value});
            // The marker test below then looks at the result of extractText and not at that of the
            // lookup, so an absent member ends up as NULL only if the marker is still there after
            // this call.
            if (captured->function->asText) found = emitRuntimeCall(codegen, JSONRuntime::Descriptors::extractText, {found.id});
            return SQLValue{&codegen, found.id, isMissingJSONValue(found).id, captured->resultType, 0};
        });
    }
};
//---------------------------------------------------------------------------
constinit const ParseCast jsonFromText{JSONRuntime::Descriptors::input, false};
constinit const JSONFromJSONB jsonFromJSONB{};
constinit const JSONComparison jsonComparisonObject{};
// The flags are byIndex, then asText: {true, false} takes an element by its index and keeps it as
// JSON.
constinit const JSONAccess jsonAccessByKey{false, false}, jsonAccessByIndex{true, false}, jsonTextByKey{false, true}, jsonTextByIndex{true, true};
//---------------------------------------------------------------------------
/// The casts into JSON
constexpr CastEntry jsonCasts[] = {{&jsonFromText, tableId(SqlTypeId::Text), 0}, {&jsonFromText, tableId(SqlTypeId::Char), 0}, {&jsonFromJSONB, tableId(SqlTypeId::JSONB), 0}};
/// The comparison of two JSON values
constexpr ComparisonEntry jsonComparisons[] = {{&jsonComparisonObject, tableId(SqlTypeId::JSON), 0}};
/// The n-ary functions
constexpr NaryFunctionEntry jsonNaryFunctions[] = {{operation::Access, &jsonAccessByKey}, {operation::Access, &jsonAccessByIndex}, {operation::AccessText, &jsonTextByKey}, {operation::AccessText, &jsonTextByIndex}};
//---------------------------------------------------------------------------
/// The logic of JSON
class JSONLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr JSONLogic() : TypeLogic(PhysicalClass::String, SelectionTableKind::ByteString, {jsonCasts, jsonComparisons, {}, {}, jsonNaryFunctions}) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &JSONRuntime::Descriptors::output : &JSONRuntime::Descriptors::input; }
    // The collation is ignored, as the order depends on length and bytes alone.
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const override { return compareJSONConstants(a, b, SqlTypeId::JSON); }
    int32_t coerceConstant(Value& value, TypeWord target, int32_t /*rounding*/) const override { return coerceJSONConstant(value, target, SqlTypeId::JSON); }
};
//---------------------------------------------------------------------------
constinit const JSONLogic jsonLogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const ComparisonOperation& jsonComparison()
// The one object for both types
{
    return jsonComparisonObject;
}
//---------------------------------------------------------------------------
int32_t compareJSONConstants(const Value& a, const Value& b, SqlTypeId id)
// The shorter first, then memcmp
{
    // Only b is checked; a is taken to be of type id already. The -2 lies outside the orders -1, 0
    // and 1, so callers must test for it before using the sign.
    if (!isTypeId(b.type, id)) return -2;
    // Length decides before content: "9" sorts before "10" although its first byte is larger.
    // Texts that differ only in spacing are unequal too: {"a":1} with 7 bytes comes before {"a":
    // 1} with 8.
    if (a.text.size() != b.text.size()) return a.text.size() < b.text.size() ? -1 : 1;
    // Both sizes are equal here, so the length of a also bounds the read from b.
    int order = std::memcmp(a.text.data(), b.text.data(), a.text.size());
    // memcmp promises only a sign, so the result is reduced to -1, 0 or 1: for -7 this gives 0 - 1
    // = -1. Without it, a raw -2 could pass for the type mismatch above.
    return (order > 0) - (order < 0);
}
//---------------------------------------------------------------------------
int32_t coerceJSONConstant(Value& value, TypeWord target, SqlTypeId id)
// The text stays, the rest is that of a fresh literal
{
    // On this path the value stays as it was.
    if (!isTypeId(value.type, id)) return 0;
    // The new literal is complete before the assignment replaces value, so its own text can serve
    // as the source.
    value = Value::makeText(target, value.text);
    return 1;
}
//---------------------------------------------------------------------------
IRBool isMissingJSONValue(IRValue value)
// The first word of the marker can belong to no string
{
    CodeGen& codegen = *value.codegen;
    // Comparing the first 64-bit word of the 128-bit string value is enough, and the test reads no
    // string contents. It is emitted code, so the answer is known when the query runs.
    return IRData128(&codegen, value.id).extract(0) == IRUInt64(codegen, RuntimeString::nullMarker.word0);
}
//---------------------------------------------------------------------------
const TypeLogic& jsonLogic()
// The unit's object
{
    // The object is constant-initialized, so the reference can be used even while other static
    // objects are being set up.
    return jsonLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
