/*
 * Keeps the table of SQL operation codes with their names, arity classes and property bits, and
 * finds the function objects that generate IR for the null tests, not, and integer add, sub, mul
 * and div. A caller first looks up a code with its operand types and gets back a function together
 * with the accepted operand types. It then asks that function for the result type and calls
 * generate with operands already in the accepted types. The find functions answer null where
 * nothing fits, while the require functions and the result type helpers built on them throw
 * instead. The function objects are immutable statics of this unit, so the returned pointers and
 * references stay valid for the whole run.
 */
#include "cts/codegen/types/Operations.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/optimizer/ColumnEstimate.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <unordered_map>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char operationsSource[] = "cts/codegen/types/Operations";
//---------------------------------------------------------------------------
/// The names by code
constexpr const char* operationNames[operation::Last + 1] = {
    "abs", "acos", "arraydims", "arrayndims", "asin", "atan", "bitlength", "bitnot", "cardinality", "cbrt", "ceil", "charlength", "cos", "cot",
    "exp", "extractcentury", "extractday", "extractdecade", "extractdow", "extractdoy", "extractepoch", "extracthour", "extractisodow",
    "extractisoyear", "extractmicroseconds", "extractmillennium", "extractmilliseconds", "extractminute", "extractmonth", "extractquarter",
    "extractsecond", "extracttimezone", "extracttimezonehour", "extracttimezoneminute", "extractweek", "extractyear", "factorial", "falseornull",
    "floor", "initcap", "isnotnull", "isnull", "justify_days", "justify_hours", "justify_interval", "log", "log10", "lower", "md5", "neg", "not",
    "octetlength", "quote_ident", "reverse", "round", "sign", "sin", "sqrt", "tan", "trueornull", "trunc", "upper", "add", "arraylength",
    "arraylower", "attimezone", "atan2", "bitand", "bitor", "bitxor", "datetrunc", "div", "idiv", "logbase", "mul", "pow", "rem", "round2",
    "shiftleft", "shiftright", "sub", "sum", "trunc2", "access", "accesschar1", "accessint", "accessdouble", "accessnumeric", "accesstimestamp",
    "accesstext", "and", "arrayaccess", "arrayappend", "arrayfill", "arrayposition", "arraypositions", "arrayprepend", "arrayremove", "arrayreplace",
    "arrayslice", "arrayToString", "arraytrim", "arrayupper", "ascii", "between", "betweensymmetric", "bytea_overlay", "bytea_position", "chr",
    "clocktimestamp", "concat", "concat_ws", "convert", "convert_from", "convert_to", "contains", "currenttimestamp", "decode", "encode", "format",
    "get_bit", "get_byte", "ilike", "left", "length_encoding", "like", "localdate", "localtime", "localtimestamp", "makedate", "maketime",
    "maketimestamp", "maketimestamptz", "or", "overlaps", "overlay", "lpad", "rpad", "parse_ident", "pg_client_encoding", "plotdataset", "plottuple",
    "position", "quote_literal", "quote_nullable", "random", "regex", "regex-i", "regexp_match", "regexp_replace", "regexp_split_to_array", "repeat",
    "replace", "right", "set_bit", "set_byte", "similar", "split_part", "startswith", "concat", "stringToArray", "substring", "to_ascii", "to_hex",
    "translate", "trimboth", "trimleading", "trimtrailing", "widthbucket"
};
/// The name of code 110 in plan JSON, where "concat" reads back as 159
constexpr const char concatOperatorJsonName[] = "concatoperator";
//---------------------------------------------------------------------------
/// The arity class of a code: 0-61 unary, 62-82 and 101-102 binary, the rest n-ary
constexpr uint32_t arityOf(uint32_t code)
// By the ranges of the table
{
    // The ranges follow the positions in operationNames, so a name inserted in the middle moves
    // every later code and these bounds must move with it. Codes 101 and 102 are arraytrim and
    // arrayupper, two binary functions that stand among the n-ary ones and are therefore tested by
    // number.
    if (code <= 61) return 0;
    if (code <= 82 || code == 101 || code == 102) return 1;
    return 2;
}
//---------------------------------------------------------------------------
/// The property bits of a code apart from the arity class
constexpr uint32_t propertyBitsOf(uint32_t code)
// The lists of the table
{
    using namespace operationproperty;
    // A case that returns here never reaches the range test below the switch, so a code that needs
    // bits from both must list them all in its case.
    switch (code) {
        // Both can give a different value at each call, so two calls must not be merged into one.
        case operation::ClockTimestamp:
        case operation::Random: return Volatile;
        // The null tests turn a NULL operand into a plain true or false, so a NULL going in does
        // not mean a NULL coming out.
        case operation::IsNotNull:
        case operation::IsNull: return NotNullPropagating;
        // Three-valued logic can decide the answer in spite of a NULL: false and NULL is false,
        // true or NULL is true.
        case operation::And:
        case operation::Or: return NotNullPropagating | Combinable;
        // One failed bound settles the answer: 5 between 10 and NULL is false, not NULL, because 5
        // >= 10 is already false.
        case operation::Between: return NotNullPropagating | UsesCollation;
        case operation::BetweenSymmetric: return Combinable | UsesCollation;
        case operation::Add:
        case operation::BitAnd:
        case operation::BitOr:
        case operation::BitXor:
        case operation::Mul: return Combinable;
        case operation::ILike:
        case operation::Like:
        case operation::Position:
        case operation::SplitPart:
        case operation::StartsWith: return UsesCollation;
        case operation::AccessNumeric: return ExplicitResultType;
        default: break;
    }
    // Codes 91 to 102 are the run of array functions from arrayaccess to arrayupper in
    // operationNames. Like the arity ranges, these bounds depend on the order of the table.
    if ((code >= 91 && code <= 102) || code == operation::StringToArray) return NotNullPropagating;
    return 0;
}
//---------------------------------------------------------------------------
/// Is it a scalar smallint, integer or bigint?
bool isIntegerType(TypeWord type)
// Arrays are not
{
    return isTypeId(type, SqlTypeId::SmallInt) || isTypeId(type, SqlTypeId::Integer) || isTypeId(type, SqlTypeId::BigInt);
}
//---------------------------------------------------------------------------
/// A computed value without null indicator
SQLValue computed(CodeGen& codegen, uint32_t value, TypeWord type)
// Marker 0
{
    // An indicator of noValue says that the value cannot be NULL. Functions that pass NULL through
    // overwrite the field afterwards with the operand's indicator.
    return SQLValue{&codegen, value, SQLValue::noValue, type, 0};
}
//---------------------------------------------------------------------------
/// isnull and isnotnull: the null indicator itself, never NULL
class NullTest final : public UnaryFunction {
    /// Is it isnotnull?
    bool negated;

