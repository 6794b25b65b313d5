#include "cts/codegen/types/TextFunctions.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TextPatterns.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRType.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/CharRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/runtime/types/TypeOperations.hpp"
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The first word of the NULL marker a run-time string function may return
constexpr uint64_t stringNullMarkerWord = 0x0100000000000000ull;
/// The longest result that repeat, lpad and rpad fold at compile time
constexpr uint64_t foldedTextLimit = 65536;
/// Text, nullable or not
constexpr TypeWord textTypeOf(bool nullable) { return typeword::make(SqlTypeId::Text, 0, 0, nullable); }
//---------------------------------------------------------------------------
/// A unary string function around one run-time call; NULL gives NULL
class TextUnaryFunction final : public ValueUnary {
    public:
    /// What the result is
    enum class Result : uint8_t {
        /// A measure of the text: an integer
        Measure,
        /// A text of as many characters, of the argument's type
        SameLength,
        /// A text of another length: the argument's length bound does not hold
        OtherLength
    };

    private:
    /// The call
    const RuntimeFunctionDescriptor& function;
    /// The result
    Result result;

    public:
    /// Constructor
    constexpr TextUnaryFunction(const RuntimeFunctionDescriptor& function, Result result) : function(function), result(result) {}

    TypeWord resultType(TypeWord argument) const override {
        switch (result) {
            case Result::Measure: return typeword::make(SqlTypeId::Integer, 0, 0, typeword::isNullable(argument));
            case Result::SameLength: return argument;
            case Result::OtherLength: return textTypeOf(typeword::isNullable(argument));
        }
        return argument;
    }
    double distinctCount(double argumentDistinct) const override { return result == Result::Measure ? std::min(argumentDistinct, 100.0) : argumentDistinct; }
    SQLValue emitRaw(const SQLValue& argument, TypeWord resultType, uint32_t /*mode*/) const override { return SQLValue{argument.codegen, emitRuntimeCall(*argument.codegen, function, {argument.value}).id, SQLValue::noValue, resultType, 0}; }
};
//---------------------------------------------------------------------------
/// What a parameter of a string function takes
enum class StringParameter : uint8_t {
    /// Text, promoted
    Text,
    /// Integer, promoted
    Integer,
    /// Bool
    Bool,
    /// Any type as it is
    Any,
    /// BigInt when the argument is a scalar BigInt, else Integer
    IntegerOrBigInt
};
//---------------------------------------------------------------------------
/// Takes the argument for a parameter kind; cost grows with the promotion
bool matchParameter(TypeWord argument, StringParameter kind, TypeWord& parameter, int32_t& cost)
// Untyped NULLs become nullable values of the parameter's type
{
    if (kind == StringParameter::Any) {
        parameter = argument;
        return true;
    }
    SqlTypeId id = kind == StringParameter::Text ? SqlTypeId::Text : kind == StringParameter::Bool ? SqlTypeId::Bool : (kind == StringParameter::IntegerOrBigInt && isTypeId(argument, SqlTypeId::BigInt)) ? SqlTypeId::BigInt : SqlTypeId::Integer;
    if (promotionRank(argument, parameter, tableId(id), cost)) return true;
    if (!isTypeId(argument, SqlTypeId::Unknown)) return false;
    parameter = typeword::make(id, 0, 0, true);
    ++cost;
    return true;
}
//---------------------------------------------------------------------------
/// The result type of a string function
enum class StringResult : uint8_t {
    /// Integer, nullable when an argument is
    Integer,
    /// Text, nullable when an argument is
    Text,
    /// Nullable text
    NullableText,
    /// The first argument's type, nullable when an argument is
    First,
    /// A text array, nullable when an argument is
    TextArray
};
//---------------------------------------------------------------------------
/// A string function of fixed arity: one run-time call on the argument
/// payloads behind the n-ary null guard
class SimpleStringFunction : public NaryFunction {
    /// The call
    const RuntimeFunctionDescriptor& function;
    /// The parameters
    StringParameter parameters[4];
    /// Their number
    uint32_t arity;
    /// The result type
    StringResult result;
    /// Can a result for arguments that are not NULL be NULL (the NULL marker)?
    bool nullMarker;

