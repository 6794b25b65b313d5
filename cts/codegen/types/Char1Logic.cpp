#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/StringComparisons.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/Char1Runtime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Char or text into char(1): one character, trailing blanks allowed
class StringToChar1Cast final : public ValueCast {
    /// Char1Runtime::convertCharToChar1Check; its flag of more characters in failure
    static SQLValue checked(const SQLValue& from, TypeWord to, IRBool& failure) {
        CodeGen& codegen = *from.codegen;
        IRVariable flag = IRVariable::temp(codegen, IRType(IRTypeKind::Bool));
        IRValue result = emitRuntimeCall(codegen, Char1Runtime::Descriptors::convertCharToChar1Check, {from.value, flag.id});
        failure = IRBool(&codegen, flag.load());
        return SQLValue{&codegen, result.id, SQLValue::noValue, to, 0};
    }

    public:
    SQLValue convertValue(const SQLValue& from, TypeWord to, uint32_t mode) const override {
        if (mode == emitmode::Lenient) {
            // More than one character becomes NULL
            IRBool failure;
            SQLValue result = checked(from, to, failure);
            result.isNull = failure.id;
            return result;
        }
        return SQLValue{from.codegen, emitRuntimeCall(*from.codegen, Char1Runtime::Descriptors::convertCharToChar1, {from.value}).id, SQLValue::noValue, to, 0};
    }
    SQLValue convertValueChecked(const SQLValue& from, TypeWord to, IRBool& failure) const override { return checked(from, to, failure); }
};
//---------------------------------------------------------------------------
/// Char(1) into char or text through a run-time function that cannot fail
class Char1ToStringCast final : public ValueCast {
    /// The conversion
    const RuntimeFunctionDescriptor& function;

    public:
    /// Constructor
    explicit constexpr Char1ToStringCast(const RuntimeFunctionDescriptor& function) : function(function) {}

    SQLValue convertValue(const SQLValue& from, TypeWord to, uint32_t /*mode*/) const override { return SQLValue{from.codegen, emitRuntimeCall(*from.codegen, function, {from.value}).id, SQLValue::noValue, to, 0}; }
    SQLValue convertValueChecked(const SQLValue& from, TypeWord to, IRBool& /*failure*/) const override { return convertValue(from, to, emitmode::Strict); }
};
//---------------------------------------------------------------------------
/// Char(1) with char(1): the unsigned order of the code points
class Char1Comparison final : public ComparisonOperation {
    public:
    /// Constructor
    constexpr Char1Comparison() : ComparisonOperation(false) {}

    IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return IRUInt32(l.codegen, l.value) == IRUInt32(r.codegen, r.value); }
    IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return IRUInt32(l.codegen, l.value) < IRUInt32(r.codegen, r.value); }
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return IRUInt32(l.codegen, l.value) <= IRUInt32(r.codegen, r.value); }
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override {
        IRUInt32 a(l.codegen, l.value), b(r.codegen, r.value);
        return threeWay(b < a, a < b);
    }
};
//---------------------------------------------------------------------------
/// Char(1) with char or text on either side; never collated
class Char1StringComparison final : public ComparisonOperation {
    /// Is the char(1) the right operand?
    bool char1Right;

    /// The order of the char(1) operand against the string operand
    IRInt32 char1Order(const SQLValue& l, const SQLValue& r) const {
        const SQLValue &value = char1Right ? r : l, &text = char1Right ? l : r;
        IRInt32 order(l.codegen, emitRuntimeCall(*l.codegen, Char1Runtime::Descriptors::compareChar, {value.value, text.value}).id);
        return threeWay(order > 0, order < 0);
    }

    public:
    /// Constructor
    explicit constexpr Char1StringComparison(bool char1Right) : ComparisonOperation(true), char1Right(char1Right) {}

    IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return char1Order(l, r) == 0; }
    IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override {
        IRInt32 c = char1Order(l, r);
        return char1Right ? c > 0 : c < 0;
    }
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override {
        IRInt32 c = char1Order(l, r);
        return char1Right ? c >= 0 : c <= 0;
    }
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override {
        IRInt32 c = char1Order(l, r);
        return char1Right ? IRInt32(*l.codegen, 0) - c : c;
    }
};
//---------------------------------------------------------------------------
/// lower and upper of a code point
class Char1CaseFunction final : public ValueUnary {
    /// The run-time mapping
    const RuntimeFunctionDescriptor& function;

    public:
    /// Constructor
    explicit constexpr Char1CaseFunction(const RuntimeFunctionDescriptor& function) : function(function) {}

