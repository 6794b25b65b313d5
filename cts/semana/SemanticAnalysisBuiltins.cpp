#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "rts/database/BuiltinFunctionNames.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Version.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisBuiltinsSource = "cts/semana/SemanticAnalysis";
/// The number of the scalar builtin plot, which reads its arguments from the parse tree
constexpr uint32_t plotFunctionNumber = 62;
//---------------------------------------------------------------------------
/// Raises 42809 for a clause that only an aggregate may carry
[[noreturn]] void notAnAggregate(const char* message, std::string_view name)
// {0} is the function name
{
    throw RuntimeException(sqlstate::WrongObjectType, formatText(sourceMessage(semanticAnalysisBuiltinsSource, message), name));
}
//---------------------------------------------------------------------------
/// The table entry of a scalar builtin whose operation depends on the
/// arguments or that is no operation at all
constexpr uint32_t scalarBuiltinNoOperation = ~0u;
/// The operation of each scalar builtin, by function number
constexpr uint32_t scalarBuiltinOperations[] = {
    0, // 0 abs
    1, // 1 acos
    91, // 2 array_access
    92, // 3 array_append
    110, // 4 array_cat
    2, // 5 array_dims
    93, // 6 array_fill
    63, // 7 array_length
    64, // 8 array_lower
    3, // 9 array_ndims
    94, // 10 array_position
    95, // 11 array_positions
    96, // 12 array_prepend
    97, // 13 array_remove
    98, // 14 array_replace
    100, // 15 array_to_string
    101, // 16 trim_array
    102, // 17 array_upper
    103, // 18 ascii
    4, // 19 asin
    5, // 20 atan
    66, // 21 atan2
    6, // 22 bit_length
    8, // 23 cardinality
    9, // 24 cbrt
    10, // 25 ceil
    scalarBuiltinNoOperation, // 26 char_length
    108, // 27 chr
    109, // 28 clock_timestamp
    111, // 29 concat_ws
    112, // 30 convert
    113, // 31 convert_from
    114, // 32 convert_to
    12, // 33 cos
    13, // 34 cot
    70, // 35 date_trunc
    117, // 36 decode
    scalarBuiltinNoOperation, // 37 degrees
    118, // 38 encode
    14, // 39 exp
    38, // 40 floor
    119, // 41 format
    120, // 42 get_bit
    121, // 43 get_byte
    72, // 44 div
    39, // 45 initcap
    42, // 46 justify_days
    43, // 47 justify_hours
    44, // 48 justify_interval
    123, // 49 left
    45, // 50 ln
    scalarBuiltinNoOperation, // 51 log
    47, // 52 lower
    48, // 53 md5
    76, // 54 mod
    scalarBuiltinNoOperation, // 55 normalize_datetime
    scalarBuiltinNoOperation, // 56 now
    136, // 57 lpad
    137, // 58 rpad
    138, // 59 parse_ident
    139, // 60 pg_client_encoding
    scalarBuiltinNoOperation, // 61 pi
    scalarBuiltinNoOperation, // 62 plot
    140, // 63 plot_dataset
    141, // 64 plot_tuple
    75, // 65 power
    52, // 66 quote_ident
    143, // 67 quote_literal
    144, // 68 quote_nullable
    scalarBuiltinNoOperation, // 69 radians
    145, // 70 random
    148, // 71 regexp_match
    149, // 72 regexp_replace
    150, // 73 regexp_split_to_array
    151, // 74 repeat
    53, // 75 reverse
    152, // 76 replace
    153, // 77 right
    scalarBuiltinNoOperation, // 78 round
    154, // 79 set_bit
    155, // 80 set_byte
    55, // 81 sign
    56, // 82 sin
    157, // 83 split_part
    57, // 84 sqrt
    158, // 85 starts_with
    159, // 86 concat
    160, // 87 string_to_array
    142, // 88 strpos
    161, // 89 substr
    58, // 90 tan
    162, // 91 to_ascii
    163, // 92 to_hex
    164, // 93 translate
    165, // 94 btrim
    166, // 95 ltrim
    167, // 96 rtrim
    scalarBuiltinNoOperation, // 97 trunc
    51, // 98 octet_length
    61, // 99 upper
    scalarBuiltinNoOperation, // 100 version
    168, // 101 width_bucket
    129, // 102 make_date
    130, // 103 make_time
    131, // 104 make_timestamp
    132, // 105 make_timestamptz
};
/// The number of scalar builtins
constexpr uint32_t scalarBuiltinCount = sizeof(scalarBuiltinOperations) / sizeof(scalarBuiltinOperations[0]);
//---------------------------------------------------------------------------
/// Raises 42883 with a message about the argument count
[[noreturn]] void scalarBuiltinCountError(const char* message, std::string_view name)
// {0} is the function name
{
    throw RuntimeException(sqlstate::UndefinedFunction, formatText(sourceMessage(semanticAnalysisBuiltinsSource, message), name));
}
//---------------------------------------------------------------------------
/// Is the argument of type bytea, not an array?
bool isByteaArgument(const AnalyzedExpression& argument)
// By the type word's id and array bit
{
    TypeWord type = argument.expression->getType();
    return !typeword::isArray(type) && typeword::id(type) == static_cast<unsigned>(SqlTypeId::ByteArray);
}
//---------------------------------------------------------------------------
/// Appends a constant argument
void appendConstant(std::vector<AnalyzedExpression>& arguments, std::unique_ptr<ConstExpression> constant)
// Without collation
{
    arguments.emplace_back(std::move(constant));
}
//---------------------------------------------------------------------------
/// Appends a text constant
void appendTextConstant(std::vector<AnalyzedExpression>& arguments, std::string_view text)
// Through makeTextConstant
{
    appendConstant(arguments, makeTextConstant(text.data(), text.size()));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeBuiltinCall(AnalyzedExpression& out, const ParseNode& call, const ParseNode* clauses, uint32_t id, std::string_view name, std::vector<FunctionArgument>& arguments, Scope& scope, OperatorPtr& input)
// By kind: aggregates and window functions first, then the clause checks,
// table functions, and the scalar builtins by number
{
    BuiltinFunctionKind kind = builtinFunctionKind(id);
    if (kind == BuiltinFunctionKind::Window) {
        analyzeWindowFunction(out, call, clauses, id, name, arguments, scope, input);
        return;
    }
    if (kind == BuiltinFunctionKind::Aggregate) {
        analyzeAggregate(out, call, clauses, id, name, arguments, scope, input);
        return;
    }
    if (clauses && clauses->child(2)) notAnAggregate("FILTER specified, but {0} is not an aggregate function", name);
    if (clauses && clauses->child(3)) notAnAggregate("OVER specified, but {0} is not an aggregate function", name);
    // The table function checks the rest of the call's form itself
    if (kind == BuiltinFunctionKind::Table) {
        analyzeTableFunctionValue(out, call, scope, input);
        return;
    }

    if (call.child(3)) notAnAggregate("ORDER BY specified, but {0} is not an aggregate function", name);
    switch (call.variant()) {
        case 3: notAnAggregate("(*) specified, but {0} is not an aggregate function", name);
        case 0: notAnAggregate("ALL specified, but {0} is not an aggregate function", name);
        case 1: notAnAggregate("DISTINCT specified, but {0} is not an aggregate function", name);
        default: break;
    }

    uint32_t number = builtinFunctionNumber(id);
    if (number == plotFunctionNumber) {
        analyzePlot(out, call, name, scope, input);
        return;
    }
    std::vector<AnalyzedExpression> values = builtinArguments(arguments, name, scope, input);
    analyzeScalarBuiltin(out, number, name, values);
}
//---------------------------------------------------------------------------
std::vector<AnalyzedExpression> SemanticAnalysis::builtinArguments(std::vector<FunctionArgument>& arguments, std::string_view name, Scope& scope, OperatorPtr& input)
// Each argument analysed once; the values leave their records
{
    refuseTableArguments(arguments, "scalar", name);
    analyzeArguments(arguments, &scope, &input);
    std::vector<AnalyzedExpression> result;
    result.reserve(arguments.size());
    for (auto& argument : arguments) result.push_back(std::move(*argument.value));
    return result;
}
//---------------------------------------------------------------------------
void SemanticAnalysis::refuseTableArguments(const std::vector<FunctionArgument>& arguments, std::string_view kind, std::string_view name)
// The first table argument fails the call
{
    for (auto& argument : arguments)
        if (argument.isTable) notImplemented(formatText(sourceMessage(semanticAnalysisBuiltinsSource, "calling {0} function {1} with table arguments not implemented yet"), kind, name));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeScalarBuiltin(AnalyzedExpression& out, uint32_t number, std::string_view name, std::vector<AnalyzedExpression>& arguments)
// The operation from the table; the functions with defaults, reordered or
// cast arguments, or an operation chosen by count adapt the list first
{
    if (number >= scalarBuiltinCount) invalidAstNode();
    uint32_t operation = scalarBuiltinOperations[number];
    size_t count = arguments.size();
    TypeWord bytea = typeword::make(SqlTypeId::ByteArray);
    TypeWord text = typeword::make(SqlTypeId::Text);
    auto toBytea = [&](AnalyzedExpression& argument) {
        if (!isByteaArgument(argument)) coerceKeepNullability(argument.expression, bytea, nullptr);
    };
    switch (number) {
        case 26: // char_length, length
            if (count == 0) scalarBuiltinCountError("too few arguments in call to {0}", name);
            if (count > 2) scalarBuiltinCountError("too many arguments in call to {0}", name);
            if (count == 1) {
                operation = isByteaArgument(arguments[0]) ? operation::OctetLength : operation::CharLength;
            } else {
                toBytea(arguments[0]);
                operation = operation::LengthEncoding;
            }
            break;
        case 94: // btrim
            if (count == 0) scalarBuiltinCountError("too few arguments in call to {0}", name);
            if (count > 2) scalarBuiltinCountError("more arguments than expected in call to {0}", name);
            if (count == 1) {
                coerceKeepNullability(arguments[0].expression, text, nullptr);
                appendTextConstant(arguments, " ");
            } else {
                TypeWord target = isByteaArgument(arguments[0]) || isByteaArgument(arguments[1]) ? bytea : text;
                for (auto& argument : arguments) coerceKeepNullability(argument.expression, target, nullptr);
            }
            break;
        case 95: // ltrim
        case 96: // rtrim
            // One argument trims blanks, as btrim does
            if (count == 1) {
                coerceKeepNullability(arguments[0].expression, text, nullptr);
                appendTextConstant(arguments, " ");
            }
            break;
        case 57: // lpad
        case 58: // rpad
            if (count == 2) appendTextConstant(arguments, " ");
            break;
        case 59: // parse_ident
            if (count == 1) appendConstant(arguments, makeBoolConstant(true));
            break;
        case 91: // to_ascii
            if (count == 1) appendTextConstant(arguments, "UTF8");
            break;
        case 51: // log(base, value): logbase takes the value first
            operation = count == 2 ? operation::LogBase : operation::Log10;
            if (count == 2) std::swap(arguments[0], arguments[1]);
            break;
        case 78: // round
            operation = count == 2 ? operation::Round2 : operation::Round;
            break;
        case 97: // trunc
            operation = count == 2 ? operation::Trunc2 : operation::Trunc;
            break;
        case 4: // array_cat: a NULL or an array's text beside an array is an array
            if (count == 2)
                for (size_t index = 0; index < 2; ++index) {
                    ExpressionPtr& operand = arguments[index].expression;
                    TypeWord other = arguments[1 - index].expression->getType(), type = operand->getType();
                    if (!typeword::isArray(other) || typeword::isArray(type)) continue;
                    if (isUntyped(type))
                        coerceKeepNullability(operand, other, nullptr);
                    else if (isStringConstant(*operand) && isArrayLiteral(*operand))
                        castStringConstant(operand, typeword::withNullable(other, false));
                }
            break;
        case 88: // strpos: position(substring IN string)
            if (count != 2) scalarBuiltinCountError("wrong number of arguments in call to {0}", name);
            std::swap(arguments[0], arguments[1]);
            break;
        case 30: // convert
        case 31: // convert_from
        case 36: // decode
        case 38: // encode
            if (count != (number == 30 ? 3u : 2u)) scalarBuiltinCountError("wrong number of arguments in call to {0}", name);
            if (number != 36) toBytea(arguments[0]);
            break;
        case 37: // degrees
        case 55: // normalize_datetime
        case 56: // now
        case 61: // pi
        case 69: // radians
        case 100: // version
            analyzeSpecialBuiltin(out, number, name, arguments);
            return;
        default:
            // plot reads its arguments from the parse tree
            if (operation == scalarBuiltinNoOperation) notImplemented(formatText(sourceMessage(semanticAnalysisBuiltinsSource, "function {0} not implemented yet"), name));
            break;
    }
    makeOperationCall(out, operation, arguments, name);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeSpecialBuiltin(AnalyzedExpression& out, uint32_t number, std::string_view name, std::vector<AnalyzedExpression>& arguments)
// Constants, a fixed n-ary expression, a multiplication by a constant, or a
// cast or addition that makes a time stamp
{
    constexpr double pi = 3.141592653589793;
    size_t expected = (number == 37 || number == 55 || number == 69) ? 1 : 0;
    if (arguments.size() != expected) scalarBuiltinCountError("wrong number of arguments in call to {0}", name);
    auto constant = [](Value value) { return AnalyzedExpression(std::make_unique<ConstExpression>(std::move(value))); };
    switch (number) {
        case 100: { // version
            std::string text = std::string("PostgreSQL 12.2 compatible talvo ") + buildIdentifier;
            out = constant(Value::makeText(typeword::make(SqlTypeId::Char, static_cast<uint32_t>(text.size())), text));
            return;
        }
        case 61: // pi
            out = constant(Value::makeDouble(typeword::make(SqlTypeId::Double), pi));
            return;
        case 56: // now
            out = AnalyzedExpression(std::make_unique<NaryExpression>(operation::CurrentTimestamp, std::vector<ExpressionPtr>{}));
            return;
        case 37: // degrees
        case 69: { // radians
            bool degrees = number == 37;
            AnalyzedExpression factor = constant(Value::makeDouble(typeword::make(SqlTypeId::Double), degrees ? 180 / pi : pi / 180));
            const char* message = degrees ? sourceMessage(semanticAnalysisBuiltinsSource, "degrees require a numeric argument") : sourceMessage(semanticAnalysisBuiltinsSource, "radians require a numeric argument");
            makeBinaryOperation(out, operation::Mul, arguments[0], factor, message);
            return;
        }
        default: { // normalize_datetime
            const char* message = sourceMessage(semanticAnalysisBuiltinsSource, "normalize_datetime requires a date/time argument");
            TypeWord type = arguments[0].expression->getType();
            auto id = static_cast<SqlTypeId>(typeword::id(type));
            if (!typeword::isArray(type) && (id == SqlTypeId::Date || id == SqlTypeId::Timestamp || id == SqlTypeId::TimestampTZ)) {
                coerceKeepNullability(arguments[0].expression, typeword::make(SqlTypeId::Timestamp), nullptr);
                out = std::move(arguments[0]);
                return;
            }
            if (!typeword::isArray(type) && (id == SqlTypeId::Time || id == SqlTypeId::Interval)) {
                // Day 2440588 is 1970-01-01
                AnalyzedExpression epoch = constant(Value::makePayload(typeword::make(SqlTypeId::Date), 2440588));
                makeBinaryOperation(out, operation::Add, arguments[0], epoch, message);
                return;
            }
            throw RuntimeException(sqlstate::UndefinedFunction, message);
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