    protected:
    /// Matches count arguments against the first count parameters
    bool matchLeading(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& out, uint32_t& cost) const {
        out.assign(count, 0);
        int32_t rank = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (!matchParameter(arguments[i], parameters[i], out[i], rank)) return false;
        cost = static_cast<uint32_t>(rank);
        return true;
    }
    /// The payloads passed to the call, after the arguments' own
    virtual void appendExtra(CodeGen& /*codegen*/, std::vector<uint32_t>& /*payloads*/) const {}
    /// The payload of an argument; texts of other types are rendered by their output
    virtual uint32_t payloadOf(const SQLValue& argument) const { return argument.value; }

    public:
    /// Constructor
    constexpr SimpleStringFunction(const RuntimeFunctionDescriptor& function, StringResult result, std::initializer_list<StringParameter> kinds, bool nullMarker = false) : function(function), parameters{}, arity(static_cast<uint32_t>(kinds.size())), result(result), nullMarker(nullMarker) {
        uint32_t i = 0;
        for (StringParameter kind : kinds) parameters[i++] = kind;
    }

    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& out, uint32_t& cost) const override {
        return count == arity && matchLeading(arguments, count, out, cost);
    }
    TypeWord resultType(const TypeWord* types, uint32_t count) const override {
        bool nullable = anyNullable(types, count);
        switch (result) {
            case StringResult::Integer: return typeword::make(SqlTypeId::Integer, 0, 0, nullable);
            case StringResult::Text: return textTypeOf(nullable);
            case StringResult::NullableText: return textTypeOf(true);
            case StringResult::First: return typeword::withNullable(types[0], nullable);
            case StringResult::TextArray: return typeword::arrayOf(textTypeOf(nullable));
        }
        return textTypeOf(nullable);
    }
    void generate(SQLValue& out, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord type, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override
    // Arguments in order, then the extra payloads
    {
        std::vector<uint32_t> payloads;
        for (uint32_t i = 0; i < count; ++i) payloads.push_back(payloadOf(arguments[i]));
        appendExtra(codegen, payloads);
        struct Call {
            const SimpleStringFunction* self;
            std::vector<uint32_t>* payloads;
        } call{this, &payloads};
        // The payloads are computed before the guard; the call runs only where no argument is NULL
        out = emitStrictNary(arguments, count, type, [&call, type](const SQLValue* values, uint32_t /*n*/) {
            CodeGen& cg = *values[0].codegen;
            uint32_t value = cg.callRuntime(call.self->function, call.payloads->data(), static_cast<uint32_t>(call.payloads->size()));
            uint32_t isNull = call.self->nullMarker ? (IRData128(&cg, value).extract(0) == stringNullMarkerWord).id : SQLValue::noValue;
            return SQLValue{&cg, value, isNull, type, 0};
        });
    }
};
//---------------------------------------------------------------------------
/// "trimboth", "trimleading", "trimtrailing" (string, characters)
class TrimFunction final : public SimpleStringFunction {
    /// 3 both, 1 leading, 2 trailing
    uint32_t mode;

    protected:
    void appendExtra(CodeGen& codegen, std::vector<uint32_t>& payloads) const override { payloads.push_back(IRInt32(codegen, static_cast<int32_t>(mode)).id); }

    public:
    /// Constructor
    explicit constexpr TrimFunction(uint32_t mode) : SimpleStringFunction(TextRuntime::Descriptors::trim, StringResult::First, {StringParameter::Text, StringParameter::Text}), mode(mode) {}
};
//---------------------------------------------------------------------------
/// "quote_literal": the argument rendered as text first
class RenderingFunction final : public SimpleStringFunction {
    protected:
    uint32_t payloadOf(const SQLValue& argument) const override { return castValue(argument, textTypeOf(true), 0).value; }