    SQLValue emitRaw(const SQLValue& argument, TypeWord resultType, uint32_t /*mode*/) const override { return SQLValue{argument.codegen, emitRuntimeCall(*argument.codegen, function, {argument.value}).id, SQLValue::noValue, resultType, 0}; }
};
//---------------------------------------------------------------------------
constinit const StringToChar1Cast stringToChar1Cast{};
constinit const Char1ToStringCast char1ToCharCast(Char1Runtime::Descriptors::convertChar1ToChar), char1ToTextCast(Char1Runtime::Descriptors::convertChar1ToText);
constinit const Char1Comparison char1Comparison;
constinit const Char1StringComparison char1StringComparison(false), stringChar1Comparison(true);
constinit const Char1CaseFunction char1Lower(Char1Runtime::Descriptors::lower), char1Upper(Char1Runtime::Descriptors::upper);
/// The casts between char(1) and the string types
constexpr CastEntry char1Casts[] = {{&stringToChar1Cast, tableId(SqlTypeId::Char), 0}, {&char1ToCharCast, tableId(SqlTypeId::Char), 1}, {&stringToChar1Cast, tableId(SqlTypeId::Text), 0}, {&char1ToTextCast, tableId(SqlTypeId::Text), 1}};
/// The comparisons with char(1), char and text
constexpr ComparisonEntry char1Comparisons[] = {{&char1Comparison, tableId(SqlTypeId::Char1), 0}, {&char1StringComparison, tableId(SqlTypeId::Char), 0}, {&stringChar1Comparison, tableId(SqlTypeId::Char), 1}, {&char1StringComparison, tableId(SqlTypeId::Text), 0}, {&stringChar1Comparison, tableId(SqlTypeId::Text), 1}};
/// The functions
constexpr FunctionEntry char1Functions[] = {{operation::Lower, &char1Lower}, {operation::Upper, &char1Upper}};
//---------------------------------------------------------------------------
/// The logic of char(1): one code point, 0 standing for the blank
class Char1Logic final : public TypeLogic {
    public:
    /// Constructor
    constexpr Char1Logic() : TypeLogic(PhysicalClass::UInt32, SelectionTableKind::Unsigned32, {char1Casts, char1Comparisons, char1Functions}) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &Char1Runtime::Descriptors::output : &Char1Runtime::Descriptors::input; }
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* collation) const override;
    int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const override;
};
//---------------------------------------------------------------------------
int32_t Char1Logic::compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const
// Code points unsigned; against char and text the run-time order itself
{
    if (isTypeId(b.type, SqlTypeId::Char1)) {
        auto x = static_cast<uint32_t>(a.getInt32()), y = static_cast<uint32_t>(b.getInt32());
        return (x > y) - (x < y);
    }
    // Never collated, as the generated comparisons are not. The string's
    // trailing blanks go before its first character is compared, so a
    // control character lies above a text of blanks
    if (isTypeId(b.type, SqlTypeId::Char) || isTypeId(b.type, SqlTypeId::Text))
        return Char1Runtime::compareChar(static_cast<uint32_t>(a.getInt32()), RuntimeString::create(b.text.data(), static_cast<uint32_t>(b.text.size()), RuntimeString::Persistent));
    return -2;
}
//---------------------------------------------------------------------------
int32_t Char1Logic::coerceConstant(Value& value, TypeWord target, int32_t rounding) const
// The first character; a longer text is rounded by the direction
{
    if (isTypeId(value.type, SqlTypeId::Char1)) {
        value.type = target;
        return 1;
    }
    if (!isTypeId(value.type, SqlTypeId::Char) && !isTypeId(value.type, SqlTypeId::Text)) return 0;
    std::string_view text = value.text;
    text = withoutTrailingBlanks(text);
    uint32_t codePoint = 0;
    const char* next = text.data() + text.size();
    // A leading blank stays 32, as the run-time comparison decodes it: only
    // a text of blanks, empty once trimmed, is the blank code point 0
    if (!text.empty()) next = TextRuntime::utf8Decode(text.data(), text.data() + text.size(), codePoint);
    int32_t result = 1;
    if (next != text.data() + text.size()) {
        // More than one character: rounded down, up, or not representable
        if (rounding == 2) ++codePoint;
        result = rounding == 1 ? 3 : rounding == 2 ? 2 : rounding == 0 ? 5 : 1;
    }
    value = Value::makeInt32(target, static_cast<int32_t>(codePoint));
    return result;
}
//---------------------------------------------------------------------------
constinit const Char1Logic char1LogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& char1Logic()
// The unit's object
{
    return char1LogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
