#include "rts/runtime/types/Operations.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/StringComparisons.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/CharRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Text or char into char(n): trailing blanks removed, at most n characters
class CharCast final : public ValueCast {
    /// Must the cast bound the characters? Not into char without a bound,
    /// nor from a source whose own bound fits
    static bool bounds(TypeWord source, TypeWord to) {
        uint32_t limit = typeword::modifier1(to), length = typeword::isArray(source) ? 0 : typeword::modifier1(source);
        return !typeword::isArray(to) && limit && (!length || length > limit);
    }
    /// CharRuntime::trimAndBound; the value of its overflow flag in truncated
    static SQLValue bound(const SQLValue& from, TypeWord to, IRBool& truncated) {
        CodeGen& codegen = *from.codegen;
        IRVariable flag = IRVariable::temp(codegen, IRType(IRTypeKind::Bool));
        IRValue result = emitRuntimeCall(codegen, CharRuntime::Descriptors::trimAndBound, {from.value, IRUInt32(codegen, typeword::modifier1(to)).id, flag.id});
        truncated = IRBool(&codegen, flag.load());
        return SQLValue{&codegen, result.id, SQLValue::noValue, to, 0};
    }
    /// The value without trailing blanks: a char value is so already
    static SQLValue trimmed(const SQLValue& from, TypeWord to) {
        CodeGen& codegen = *from.codegen;
        uint32_t value = isTypeId(from.type, SqlTypeId::Char) ? from.value : emitRuntimeCall(codegen, CharRuntime::Descriptors::trim, {from.value}).id;
        return SQLValue{&codegen, value, SQLValue::noValue, to, 0};
    }

    public:
    SQLValue convertValue(const SQLValue& from, TypeWord to, uint32_t mode) const override {
        if (!bounds(from.type, to)) return trimmed(from, to);
        if (mode == emitmode::Strict) {
            // Text that does not fit even without its trailing blanks is refused as char(n) input refuses it
            SQLValue result = trimmed(from, to);
            result.value = emitRuntimeCall(*from.codegen, TextRuntime::Descriptors::boundTrap, {result.value, IRUInt32(*from.codegen, typeword::modifier1(to)).id}).id;
            return result;
        }
        IRBool truncated;
        SQLValue result = bound(from, to, truncated);
        if (mode == emitmode::Lenient) result.isNull = truncated.id;
        return result;
    }
    SQLValue convertValueChecked(const SQLValue& from, TypeWord to, IRBool& failure) const override {
        if (!bounds(from.type, to)) return trimmed(from, to);
        return bound(from, to, failure);
    }
};
//---------------------------------------------------------------------------
/// The collated run-time call of a comparison: the function on the payloads and the "collate" global
IRValue emitCollatedCharCall(const RuntimeFunctionDescriptor& function, uint32_t first, uint32_t second, CodeGen& codegen, const PackingInfo& collation)
// The collation resolved at compile time
{
    return emitRuntimeCall(codegen, function, {first, second, emitCollateSpec(codegen, collation).id});
}
//---------------------------------------------------------------------------
/// -1, 0 or 1 by the sign of a run-time order
IRInt32 charOrderSign(IRValue order)
// Both comparisons with 0
{
    IRInt32 value(order.codegen, order.id);
    return threeWay(value > 0, value < 0);
}
//---------------------------------------------------------------------------
/// Char with char: both trimmed, so plain byte order or the collation
class CharComparison final : public ComparisonOperation {
    /// The three-way order
    static IRInt32 order(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) {
        CodeGen& codegen = *l.codegen;
        if (isCollated(collation)) return charOrderSign(emitCollatedCharCall(TextCollation::Descriptors::compareCollate, l.value, r.value, codegen, *collation));
        return charOrderSign(emitRuntimeCall(codegen, CharRuntime::Descriptors::compare, {l.value, r.value}));
    }

    public:
    /// Constructor
    constexpr CharComparison() : ComparisonOperation(true) {}

    IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override {
        CodeGen& codegen = *l.codegen;
        if (isCollated(collation)) return IRBool(&codegen, emitCollatedCharCall(TextCollation::Descriptors::compareEqCollate, l.value, r.value, codegen, *collation).id);
        if (l.lifetime && r.lifetime) return emitInlineStringEqual(l, r);
        return IRBool(&codegen, emitRuntimeCall(codegen, TextRuntime::Descriptors::compareEq, {l.value, r.value}).id);
    }
    IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override { return order(l, r, collation) < 0; }
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override { return order(l, r, collation) <= 0; }
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override { return order(l, r, collation); }
};
//---------------------------------------------------------------------------
/// Char with text on either side: trailing blanks of the text are insignificant
class CharTextComparison final : public ComparisonOperation {
    /// Is the char the right operand?
    bool charRight;