    public:
    using SimpleStringFunction::SimpleStringFunction;
};
//---------------------------------------------------------------------------
/// "to_hex": the decimal text of a 64-bit value, an integer zero-extended so
/// that its two's complement keeps 32 bits
class HexFunction final : public SimpleStringFunction {
    protected:
    uint32_t payloadOf(const SQLValue& argument) const override {
        SQLValue wide = argument;
        if (isTypeId(argument.type, SqlTypeId::Integer)) {
            wide.value = IRInt64(IRUInt32(argument.codegen, argument.value)).id;
            wide.type = typeword::make(SqlTypeId::BigInt, 0, 0, typeword::isNullable(argument.type));
        }
        return castValue(wide, textTypeOf(true), 0).value;
    }

    public:
    using SimpleStringFunction::SimpleStringFunction;
};
//---------------------------------------------------------------------------
/// "repeat", "lpad" and "rpad", folded at compile time up to a result size
class PaddingFunction final : public SimpleStringFunction {
    /// The run-time implementation
    RuntimeString (*implementation)(RuntimeString, int32_t, RuntimeString);
    /// Is it "repeat" (string, count)?
    bool repeats;

    public:
    /// Constructor
    constexpr PaddingFunction(const RuntimeFunctionDescriptor& function, RuntimeString (*implementation)(RuntimeString, int32_t, RuntimeString), bool repeats)
        : SimpleStringFunction(function, repeats ? StringResult::NullableText : StringResult::Text, repeats ? std::initializer_list<StringParameter>{StringParameter::Text, StringParameter::Integer} : std::initializer_list<StringParameter>{StringParameter::Text, StringParameter::Integer, StringParameter::Text}, repeats), implementation(implementation), repeats(repeats) {}

    std::optional<Value> foldConstants(const Value* values, uint32_t count, TypeWord resultType, const Collation* /*collation*/, bool& refuse) const override
    // Refused when the result could exceed the limit
    {
        refuse = false;
        if (std::any_of(values, values + count, [](const Value& v) { return v.isNull; })) return Value::makeNull(typeword::withNullable(resultType, true));
        int32_t n = values[1].getInt32();
        // A negative count sign-extends into a huge unsigned product
        bool limited = !UnlimitedFoldingScope::active();
        if (limited && (repeats ? static_cast<uint64_t>(static_cast<int64_t>(n)) * values[0].text.size() > foldedTextLimit : n > static_cast<int32_t>(foldedTextLimit))) {
            refuse = true;
            return {};
        }
        auto string = [](const Value& v) { return RuntimeString::create(v.text.data(), static_cast<uint32_t>(v.text.size()), RuntimeString::Borrowed); };
        RuntimeString folded = implementation(string(values[0]), n, count > 2 ? string(values[2]) : RuntimeString{});
        if (folded.isNullMarker()) return Value::makeNull(typeword::withNullable(resultType, true));
        Value result = Value::makeText(resultType, std::string_view(folded.data(), folded.length()));
        RuntimeString::releaseTemporary(folded);
        return result;
    }
};
//---------------------------------------------------------------------------
/// repeat without a fill argument, for PaddingFunction
RuntimeString repeatText(RuntimeString text, int32_t count, RuntimeString /*fill*/)
// TextRuntime::repeat
{
    return TextRuntime::repeat(text, count);
}
//---------------------------------------------------------------------------
/// A char(n) value as printed, as nullable text
SQLValue paddedChar(const SQLValue& value)
// Padded only where the value is not NULL
{
    uint32_t bound = typeword::isArray(value.type) ? 0 : typeword::modifier1(value.type);
    return emitStrictUnary(value, textTypeOf(true), [bound](const SQLValue& present) {
        CodeGen& codegen = *present.codegen;
        IRValue text = emitRuntimeCall(codegen, CharRuntime::Descriptors::padded, {present.value, IRUInt32(codegen, bound).id});
        return SQLValue{&codegen, text.id, SQLValue::noValue, textTypeOf(true), 0};
    });
}
//---------------------------------------------------------------------------
/// The payloads of strings stored into a fresh array variable; its address
uint32_t storeStrings(CodeGen& codegen, const std::vector<uint32_t>& strings)
// One data128 element each
{
    IRType element(IRTypeKind::Data128);
    IRVariable array = IRVariable::temp(codegen, IRType::makeArray(element, static_cast<uint32_t>(std::max<size_t>(strings.size(), 1))));
    IRPtr address(&codegen, array.id);
    for (size_t i = 0; i < strings.size(); ++i) address.storeAt(static_cast<int32_t>(i), element, IRValue(&codegen, strings[i]));
    return array.id;
}
//---------------------------------------------------------------------------
/// The null flags of values stored into a fresh bool array variable; its address
uint32_t storeFlags(CodeGen& codegen, const std::vector<uint32_t>& flags)
// One bool each
{
    IRType element(IRTypeKind::Bool);
    IRVariable array = IRVariable::temp(codegen, IRType::makeArray(element, static_cast<uint32_t>(std::max<size_t>(flags.size(), 1))));
    IRPtr address(&codegen, array.id);
    for (size_t i = 0; i < flags.size(); ++i) address.storeAt(static_cast<int32_t>(i), element, IRValue(&codegen, flags[i]));
    return array.id;
}
//---------------------------------------------------------------------------
/// The null indicator of a value as a bool; constant false without one
uint32_t nullFlagOf(CodeGen& codegen, const SQLValue& value)
// The indicator itself when present
{
    return value.isNull != SQLValue::noValue ? value.isNull : IRBool(codegen, false).id;
}
//---------------------------------------------------------------------------
/// The variadic string functions
enum class VariadicString : uint8_t {
    /// "concat" of texts (110): NULL when any is
    Concat,
    /// "plotdataset" of texts: NULL when any is
    PlotDataset,
    /// "concat" of any values (159): NULL contributes the empty string
    ConcatValues,
    /// "concat_ws" (separator, values...): NULL values passed as flags
    ConcatWithSeparator,
    /// "format" (format, values...): texts, flags and type ids
    Format,
    /// "plottuple" (label, value, ...): the values' flags and type ids
    PlotTuple
};
//---------------------------------------------------------------------------
/// A string function of a variable number of arguments passed as an array
class VariadicStringFunction final : public NaryFunction {
    /// Which one
    VariadicString kind;

