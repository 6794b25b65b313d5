#include "cts/codegen/types/TextPatterns.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/StringComparisons.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/Regex.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char textPatternsSource[] = "cts/codegen/types/TextPatterns";
/// The first word of the NULL marker a run-time string function may return
constexpr uint64_t textNullMarkerWord = 0x0100000000000000ull;
/// The name of the global that holds a LIKE program; never the pattern, which is user text
constexpr char likeProgramName[] = "likeprogram";
//---------------------------------------------------------------------------
/// Takes count arguments between least and most, each promoted to text; an
/// untyped NULL becomes a nullable text and costs one conversion
bool matchTextArguments(const TypeWord* arguments, uint32_t count, uint32_t least, uint32_t most, std::vector<TypeWord>& parameters, uint32_t& cost)
// The promotion ranks add up
{
    if (count < least || count > most) return false;
    parameters.clear();
    int32_t rank = 0;
    for (uint32_t i = 0; i < count; ++i) {
        TypeWord parameter = 0;
        if (promotionRank(arguments[i], parameter, tableId(SqlTypeId::Text), rank)) {
            parameters.push_back(parameter);
        } else if (isTypeId(arguments[i], SqlTypeId::Unknown)) {
            parameters.push_back(typeword::make(SqlTypeId::Text, 0, 0, true));
            ++rank;
        } else {
            return false;
        }
    }
    cost = static_cast<uint32_t>(rank);
    return true;
}
//---------------------------------------------------------------------------
/// Is argument index a constant: a literal that is not NULL and has a type?
bool isConstantArgument(const Value* constants, uint32_t constantCount, uint32_t index)
// The translator passes an empty value (type word 0) for other arguments
{
    if (index >= constantCount) return false;
    const Value& value = constants[index];
    return !value.isNull && (typeword::id(value.type) || typeword::isArray(value.type));
}
//---------------------------------------------------------------------------
/// The empty string, passed for an absent escape or flags argument
uint32_t emptyText(CodeGen& codegen)
// Both halves 0
{
    return IRData128(codegen, 0, 0).id;
}
//---------------------------------------------------------------------------
/// The backslash, the escape of a SIMILAR TO without an ESCAPE clause
uint32_t backslashText(CodeGen& codegen)
{
    return codegen.stringValue(1, "\\").id;
}
//---------------------------------------------------------------------------
/// A run-time call behind the n-ary null guard: the argument payloads, the
/// absent optional ones up to total as padding (empty strings), then extra (noValue:
/// none); with nullMarker the NULL marker of a string result gives NULL
SQLValue emitPatternCall(const SQLValue* arguments, uint32_t count, TypeWord resultType, const RuntimeFunctionDescriptor& function, uint32_t total, uint32_t extra, bool nullMarker = false, uint32_t (*padding)(CodeGen&) = emptyText)
// The call's value has no indicator of its own unless nullMarker
{
    struct Call {
        const RuntimeFunctionDescriptor* function;
        TypeWord resultType;
        uint32_t total, extra;
        bool nullMarker;
        uint32_t (*padding)(CodeGen&);
    } call{&function, resultType, total, extra, nullMarker, padding};
    return emitStrictNary(arguments, count, resultType, [&call](const SQLValue* values, uint32_t n) {
        CodeGen& codegen = *values[0].codegen;
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < call.total; ++i) ids.push_back(i < n ? values[i].value : call.padding(codegen));
        if (call.extra != SQLValue::noValue) ids.push_back(call.extra);
        uint32_t result = codegen.callRuntime(*call.function, ids.data(), static_cast<uint32_t>(ids.size()));
        uint32_t isNull = call.nullMarker ? (IRData128(&codegen, result).extract(0) == textNullMarkerWord).id : SQLValue::noValue;
        return SQLValue{&codegen, result, isNull, call.resultType, 0};
    });
}
//---------------------------------------------------------------------------
/// The match of the string against the pattern compiled into the state, behind the n-ary null guard
SQLValue emitCompiledMatch(const RuntimeFunctionDescriptor& function, IRPtr state, const SQLValue* arguments, uint32_t count, TypeWord resultType)
// The state's address and the string
{
    struct Call {
        const RuntimeFunctionDescriptor* function;
        uint32_t state;
        TypeWord resultType;
    } call{&function, state.id, resultType};
    return emitStrictNary(arguments, count, resultType, [&call](const SQLValue* values, uint32_t /*n*/) {
        CodeGen& codegen = *values[0].codegen;
        return SQLValue{&codegen, emitRuntimeCall(codegen, *call.function, {call.state, values[0].value}).id, SQLValue::noValue, call.resultType, 0};
    });
}
//---------------------------------------------------------------------------
/// Bool, nullable when any parameter is
TypeWord matchResultType(const TypeWord* parameters, uint32_t count)
// The match is NULL when an argument is
{
    return typeword::make(SqlTypeId::Bool, 0, 0, anyNullable(parameters, count));
}
//---------------------------------------------------------------------------
/// The common part of the pattern functions: text arguments in a range of counts
class PatternFunction : public NaryFunction {
    /// The fewest arguments
    uint32_t least;
    /// The most arguments
    uint32_t most;