    public:
    /// Constructor
    explicit constexpr NullTest(bool negated) : negated(negated) {}

    // The result is not nullable even for a nullable operand, which agrees with generate never
    // setting an indicator on it.
    TypeWord resultType(TypeWord /*accepted*/) const override { return typeword::make(SqlTypeId::Bool); }
    SQLValue generate(CodeGen& codegen, const SQLValue& argument, TypeWord resultType) const override
    // A value without indicator is never NULL
    {
        // The two IRBool constructors differ: with a codegen reference and a bool a constant is
        // made, with a codegen pointer and an id an existing IR value is wrapped. An operand
        // without indicator thus gives constant false for isnull and constant true for isnotnull.
        IRBool isNull = argument.nullIndicator == SQLValue::noValue ? IRBool(codegen, false) : IRBool(&codegen, argument.nullIndicator);
        return computed(codegen, (negated ? !isNull : isNull).id, resultType);
    }
};
//---------------------------------------------------------------------------
/// trueornull and falseornull: a constant truth value, NULL where the operand is
class TruthOrNull final : public UnaryFunction {
    /// The value for an operand that is not NULL
    bool truth;

    public:
    /// Constructor
    explicit constexpr TruthOrNull(bool truth) : truth(truth) {}

    // Nullability is taken over from the operand, since generate hands on the operand's indicator.
    TypeWord resultType(TypeWord accepted) const override { return typeword::make(SqlTypeId::Bool, 0, 0, typeword::isNullable(accepted)); }
    SQLValue generate(CodeGen& codegen, const SQLValue& argument, TypeWord resultType) const override
    // The operand's indicator stays
    {
        SQLValue result = computed(codegen, IRBool(codegen, truth).id, resultType);
        // The operand's payload is never read, which is why these functions can accept every type.
        // A nullable integer 7 under trueornull gives true, and a NULL keeps its indicator and
        // stays NULL.
        result.nullIndicator = argument.nullIndicator;
        return result;
    }
};
//---------------------------------------------------------------------------
/// not of a bool; NULL stays NULL
class BoolNot final : public UnaryFunction {
    public:
    TypeWord resultType(TypeWord accepted) const override { return accepted; }
    SQLValue generate(CodeGen& codegen, const SQLValue& argument, TypeWord resultType) const override
    // The payload of a NULL is not looked at
    {
        // The negation is emitted without a branch, for a NULL as well. Its payload then means
        // nothing, because the copied indicator decides; inverting a bool cannot trap, so no guard
        // is needed.
        SQLValue result = computed(codegen, (!IRBool(&codegen, argument.value)).id, resultType);
        result.nullIndicator = argument.nullIndicator;
        return result;
    }
};
//---------------------------------------------------------------------------
/// The arithmetic of the integer types
enum class Arithmetic { Add, Sub, Mul, Div };
//---------------------------------------------------------------------------
/// The operation on two payloads of one integer handle type; overflow and a
/// zero divisor leave to the function's traps
template <typename Int, typename Native>
uint32_t integerArithmetic(Arithmetic kind, CodeGen& codegen, uint32_t left, uint32_t right)
// Checked operations of the width
{
    // Both ids must be payloads of exactly the width of Int, as the handles wrap them without any
    // conversion.
    Int a(&codegen, left), b(&codegen, right);
    switch (kind) {
        case Arithmetic::Add: return a.checkedAdd(b).id;
        case Arithmetic::Sub: return a.checkedSub(b).id;
        case Arithmetic::Mul: return a.checkedMul(b).id;
        // Division leaves the switch because its two failing cases need tests of their own before
        // the quotient is computed.
        case Arithmetic::Div: break;
    }
    // Both tests must come before the division, whose result is undefined for a zero divisor and
    // for the minimum divided by -1.
    codegen.branchToDiv0(b == Native(0));
    // The minimum has no positive counterpart: for smallint, -32768 / -1 would be 32768, above the
    // largest value 32767. No other pair of operands makes a division overflow.
    codegen.branchToOverflow((a == std::numeric_limits<Native>::min()).andIfPresent(b == Native(-1)));
    return (a / b).id;
}
//---------------------------------------------------------------------------
/// add, sub, mul and div of two values of one integer type
class IntegerArithmetic final : public BinaryFunction {
    /// The operation
    Arithmetic kind;