    /// Are the arguments texts (else any type)?
    bool takesTexts() const { return kind == VariadicString::Concat || kind == VariadicString::PlotDataset; }
    /// Does the first argument alone make the result NULL?
    bool firstDecides() const { return kind == VariadicString::ConcatWithSeparator || kind == VariadicString::Format; }

    public:
    /// Constructor
    explicit constexpr VariadicStringFunction(VariadicString kind) : kind(kind) {}

    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override {
        if (kind == VariadicString::PlotTuple ? count % 2 != 0 : count < ((kind == VariadicString::ConcatValues || kind == VariadicString::Format) ? 1u : 2u)) return false;
        parameters.assign(count, 0);
        int32_t rank = 0;
        for (uint32_t i = 0; i < count; ++i) {
            // The labels of plottuple are texts
            bool text = takesTexts() || (kind == VariadicString::PlotTuple && i % 2 == 0);
            if (!matchParameter(arguments[i], text ? StringParameter::Text : StringParameter::Any, parameters[i], rank)) return false;
        }
        cost = static_cast<uint32_t>(rank);
        return true;
    }
    TypeWord resultType(const TypeWord* parameters, uint32_t count) const override {
        if (kind == VariadicString::ConcatValues) return textTypeOf(true);
        if (kind == VariadicString::PlotTuple) return textTypeOf(anyNullable(parameters, count));
        if (firstDecides()) return textTypeOf(count && typeword::isNullable(parameters[0]));
        return textTypeOf(anyNullable(parameters, count));
    }
    void generate(SQLValue& out, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord type, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override
    // Texts into an array; the others rendered as nullable text first
    {
        if (takesTexts()) {
            struct Call {
                const RuntimeFunctionDescriptor* function;
                TypeWord type;
            } call{kind == VariadicString::Concat ? &TextRuntime::Descriptors::concat : &TextRuntime::Descriptors::generatePlotDescriptor, type};
            out = emitStrictNary(arguments, count, type, [&call](const SQLValue* values, uint32_t n) {
                CodeGen& cg = *values[0].codegen;
                std::vector<uint32_t> strings;
                for (uint32_t i = 0; i < n; ++i) strings.push_back(values[i].value);
                uint32_t array = storeStrings(cg, strings);
                return SQLValue{&cg, emitRuntimeCall(cg, *call.function, {array, (call.function == &TextRuntime::Descriptors::concat ? IRValue(IRUInt32(cg, n)) : IRValue(IRInt32(cg, static_cast<int32_t>(n)))).id}).id, SQLValue::noValue, call.type, 0};
            });
            return;
        }
        std::vector<uint32_t> strings, flags;
        std::vector<uint8_t> typeIds;
        // concat of values is concat_ws with an empty separator: a NULL's
        // payload is skipped by its flag, whatever it holds (an outer join's
        // padding keeps the last payload)
        bool concatValues = kind == VariadicString::ConcatValues;
        if (concatValues) {
            strings.push_back(IRData128(codegen, 0, 0).id);
            flags.push_back(IRBool(codegen, false).id);
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (kind == VariadicString::PlotTuple && i % 2 == 0) {
                strings.push_back(arguments[i].value);
                continue;
            }
            // Values enter as printed: char(n) with its padding, a bool as its letter
            SQLValue text = isTypeId(arguments[i].type, SqlTypeId::Char) ? paddedChar(arguments[i]) : printedText(arguments[i], textTypeOf(true));
            strings.push_back(text.value);
            flags.push_back(nullFlagOf(codegen, text));
            typeIds.push_back(tableIndex(arguments[i].type));
        }
        uint32_t array = storeStrings(codegen, strings);
        IRUInt32 n(codegen, count + concatValues);
        uint32_t value;
        if (concatValues || kind == VariadicString::ConcatWithSeparator) {
            value = emitRuntimeCall(codegen, TextRuntime::Descriptors::concatWithSeparator, {array, storeFlags(codegen, flags), n.id}).id;
        } else {
            // The type ids of the rendered values, one byte each
            bool plot = kind == VariadicString::PlotTuple;
            static constexpr char typesName[] = "types", plotTypesName[] = "plotTypes";
            IRPtr types = codegen.globalData(typeIds.data(), typeIds.size(), plot ? sizeof(plotTypesName) - 1 : sizeof(typesName) - 1, plot ? plotTypesName : typesName);
            value = emitRuntimeCall(codegen, plot ? TextRuntime::Descriptors::generatePlotTuple : TextRuntime::Descriptors::format, {array, types.id, storeFlags(codegen, flags), n.id}).id;
        }
        uint32_t isNull = SQLValue::noValue;
        if (firstDecides() && arguments[0].isNull != SQLValue::noValue) isNull = arguments[0].isNull;
        out = SQLValue{&codegen, value, isNull, type, 0};
    }
};
//---------------------------------------------------------------------------
/// "quote_nullable" (any): the text form, or NULL unquoted
class QuoteNullableFunction final : public NaryFunction {
    public:
    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override {
        if (count != 1) return false;
        parameters.assign(arguments, arguments + 1);
        cost = 0;
        return true;
    }
    TypeWord resultType(const TypeWord* /*parameters*/, uint32_t /*count*/) const override { return textTypeOf(true); }
    void generate(SQLValue& out, CodeGen& codegen, const SQLValue* arguments, uint32_t /*count*/, TypeWord type, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override
    // Never NULL itself
    {
        SQLValue text = castValue(arguments[0], textTypeOf(true), 0);
        out = SQLValue{&codegen, emitRuntimeCall(codegen, TextRuntime::Descriptors::quoteNullable, {text.value, nullFlagOf(codegen, arguments[0])}).id, IRBool(codegen, false).id, type, 0};
    }
};
//---------------------------------------------------------------------------
/// "pg_client_encoding" ()
class ClientEncodingFunction final : public NaryFunction {
    public:
    TypeWord resultType(const TypeWord* /*parameters*/, uint32_t /*count*/) const override { return textTypeOf(true); }
    void generate(SQLValue& out, CodeGen& codegen, const SQLValue* /*arguments*/, uint32_t /*count*/, TypeWord type, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override
    // The run-time function without arguments
    {
        out = SQLValue{&codegen, codegen.callRuntime(TextRuntime::Descriptors::pgClientEncoding, nullptr, 0), SQLValue::noValue, type, 0};
    }
};
//---------------------------------------------------------------------------
/// A string function whose last argument may be left out: the call without
/// it is completed from the evaluated arguments, each evaluated once
class TrailingOptionalFunction : public SimpleStringFunction {
    /// The number of arguments without the last
    uint32_t leading;