    public:
    /// Constructor
    constexpr PatternFunction(uint32_t least, uint32_t most) : least(least), most(most) {}

    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override { return matchTextArguments(arguments, count, least, most, parameters, cost); }
    TypeWord resultType(const TypeWord* parameters, uint32_t count) const override { return matchResultType(parameters, count); }
};
//---------------------------------------------------------------------------
/// The boolean estimate of a match: true one time in ten
std::shared_ptr<ColumnEstimate> matchEstimate()
// No statistics of patterns
{
    return makeBooleanEstimate(0.1);
}
//---------------------------------------------------------------------------
/// "like" (string, pattern [, escape]) and "ilike"
class LikeFunction final : public PatternFunction {
    /// Is it "ilike"?
    bool caseInsensitive;

    /// The match of a constant pattern without escape and collation
    static SQLValue emitConstantPattern(CodeGen& codegen, const SQLValue* arguments, TypeWord resultType, std::string_view pattern) {
        if (pattern.empty()) {
            // Only the empty string matches; NULL stays NULL
            IRInt32 length(&codegen, emitRuntimeCall(codegen, TextRuntime::Descriptors::byteLength, {arguments[0].value}).id);
            return SQLValue{&codegen, (length == 0).id, arguments[0].isNull, resultType, 0};
        }
        bool underscore = false;
        std::vector<std::string_view> segments = likeSegments(pattern, underscore);
        IRValue program;
        if (segments.size() > 1) {
            std::vector<char> bytes = underscore ? TextRuntime::buildLikeProgramWithUnderscore(segments) : TextRuntime::buildLikeProgram(segments);
            program = codegen.globalData(bytes.data(), bytes.size(), sizeof(likeProgramName) - 1, likeProgramName);
        }
        // One segment compares, several run the program
        const RuntimeFunctionDescriptor* function = (segments.size() == 1) ? (underscore ? &TextRuntime::Descriptors::compareEqWithUnderscore : &TextRuntime::Descriptors::compareEq) : (underscore ? &TextRuntime::Descriptors::likeProgramWithUnderscore : &TextRuntime::Descriptors::likeProgram);
        uint32_t second = (segments.size() == 1) ? arguments[1].value : program.id;
        struct Call {
            const RuntimeFunctionDescriptor* function;
            uint32_t second;
        } call{function, second};
        return emitStrictUnary(arguments[0], resultType, [&call, resultType](const SQLValue& string) {
            CodeGen& codegen = *string.codegen;
            return SQLValue{&codegen, emitRuntimeCall(codegen, *call.function, {string.value, call.second}).id, SQLValue::noValue, resultType, 0};
        });
    }

    public:
    /// Constructor
    explicit constexpr LikeFunction(bool caseInsensitive) : PatternFunction(2, 3), caseInsensitive(caseInsensitive) {}

    std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>* /*estimates*/, uint32_t /*count*/, const Value* /*values*/, uint32_t /*valueCount*/) const override { return matchEstimate(); }
    void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* constants, uint32_t constantCount, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* collation) const override
    // A constant pattern is analysed at compile time; the rest matches at run time
    {
        if (!caseInsensitive && count == 2 && !isCollated(collation) && isConstantArgument(constants, constantCount, 1) && isTypeId(constants[1].type, SqlTypeId::Text)) {
            result = emitConstantPattern(codegen, arguments, resultType, constants[1].text);
            return;
        }
        const RuntimeFunctionDescriptor* function = caseInsensitive ? &TextRuntime::Descriptors::ilike : &TextRuntime::Descriptors::like;
        uint32_t spec = SQLValue::noValue;
        if (!caseInsensitive && isCollated(collation)) {
            spec = emitCollateSpec(codegen, *collation).id;
            function = &TextCollation::Descriptors::likeWithCollate;
        }
        result = emitPatternCall(arguments, count, resultType, *function, 3, spec);
    }
    std::optional<Value> foldConstants(const Value* values, uint32_t count, TypeWord resultType, const Collation* collation, bool& refuse) const override
    // Byte-wise through the run-time matcher; a collated match is left to the run time
    {
        refuse = !caseInsensitive && isCollated(collation);
        if (refuse) return {};
        if (std::any_of(values, values + count, [](const Value& v) { return v.isNull; })) return Value::makeNull(typeword::withNullable(resultType, true));
        auto string = [&](uint32_t i) { return i < count ? RuntimeString::create(values[i].text.data(), static_cast<uint32_t>(values[i].text.size()), RuntimeString::Borrowed) : RuntimeString{}; };
        bool match = caseInsensitive ? TextRuntime::ilike(string(0), string(1), string(2)) : TextRuntime::like(string(0), string(1), string(2));
        return Value::makeBool(resultType, match);
    }
};
//---------------------------------------------------------------------------
/// The state of a compiled pattern: a Regex in the per-query state, set up
/// by the plan's initialisation and shared by every worker
class CompiledPatternFunction : public PatternFunction {
    public:
    using PatternFunction::PatternFunction;

