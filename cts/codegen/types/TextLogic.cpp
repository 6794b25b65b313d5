#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/StringComparisons.hpp"
#include "cts/codegen/types/TextFunctions.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char textLogicSource[] = "cts/codegen/types/TextLogic";
//---------------------------------------------------------------------------
/// Text or char into text or varchar(n): a declared length bounds the characters
class TextCast final : public ValueCast {
    /// Does the value need no length check? True for text targets and
    /// sources whose own declared length fits
    static bool fits(TypeWord source, TypeWord to) {
        uint32_t limit = typeword::modifier1(to), length = typeword::modifier1(source);
        return typeword::isArray(to) || !limit || (length >= 1 && length <= limit);
    }
    /// The value relabelled with the target type
    static SQLValue relabelled(const SQLValue& from, TypeWord to) {
        SQLValue result = from;
        result.isNull = SQLValue::noValue;
        result.type = to;
        return result;
    }
    /// TextRuntime::boundCheck with a flag; the flag's value in truncated
    static SQLValue cut(const SQLValue& from, TypeWord to, IRBool& truncated) {
        CodeGen& codegen = *from.codegen;
        IRVariable flag = IRVariable::temp(codegen, IRType(IRTypeKind::Int8));
        IRValue result = emitRuntimeCall(codegen, TextRuntime::Descriptors::boundCheck, {from.value, IRUInt32(codegen, typeword::modifier1(to)).id, flag.id});
        truncated = IRUInt8(&codegen, flag.load()) != 0;
        return SQLValue{&codegen, result.id, SQLValue::noValue, to, 0};
    }

    public:
    SQLValue convertValue(const SQLValue& from, TypeWord to, uint32_t mode) const override {
        if (fits(from.type, to)) return relabelled(from, to);
        CodeGen& codegen = *from.codegen;
        IRUInt32 limit(codegen, typeword::modifier1(to));
        if (mode == emitmode::Strict) return SQLValue{&codegen, emitRuntimeCall(codegen, TextRuntime::Descriptors::boundTrap, {from.value, limit.id}).id, SQLValue::noValue, to, 0};
        if (mode == emitmode::Lenient) {
            // An overlong string becomes NULL
            IRBool truncated;
            SQLValue result = cut(from, to, truncated);
            result.isNull = truncated.id;
            return result;
        }
        return SQLValue{&codegen, emitRuntimeCall(codegen, TextRuntime::Descriptors::boundCheck, {from.value, limit.id, IRPtr(codegen).id}).id, SQLValue::noValue, to, 0};
    }
    SQLValue convertValueChecked(const SQLValue& from, TypeWord to, IRBool& failure) const override {
        if (fits(from.type, to)) return relabelled(from, to);
        return cut(from, to, failure);
    }
};
//---------------------------------------------------------------------------
/// Text with text: collated through the run-time functions, byte-wise
/// inline where both operands are bound or constant; the run-time functions
/// never see a NULL
class TextComparison final : public ComparisonOperation {
    /// May the halves of both payloads be read without a call? Not for
    /// computed strings, which the run-time functions release
    static bool inlinable(const SQLValue& l, const SQLValue& r) { return l.lifetime && r.lifetime; }
    /// The three-way order of the payloads
    static IRInt32 order(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) {
        CodeGen& codegen = *l.codegen;
        if (isCollated(collation)) return IRInt32(&codegen, emitRuntimeCall(codegen, TextCollation::Descriptors::compareCollate, {l.value, r.value, emitCollateSpec(codegen, *collation).id}).id);
        if (inlinable(l, r)) return emitInlineStringCompare(l, r);
        return IRInt32(&codegen, emitRuntimeCall(codegen, TextRuntime::Descriptors::compare, {l.value, r.value}).id);
    }

    public:
    /// Constructor
    constexpr TextComparison() : ComparisonOperation(true) {}

    IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override {
        CodeGen& codegen = *l.codegen;
        if (isCollated(collation)) return IRBool(&codegen, emitRuntimeCall(codegen, TextCollation::Descriptors::compareEqCollate, {l.value, r.value, emitCollateSpec(codegen, *collation).id}).id);
        if (inlinable(l, r)) return emitInlineStringEqual(l, r);
        return IRBool(&codegen, emitRuntimeCall(codegen, TextRuntime::Descriptors::compareEq, {l.value, r.value}).id);
    }
    IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override { return order(l, r, collation) < 0; }
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override { return order(l, r, collation) <= 0; }
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override { return order(l, r, collation); }
};
//---------------------------------------------------------------------------
constinit const TextCast textCast{};
constinit const TextComparison textComparison;
/// The casts into text
constexpr CastEntry textCasts[] = {{&textCast, tableId(SqlTypeId::Text), 0}, {&textCast, tableId(SqlTypeId::Char), 0}};
/// The comparison with text on the left
constexpr ComparisonEntry textComparisons[] = {{&textComparison, tableId(SqlTypeId::Text), 0}};
//---------------------------------------------------------------------------
/// The logic of text and varchar(n)
class TextLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr TextLogic() : TypeLogic(PhysicalClass::String, SelectionTableKind::Text, {textCasts, textComparisons, textFunctions, {}, textNaryFunctions}) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &TextRuntime::Descriptors::output : &TextRuntime::Descriptors::input; }
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* collation) const override;
    int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const override;
};
//---------------------------------------------------------------------------
int32_t TextLogic::compareConstants(const Value& a, const Value& b, const PackingInfo* collation) const
// Text and char in byte order; char semantics against char; char(1) orders itself
{
    bool charSemantics;
    const std::string* other = &b.text;
    if (isTypeId(b.type, SqlTypeId::Text)) {
        charSemantics = false;
    } else if (isTypeId(b.type, SqlTypeId::Char)) {
        charSemantics = true;
    } else if (isTypeId(b.type, SqlTypeId::Char1)) {
        return -char1Logic().compareConstants(b, a, nullptr);
    } else {
        return -2;
    }
    if (!isCollated(collation)) return compareTextBytes(a.text, *other, charSemantics);
    // Under char semantics trailing blanks of a are insignificant
    std::string_view left = a.text;
    if (charSemantics) left = withoutTrailingBlanks(left);
    return compareCollatedTexts(left, *other, *collation);
}
//---------------------------------------------------------------------------
int32_t TextLogic::coerceConstant(Value& value, TypeWord target, int32_t /*rounding*/) const
// Text keeps its text. A char or char(1) literal stays what it is: it compares
// with a text ignoring the text's trailing blanks, which a text literal would not
{
    if (isTypeId(value.type, SqlTypeId::Char) || isTypeId(value.type, SqlTypeId::Char1)) return 0;
    return coerceStringConstant(value, target, false);
}
//---------------------------------------------------------------------------
constinit const TextLogic textLogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& textLogic()
// The unit's object
{
    return textLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