    protected:
    /// The run-time call on the values of the leading arguments, none NULL
    virtual SQLValue completeCall(CodeGen& codegen, const SQLValue* values, TypeWord type) const = 0;

    public:
    /// Constructor
    constexpr TrailingOptionalFunction(const RuntimeFunctionDescriptor& function, std::initializer_list<StringParameter> kinds) : SimpleStringFunction(function, StringResult::Text, kinds), leading(static_cast<uint32_t>(kinds.size()) - 1) {}

    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& out, uint32_t& cost) const override
    // The leading arguments alone match like the first of all
    {
        return count == leading ? matchLeading(arguments, count, out, cost) : SimpleStringFunction::matches(arguments, count, out, cost);
    }
    void generate(SQLValue& out, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord type, const Value* constants, uint32_t constantCount, const IRPtr* state, uint32_t stateSlot, int32_t mode, const Collation* collation) const override
    // The completed call when the last is left out
    {
        if (count != leading) return SimpleStringFunction::generate(out, codegen, arguments, count, type, constants, constantCount, state, stateSlot, mode, collation);
        out = emitStrictNary(arguments, count, type, [this, type](const SQLValue* values, uint32_t /*n*/) { return completeCall(*values[0].codegen, values, type); });
    }
};
//---------------------------------------------------------------------------
/// "substring" (string, start[, count]): fewer distinct values for short
/// counts. Without a count the rest from start on: a start before the first
/// character counts from the first, so that no count can end it early
class SubstringFunction final : public TrailingOptionalFunction {
    protected:
    SQLValue completeCall(CodeGen& cg, const SQLValue* values, TypeWord type) const override
    // The start raised to 1, and the longest count
    {
        IRInt32 start(&cg, values[1].value);
        uint32_t payloads[3] = {values[0].value, (start < 1).select(IRInt32(cg, 1).id, start.id), IRInt32(cg, std::numeric_limits<int32_t>::max()).id};
        return SQLValue{&cg, cg.callRuntime(TextRuntime::Descriptors::substring, payloads, 3), SQLValue::noValue, type, 0};
    }