    /// Is the pattern compiled once for the query?
    virtual bool compilesOnce(const Value* constants, uint32_t count) const = 0;
    /// Emits the compilation into the state
    virtual void emitCompile(CodeGen& codegen, IRPtr state, const Value* constants, uint32_t count) const = 0;

    uint32_t stateSize(const Value* values, uint32_t count) const override { return compilesOnce(values, count) ? sizeof(Regex) : 0; }
    /// The compiled pattern is only read while matching
    bool sharesState() const override { return true; }
    void initState(CodeGen& codegen, IRPtr state, const Value* values, uint32_t count) const override {
        if (compilesOnce(values, count)) emitCompile(codegen, state, values, count);
    }
    void finishState(CodeGen& codegen, IRPtr state, const Value* values, uint32_t count) const override {
        if (compilesOnce(values, count)) emitRuntimeCall(codegen, Regex::Descriptors::destroy, {state.id});
    }
};
//---------------------------------------------------------------------------
/// "similar" (string, pattern [, escape])
class SimilarFunction final : public CompiledPatternFunction {
    public:
    /// Constructor
    constexpr SimilarFunction() : CompiledPatternFunction(2, 3) {}

    std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>* /*estimates*/, uint32_t /*count*/, const Value* /*values*/, uint32_t /*valueCount*/) const override { return matchEstimate(); }
    bool compilesOnce(const Value* constants, uint32_t count) const override { return isConstantArgument(constants, count, 1) && (count == 2 || isConstantArgument(constants, count, 2)); }
    void emitCompile(CodeGen& codegen, IRPtr state, const Value* constants, uint32_t count) const override {
        const std::string& pattern = constants[1].text;
        // ESCAPE '' escapes nothing; without the clause the backslash escapes
        uint32_t escape = count < 3 ? backslashText(codegen) : constants[2].text.empty() ? emptyText(codegen) : codegen.stringValue(constants[2].text.size(), constants[2].text.data()).id;
        emitRuntimeCall(codegen, Regex::Descriptors::initSimilar, {state.id, codegen.stringValue(pattern.size(), pattern.data()).id, escape});
    }
    void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* constants, uint32_t constantCount, const IRPtr* state, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override
    // The compiled pattern, or compiling per row
    {
        if (state && compilesOnce(constants, std::min(count, constantCount)))
            result = emitCompiledMatch(Regex::Descriptors::fullMatchRaw, *state, arguments, count, resultType);
        else
            result = emitPatternCall(arguments, count, resultType, Regex::Descriptors::similarExpensiveRaw, 3, SQLValue::noValue, false, backslashText);
    }
};
//---------------------------------------------------------------------------
/// "regex" and "regex-i" (string, pattern): a match anywhere
class RegexFunction final : public CompiledPatternFunction {
    /// 1 for "regex-i"
    uint32_t caseInsensitiveFlag;

    public:
    /// Constructor
    explicit constexpr RegexFunction(bool caseInsensitive) : CompiledPatternFunction(2, 2), caseInsensitiveFlag(caseInsensitive) {}

    /// 0 for "regex", 1 for "regex-i"
    uint32_t caseInsensitive() const { return caseInsensitiveFlag; }
    bool compilesOnce(const Value* constants, uint32_t count) const override { return isConstantArgument(constants, count, 1); }
    void emitCompile(CodeGen& codegen, IRPtr state, const Value* constants, uint32_t /*count*/) const override {
        const std::string& pattern = constants[1].text;
        emitRuntimeCall(codegen, Regex::Descriptors::init, {state.id, codegen.stringValue(pattern.size(), pattern.data()).id, IRUInt32(codegen, caseInsensitiveFlag).id});
    }
    void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* constants, uint32_t constantCount, const IRPtr* state, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override
    // The compiled pattern, or compiling per row
    {
        if (state && compilesOnce(constants, std::min(count, constantCount)))
            result = emitCompiledMatch(Regex::Descriptors::anyMatchRaw, *state, arguments, count, resultType);
        else
            result = emitPatternCall(arguments, count, resultType, Regex::Descriptors::anyMatchExpensiveRaw, 2, IRUInt32(codegen, caseInsensitiveFlag).id);
    }
};
//---------------------------------------------------------------------------
/// The shape of the result of a regexp function
enum class RegexpResult : uint8_t {
    /// A nullable text array; the NULL marker gives NULL
    MatchArray,
    /// A nullable text; the NULL marker gives NULL
    Replacement,
    /// A text array, nullable when an argument is
    SplitArray
};
//---------------------------------------------------------------------------
/// "regexp_match", "regexp_replace" and "regexp_split_to_array": one run-time call, flags last
class RegexpFunction final : public PatternFunction {
    /// The call
    const RuntimeFunctionDescriptor& function;
    /// The arguments with the flags
    uint32_t total;
    /// The result
    RegexpResult shape;

