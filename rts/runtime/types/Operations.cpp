/*
 * Maps operation codes to their names and property words, and plan JSON names back to codes. The
 * code is the index into a fixed name table, while its properties are computed on demand from code
 * ranges and a switch, so the table order, the ranges and the constants in the header must change
 * together. Forward lookups go through one bounds-checked function whose null name marks an
 * unknown code. The reverse lookup fills its map from the forward JSON names, which keeps both
 * directions consistent.
 */
#include "rts/runtime/types/Operations.hpp"
#include <unordered_map>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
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
    if (code <= 61) return 0;
    // 101 and 102 are binary codes lying inside the n-ary range, so they are picked out singly;
    // 100 and 103 on either side give 2. The class is not an argument count: Random (145) also
    // lands in class 2.
    if (code <= 82 || code == 101 || code == 102) return 1;
    return 2;
}
//---------------------------------------------------------------------------
/// The property bits of a code apart from the arity class
constexpr uint32_t propertyBitsOf(uint32_t code)
// The lists of the table
{
    using namespace operationproperty;
    // Each case returns its complete set of bits, so a listed code never reaches the range test
    // below the switch.
    switch (code) {
        // CurrentTimestamp and the Local codes are not listed here and get no bits.
        case operation::ClockTimestamp:
        case operation::Random: return Volatile;
        // These answer true or false for a NULL argument.
        case operation::IsNotNull:
        case operation::IsNull:
        // These take a NULL argument as a flag, not as a NULL result
        case operation::ConcatValues:
        case operation::ConcatWs:
        case operation::Format:
        case operation::PlotTuple:
        case operation::QuoteNullable:
        // A NULL end of one period may still leave the answer decided
        case operation::Overlaps: return NotNullPropagating;
        // One operand can decide the result despite a NULL: FALSE AND NULL is FALSE, and TRUE OR
        // NULL is TRUE.
        case operation::And:
        case operation::Or: return NotNullPropagating | Combinable;
        case operation::Between: return NotNullPropagating | UsesCollation;
        case operation::BetweenSymmetric: return Combinable | UsesCollation;
        // Sub and Div stay out because grouping matters there: (8 - 4) - 2 is 2, but 8 - (4 - 2)
        // is 6.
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
    // 91 to 102 is the contiguous block from ArrayAccess to ArrayUpper; StringToArray (160) lies
    // outside it and is named separately.
    if ((code >= 91 && code <= 102) || code == operation::StringToArray) return NotNullPropagating;
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OperationInfo operationName(uint32_t code)
// The arity class in the top bits
{
    // The table has Last + 1 entries, so 168 is valid and 169 is the first code refused. Zero
    // properties also describe a plain unary operation such as Abs, so only the null name tells an
    // unknown code.
    if (code > operation::Last) return {nullptr, 0};
    // Add (62) gives 1 << 30 | 4 = 0x40000004, and And (90) gives 2 << 30 | 6 = 0x80000006;
    // arityClass shifts the class back out.
    return {operationNames[code], (arityOf(code) << operationproperty::ArityShift) | propertyBitsOf(code)};
}
//---------------------------------------------------------------------------
const char* operationJsonName(uint32_t code)
// The name, apart from the one code whose name another code takes
{
    // Without this, 110 and 159 would share a key in the reverse map and the later code would
    // replace the earlier, so 110 could not be read back.
    if (code == operation::Concat) return concatOperatorJsonName;
    return operationName(code).name;
}
//---------------------------------------------------------------------------
bool operationCode(std::string_view name, uint32_t& code)
// A map of the plan JSON names built once
{
    // Initialised on the first call, once even with concurrent callers, and only read afterwards.
    // The string_view keys stay valid because they point at string literals.
    static const std::unordered_map<std::string_view, uint32_t> codes = [] {
        std::unordered_map<std::string_view, uint32_t> map;
        // Stops at the null name for code 169, so the loop needs no separate bound.
        for (uint32_t c = 0; const char* name = operationJsonName(c); ++c) map[name] = c;
        return map;
    }();
    auto found = codes.find(name);
    // On failure code keeps the caller's value.
    if (found == codes.end()) return false;
    code = found->second;
    return true;
}
//---------------------------------------------------------------------------
std::string operationDisplayName(uint32_t code)
// The number when the code has no name
{
    // Uses the table name, not the JSON one, so 110 and 159 both display as "concat".
    const char* name = operationName(code).name;
    // The null test must come first, since a std::string cannot be built from a null pointer; code
    // 200 gives "200".
    return name ? std::string(name) : std::to_string(code);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