    public:
    /// Constructor
    constexpr SubstringFunction() : TrailingOptionalFunction(TextRuntime::Descriptors::substring, {StringParameter::Text, StringParameter::Integer, StringParameter::Integer}) {}

    std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, const Value* values, uint32_t valueCount) const override
    // At most 10^count values; the string's distinct count damped above 10
    {
        if (!count || !estimates[0]) return makeUnknownEstimate();
        double d = estimates[0]->distinctCount(), limit = HUGE_VAL;
        if (valueCount > 2 && !values[2].isNull && isTypeId(values[2].type, SqlTypeId::Integer)) {
            int32_t x = values[2].getInt32();
            limit = x < 1 ? 1.0 : x > 100 ? HUGE_VAL : std::pow(10.0, x);
        }
        double damped = d <= 10 ? d : 10 + (d - 10) / 2;
        return makeDistinctEstimate(std::min(limit, damped));
    }
};
//---------------------------------------------------------------------------
/// "overlay" (string, insertion, start[, count]): without a count the insertion
/// replaces as many characters as it has, measured on the same evaluated
/// insertion, so that a volatile one is evaluated once
class OverlayFunction final : public TrailingOptionalFunction {
    protected:
    SQLValue completeCall(CodeGen& cg, const SQLValue* values, TypeWord type) const override
    // The count is the character length of a borrowed view of the insertion:
    // measuring it leaves the bytes to the overlay call, which consumes them
    {
        IRData128 insertion(&cg, values[1].value);
        IRUInt64 first = insertion.extract(0), second = insertion.extract(1);
        IRBool isLong = IRUInt32(first) > IRUInt32(cg, RuntimeString::inlineCapacity);
        IRUInt64 borrowedWord = (second & RuntimeString::addressMask) | (uint64_t(RuntimeString::Borrowed) << RuntimeString::classShift);
        uint32_t view = IRData128::build(first, IRUInt64(&cg, isLong.select(borrowedWord.id, second.id))).id;
        uint32_t length = cg.callRuntime(TextRuntime::Descriptors::charLength, &view, 1);
        uint32_t payloads[4] = {values[0].value, values[1].value, values[2].value, length};
        return SQLValue{&cg, cg.callRuntime(TextRuntime::Descriptors::overlay, payloads, 4), SQLValue::noValue, type, 0};
    }