    public:
    /// Constructor
    constexpr RegexpFunction(const RuntimeFunctionDescriptor& function, uint32_t total, RegexpResult shape) : PatternFunction(total - 1, total), function(function), total(total), shape(shape) {}

    TypeWord resultType(const TypeWord* parameters, uint32_t count) const override {
        TypeWord text = typeword::make(SqlTypeId::Text, 0, 0, shape != RegexpResult::SplitArray || anyNullable(parameters, count));
        return shape == RegexpResult::Replacement ? text : typeword::arrayOf(text);
    }
    void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override
    // The NULL marker of the run-time result gives NULL where the result may be NULL
    {
        result = emitPatternCall(arguments, count, resultType, function, total, SQLValue::noValue, shape != RegexpResult::SplitArray);
    }
};
//---------------------------------------------------------------------------
/// "startswith" (string, prefix)
class StartsWithFunction final : public PatternFunction {
    public:
    /// Constructor
    constexpr StartsWithFunction() : PatternFunction(2, 2) {}

    std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>* /*estimates*/, uint32_t /*count*/, const Value* /*values*/, uint32_t /*valueCount*/) const override { return makeUnknownEstimate(); }
    void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* collation) const override
    // Collated through the collation elements
    {
        if (isCollated(collation))
            result = emitPatternCall(arguments, count, resultType, TextCollation::Descriptors::startsWithCollate, 2, emitCollateSpec(codegen, *collation).id);
        else
            result = emitPatternCall(arguments, count, resultType, TextRuntime::Descriptors::startsWith, 2, SQLValue::noValue);
    }
    std::optional<Value> foldConstants(const Value* values, uint32_t count, TypeWord resultType, const Collation* collation, bool& refuse) const override
    // Byte-wise; a collated match is left to the run time
    {
        refuse = isCollated(collation);
        if (refuse) return {};
        if (std::any_of(values, values + count, [](const Value& v) { return v.isNull; })) return Value::makeNull(typeword::withNullable(resultType, true));
        return Value::makeBool(resultType, std::string_view(values[0].text).starts_with(values[1].text));
    }
};
//---------------------------------------------------------------------------
constinit const LikeFunction likeFunction(false), ilikeFunction(true);
constinit const SimilarFunction similarFunction;
constinit const RegexFunction regexFunction(false), regexCaseInsensitiveFunction(true);
constinit const RegexpFunction regexpMatchFunction(TextRuntime::Descriptors::regexpMatch, 3, RegexpResult::MatchArray), regexpReplaceFunction(TextRuntime::Descriptors::regexpReplace, 4, RegexpResult::Replacement), regexpSplitFunction(TextRuntime::Descriptors::regexpSplitToArray, 3, RegexpResult::SplitArray);
constinit const StartsWithFunction startsWithFunction;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::vector<std::string_view> likeSegments(std::string_view pattern, bool& underscore)
// One scan; empty segments only first and last
{
    std::vector<std::string_view> segments;
    underscore = false;
    size_t start = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '_') underscore = true;
        if (pattern[i] != '%') continue;
        if (i > start || segments.empty()) segments.push_back(pattern.substr(start, i - start));
        start = i + 1;
    }
    segments.push_back(pattern.substr(start));
    return segments;
}
//---------------------------------------------------------------------------
const NaryFunction& textPatternFunction(uint32_t operation)
// By code
{
    switch (operation) {
        case operation::ILike: return ilikeFunction;
        case operation::Like: return likeFunction;
        case operation::Regex: return regexFunction;
        case operation::RegexCaseInsensitive: return regexCaseInsensitiveFunction;
        case operation::RegexpMatch: return regexpMatchFunction;
        case operation::RegexpReplace: return regexpReplaceFunction;
        case operation::RegexpSplitToArray: return regexpSplitFunction;
        case operation::Similar: return similarFunction;
        case operation::StartsWith: return startsWithFunction;
        default: throw RuntimeException(sqlstate::InternalError, sourceMessage(textPatternsSource, "no pattern function"));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