    public:
    /// Constructor
    explicit constexpr IntegerArithmetic(Arithmetic kind) : kind(kind) {}

    // Relies on both operands having been converted to the accepted types of findBinaryFunction.
    // resultType then has their common width and alone selects the handle type.
    SQLValue generate(CodeGen& codegen, const SQLValue& left, const SQLValue& right, TypeWord resultType) const override
    // Only where neither operand is NULL
    {
        // The callback reaches everything through one pointer to this struct. The struct lives in
        // this stack frame, so the callback must not be kept or run after generate has returned.
        struct Operands {
            Arithmetic kind;
            CodeGen* codegen;
            uint32_t left, right;
            TypeWord type;
        } operands{kind, &codegen, left.value, right.value, resultType};
        const Operands* captured = &operands;
        // The checked operation is emitted inside the callback so that it is guarded by the
        // combined indicator. Without the guard, the payload of a NULL could trap: 5 / NULL would
        // raise a division by zero if that payload happened to be 0.
        return emitStrict(codegen, combinedNullIndicator(left, right), resultType, [captured] {
            CodeGen& codegen = *captured->codegen;
            uint32_t value;
            switch (static_cast<SqlTypeId>(typeword::id(captured->type))) {
                case SqlTypeId::SmallInt: value = integerArithmetic<IRInt16, int16_t>(captured->kind, codegen, captured->left, captured->right); break;
                case SqlTypeId::Integer: value = integerArithmetic<IRInt32, int32_t>(captured->kind, codegen, captured->left, captured->right); break;
                // This is bigint, as findBinaryFunction lets no types through but the three
                // integer ones.
                default: value = integerArithmetic<IRInt64, int64_t>(captured->kind, codegen, captured->left, captured->right); break;
            }
            // Within the guarded part the value is known not to be NULL, so its type loses the
            // nullable flag; the type given to emitStrict keeps it.
            return computed(codegen, value, typeword::withNullable(captured->type, false));
        });
    }
};
//---------------------------------------------------------------------------
constinit const NullTest isNullFunction{false};
constinit const NullTest isNotNullFunction{true};
constinit const TruthOrNull trueOrNullFunction{true};
constinit const TruthOrNull falseOrNullFunction{false};
constinit const BoolNot notFunction{};
constinit const IntegerArithmetic addFunction{Arithmetic::Add};
constinit const IntegerArithmetic subFunction{Arithmetic::Sub};
constinit const IntegerArithmetic mulFunction{Arithmetic::Mul};
constinit const IntegerArithmetic divFunction{Arithmetic::Div};
//---------------------------------------------------------------------------
/// The name of a code for messages
std::string displayName(uint32_t code)
// The number when the code has no name
{
    const char* name = operationName(code).name;
    return name ? std::string(name) : std::to_string(code);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OperationInfo operationName(uint32_t code)
// The arity class in the top bits
{
    // The bound is tested before the table is indexed. The null name it returns also ends the loop
    // that builds the map in operationCode.
    if (code > operation::Last) return {nullptr, 0};
    // For add, code 62, the arity class is 1, so the word is 1 << ArityShift combined with
    // Combinable.
    return {operationNames[code], (arityOf(code) << operationproperty::ArityShift) | propertyBitsOf(code)};
}
//---------------------------------------------------------------------------
const char* operationJsonName(uint32_t code)
// The name, apart from the one code whose name another code takes
{
    if (code == operation::Concat) return concatOperatorJsonName;
    return operationName(code).name;
}
//---------------------------------------------------------------------------
bool operationCode(std::string_view name, uint32_t& code)
// A map of the plan JSON names built once
{
    static const std::unordered_map<std::string_view, uint32_t> codes = [] {
        std::unordered_map<std::string_view, uint32_t> map;
        // The loop runs until operationJsonName gives null, so a null entry inside the table would
        // cut the map short. For a repeated name the later code would win; the separate name of
        // code 110 keeps both concat codes reachable. The keys are views of string literals and
        // never dangle.
        for (uint32_t c = 0; const char* name = operationJsonName(c); ++c) map[name] = c;
        return map;
    }();
    // The match is exact and case-sensitive, as in "arrayToString". For an unknown name code is
    // left untouched.
    auto found = codes.find(name);
    if (found == codes.end()) return false;
    code = found->second;
    return true;
}
//---------------------------------------------------------------------------
TypeWord BinaryFunction::resultType(TypeWord left, TypeWord right) const
// The left type, nullable when either side is
{
    // Taking the left type suffices when both accepted types differ in nullability alone: integer
    // plus nullable integer gives nullable integer.
    return typeword::withNullable(left, typeword::isNullable(left) || typeword::isNullable(right));
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> BinaryFunction::buildEstimate(const std::shared_ptr<ColumnEstimate>& /*left*/, const std::shared_ptr<ColumnEstimate>& /*right*/) const
// Nothing is known about the result's distribution
{
    return makeUnknownEstimate();
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> UnaryFunction::buildEstimate(const std::shared_ptr<ColumnEstimate>& /*operand*/) const
// Nothing is known about the result's distribution
{
    return makeUnknownEstimate();
}
//---------------------------------------------------------------------------
const UnaryFunction* findFunctionWithPromotion(uint32_t code, TypeWord type, TypeWord& accepted)
// The null logic takes every type, not only bools
{
    const UnaryFunction* function = nullptr;
    switch (code) {
        case operation::IsNull: function = &isNullFunction; break;
        case operation::IsNotNull: function = &isNotNullFunction; break;
        case operation::TrueOrNull: function = &trueOrNullFunction; break;
        case operation::FalseOrNull: function = &falseOrNullFunction; break;
        case operation::Not:
            // Any type but bool leaves function null, so not on an integer counts as unsupported.
            if (isTypeId(type, SqlTypeId::Bool)) function = &notFunction;
            break;
        default: break;
    }
    // accepted is written on success only, and always with the type unchanged: no operand is
    // promoted here.
    if (function) accepted = type;
    return function;
}
//---------------------------------------------------------------------------
const BinaryFunction* findBinaryFunction(uint32_t code, TypeWord left, TypeWord right, TypeWord& acceptedLeft, TypeWord& acceptedRight)
// Both operands as the wider integer type
{
    const BinaryFunction* function = nullptr;
    switch (code) {
        case operation::Add: function = &addFunction; break;
        case operation::Sub: function = &subFunction; break;
        case operation::Mul: function = &mulFunction; break;
        case operation::Div: function = &divFunction; break;
        default: return nullptr;
    }
    // The operation alone is not enough: with any operand that is not a scalar integer the answer
    // is null and both accepted types stay unwritten.
    if (!isIntegerType(left) || !isIntegerType(right)) return nullptr;
    // Taking the larger type id as the wider type needs SmallInt, Integer and BigInt to be
    // numbered in order of width. With smallint and bigint, both operands are accepted as bigint.
    auto wider = static_cast<SqlTypeId>(std::max(typeword::id(left), typeword::id(right)));
    // Each side keeps its own nullability, from which resultType later derives that of the result.
    acceptedLeft = typeword::make(wider, 0, 0, typeword::isNullable(left));
    acceptedRight = typeword::make(wider, 0, 0, typeword::isNullable(right));
    return function;
}
//---------------------------------------------------------------------------
const UnaryFunction& requireUnaryFunction(uint32_t code, TypeWord type, TypeWord& accepted)
// 0A000 names the operation and the type
{
    const UnaryFunction* function = findFunctionWithPromotion(code, type, accepted);
    // A code above operation::Last has no name and appears in the message as its number.
    if (!function) throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(operationsSource, "operation {0} on {1} not supported"), displayName(code), sqlTypeSpelling(type)));
    return *function;
}
//---------------------------------------------------------------------------
const BinaryFunction& requireBinaryFunction(uint32_t code, TypeWord left, TypeWord right, TypeWord& acceptedLeft, TypeWord& acceptedRight)
// 0A000 names the operation and both types
{
    const BinaryFunction* function = findBinaryFunction(code, left, right, acceptedLeft, acceptedRight);
    if (!function) throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(operationsSource, "operation {0} on {1} and {2} not supported"), displayName(code), sqlTypeSpelling(left), sqlTypeSpelling(right)));
    return *function;
}
//---------------------------------------------------------------------------
TypeWord unaryFunctionResultType(uint32_t code, TypeWord type)
// The function's type of the accepted operand type
{
    TypeWord accepted = 0;
    // The call on the left of the dot is evaluated before the argument of resultType, so accepted
    // is already filled in when it is read. An unsupported operation throws before that.
    return requireUnaryFunction(code, type, accepted).resultType(accepted);
}
//---------------------------------------------------------------------------
TypeWord binaryFunctionResultType(uint32_t code, TypeWord left, TypeWord right)
// The function's type of the accepted operand types
{
    TypeWord acceptedLeft = 0, acceptedRight = 0;
    // The same evaluation order fills both accepted types first. For add of a smallint and a
    // nullable bigint they are bigint and nullable bigint, and the result is nullable bigint.
    return requireBinaryFunction(code, left, right, acceptedLeft, acceptedRight).resultType(acceptedLeft, acceptedRight);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