    public:
    /// Constructor
    constexpr OverlayFunction() : TrailingOptionalFunction(TextRuntime::Descriptors::overlay, {StringParameter::Text, StringParameter::Text, StringParameter::Integer, StringParameter::Integer}) {}
};
//---------------------------------------------------------------------------
using SP = StringParameter;
using TR = TextUnaryFunction::Result;
constinit const TextUnaryFunction bitLengthFunction(TextRuntime::Descriptors::bitLength, TR::Measure), charLengthFunction(TextRuntime::Descriptors::charLength, TR::Measure), octetLengthFunction(TextRuntime::Descriptors::byteLength, TR::Measure);
// Case mappings are one code point for one, so the length bound holds
constinit const TextUnaryFunction initCapFunction(TextRuntime::Descriptors::initCap, TR::SameLength), lowerFunction(TextRuntime::Descriptors::lower, TR::SameLength), reverseFunction(TextRuntime::Descriptors::reverse, TR::SameLength), upperFunction(TextRuntime::Descriptors::upper, TR::SameLength);
constinit const TextUnaryFunction md5Function(TextRuntime::Descriptors::md5, TR::OtherLength), quoteIdentFunction(TextRuntime::Descriptors::quoteIdentifier, TR::OtherLength);
constinit const SimpleStringFunction asciiFunction(TextRuntime::Descriptors::ascii, StringResult::Integer, {SP::Text});
constinit const SimpleStringFunction chrFunction(TextRuntime::Descriptors::chr, StringResult::Text, {SP::Integer});
constinit const SimpleStringFunction leftFunction(TextRuntime::Descriptors::leftPart, StringResult::NullableText, {SP::Text, SP::Integer}, true);
constinit const SimpleStringFunction rightFunction(TextRuntime::Descriptors::rightPart, StringResult::NullableText, {SP::Text, SP::Integer}, true);
constinit const SimpleStringFunction splitPartFunction(TextRuntime::Descriptors::splitPart, StringResult::NullableText, {SP::Text, SP::Text, SP::Integer}, true);
constinit const SimpleStringFunction positionFunction(TextRuntime::Descriptors::position, StringResult::Integer, {SP::Text, SP::Text});
constinit const SimpleStringFunction replaceFunction(TextRuntime::Descriptors::replace, StringResult::Text, {SP::Text, SP::Text, SP::Text});
constinit const SimpleStringFunction toAsciiFunction(TextRuntime::Descriptors::toAscii, StringResult::Text, {SP::Text, SP::Text});
constinit const SimpleStringFunction translateFunction(TextRuntime::Descriptors::translate, StringResult::Text, {SP::Text, SP::Text, SP::Text});
constinit const SimpleStringFunction parseIdentFunction(TextRuntime::Descriptors::parseIdentifier, StringResult::TextArray, {SP::Text, SP::Bool});
constinit const SubstringFunction substringFunction;
constinit const OverlayFunction overlayFunction;
constinit const RenderingFunction quoteLiteralFunction(TextRuntime::Descriptors::quoteLiteral, StringResult::Text, {SP::Any});
constinit const HexFunction toHexFunction(TextRuntime::Descriptors::toHex, StringResult::Text, {SP::IntegerOrBigInt});
constinit const PaddingFunction repeatFunction(TextRuntime::Descriptors::repeat, &repeatText, true), lpadFunction(TextRuntime::Descriptors::lpad, &TextRuntime::lpad, false), rpadFunction(TextRuntime::Descriptors::rpad, &TextRuntime::rpad, false);
constinit const TrimFunction trimBothFunction(3), trimLeadingFunction(1), trimTrailingFunction(2);
constinit const VariadicStringFunction concatFunction(VariadicString::Concat), plotDatasetFunction(VariadicString::PlotDataset), concatValuesFunction(VariadicString::ConcatValues), concatWithSeparatorFunction(VariadicString::ConcatWithSeparator), formatFunction(VariadicString::Format), plotTupleFunction(VariadicString::PlotTuple);
constinit const QuoteNullableFunction quoteNullableFunction;
constinit const ClientEncodingFunction clientEncodingFunction;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const FunctionEntry textFunctions[9] = {
    {operation::BitLength, &bitLengthFunction},
    {operation::CharLength, &charLengthFunction},
    {operation::InitCap, &initCapFunction},
    {operation::Lower, &lowerFunction},
    {operation::Md5, &md5Function},
    {operation::OctetLength, &octetLengthFunction},
    {operation::QuoteIdent, &quoteIdentFunction},
    {operation::Reverse, &reverseFunction},
    {operation::Upper, &upperFunction}};
//---------------------------------------------------------------------------
const NaryFunctionEntry textNaryFunctions[37] = {
    {operation::Ascii, &asciiFunction},
    {operation::Chr, &chrFunction},
    {operation::Concat, &concatFunction},
    {operation::ConcatWs, &concatWithSeparatorFunction},
    {operation::Format, &formatFunction},
    {operation::ILike, &textPatternFunction(operation::ILike)},
    {operation::Left, &leftFunction},
    {operation::Like, &textPatternFunction(operation::Like)},
    {operation::Overlay, &overlayFunction},
    {operation::Lpad, &lpadFunction},
    {operation::Rpad, &rpadFunction},
    {operation::ParseIdent, &parseIdentFunction},
    {operation::PgClientEncoding, &clientEncodingFunction},
    {operation::PlotDataset, &plotDatasetFunction},
    {operation::PlotTuple, &plotTupleFunction},
    {operation::Position, &positionFunction},
    {operation::QuoteLiteral, &quoteLiteralFunction},
    {operation::QuoteNullable, &quoteNullableFunction},
    {operation::Regex, &textPatternFunction(operation::Regex)},
    {operation::RegexCaseInsensitive, &textPatternFunction(operation::RegexCaseInsensitive)},
    {operation::RegexpMatch, &textPatternFunction(operation::RegexpMatch)},
    {operation::RegexpReplace, &textPatternFunction(operation::RegexpReplace)},
    {operation::RegexpSplitToArray, &textPatternFunction(operation::RegexpSplitToArray)},
    {operation::Repeat, &repeatFunction},
    {operation::Replace, &replaceFunction},
    {operation::Right, &rightFunction},
    {operation::Similar, &textPatternFunction(operation::Similar)},
    {operation::SplitPart, &splitPartFunction},
    {operation::StartsWith, &textPatternFunction(operation::StartsWith)},
    {operation::ConcatValues, &concatValuesFunction},
    {operation::Substring, &substringFunction},
    {operation::ToAscii, &toAsciiFunction},
    {operation::ToHex, &toHexFunction},
    {operation::Translate, &translateFunction},
    {operation::TrimBoth, &trimBothFunction},
    {operation::TrimLeading, &trimLeadingFunction},
    {operation::TrimTrailing, &trimTrailingFunction}};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