    /// The order of the char operand against the text operand
    IRInt32 charOrder(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const {
        CodeGen& codegen = *l.codegen;
        const SQLValue &value = charRight ? r : l, &text = charRight ? l : r;
        if (isCollated(collation)) return charOrderSign(emitCollatedCharCall(CharRuntime::Descriptors::compareTextCollate, value.value, text.value, codegen, *collation));
        return charOrderSign(emitRuntimeCall(codegen, CharRuntime::Descriptors::compareText, {value.value, text.value}));
    }

    public:
    /// Constructor
    explicit constexpr CharTextComparison(bool charRight) : ComparisonOperation(true), charRight(charRight) {}

    IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override { return charOrder(l, r, collation) == 0; }
    IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override {
        IRInt32 c = charOrder(l, r, collation);
        return charRight ? c > 0 : c < 0;
    }
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override {
        IRInt32 c = charOrder(l, r, collation);
        return charRight ? c >= 0 : c <= 0;
    }
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override {
        IRInt32 c = charOrder(l, r, collation);
        return charRight ? IRInt32(*l.codegen, 0) - c : c;
    }
};
//---------------------------------------------------------------------------
/// octet_length counts the padding as printed; char_length and length
/// fall through to text's, which counts the stored characters without it
class CharOctetLength final : public ValueUnary {
    public:
    bool applies(TypeWord argument) const override { return isTypeId(argument, SqlTypeId::Char) && !typeword::isArray(argument); }
    TypeWord resultType(TypeWord argument) const override { return typeword::make(SqlTypeId::Integer, 0, 0, typeword::isNullable(argument)); }
    double distinctCount(double argumentDistinct) const override { return std::min(argumentDistinct, 100.0); }
    SQLValue emitRaw(const SQLValue& argument, TypeWord resultType, uint32_t /*mode*/) const override {
        CodeGen& codegen = *argument.codegen;
        IRValue length = emitRuntimeCall(codegen, CharRuntime::Descriptors::octetLength, {argument.value, IRUInt32(codegen, typeword::modifier1(argument.type)).id});
        return SQLValue{&codegen, length.id, SQLValue::noValue, resultType, 0};
    }
};
//---------------------------------------------------------------------------
constinit const CharCast charCast{};
constinit const CharComparison charComparison;
constinit const CharTextComparison charTextComparison(false), textCharComparison(true);
constinit const CharOctetLength charOctetLength{};
/// The casts into char
constexpr CastEntry charCasts[] = {{&charCast, tableId(SqlTypeId::Text), 0}, {&charCast, tableId(SqlTypeId::Char), 0}};
/// The comparisons with char and text
constexpr ComparisonEntry charComparisons[] = {{&charComparison, tableId(SqlTypeId::Char), 0}, {&charTextComparison, tableId(SqlTypeId::Text), 0}, {&textCharComparison, tableId(SqlTypeId::Text), 1}};
/// The functions; the others are text's through the promotion
constexpr FunctionEntry charFunctions[] = {{operation::OctetLength, &charOctetLength}};
//---------------------------------------------------------------------------
/// The logic of the blank-padded char(n), held without trailing blanks
class CharLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr CharLogic() : TypeLogic(PhysicalClass::String, SelectionTableKind::Text, {charCasts, charComparisons, charFunctions}) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &CharRuntime::Descriptors::output : &CharRuntime::Descriptors::input; }
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* collation) const override;
    int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const override;
};
//---------------------------------------------------------------------------
int32_t CharLogic::compareConstants(const Value& a, const Value& b, const PackingInfo* collation) const
// Byte order or the collation; trailing blanks of a text are insignificant;
// char(1) orders itself, never collated
{
    if (isTypeId(b.type, SqlTypeId::Char1)) return -char1Logic().compareConstants(b, a, nullptr);
    bool text = isTypeId(b.type, SqlTypeId::Text);
    if (!text && !isTypeId(b.type, SqlTypeId::Char)) return -2;
    const std::string& other = b.text;
    if (isCollated(collation)) return compareCollatedTexts(a.text, text ? withoutTrailingBlanks(other) : std::string_view(other), *collation);
    if (text) return -compareTextBytes(other, a.text, true);
    return compareTextBytes(a.text, other, false);
}
//---------------------------------------------------------------------------
int32_t CharLogic::coerceConstant(Value& value, TypeWord target, int32_t /*rounding*/) const
// Text loses its trailing blanks; the bound is not applied
{
    return coerceStringConstant(value, target, true);
}
//---------------------------------------------------------------------------
constinit const CharLogic charLogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& charLogic()
// The unit's object
{
    return charLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
