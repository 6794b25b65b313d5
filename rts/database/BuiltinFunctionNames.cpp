/*
 * Turns SQL names into numbers by hash lookup: function names into packed ids, and type names,
 * operator texts and EXTRACT units into plain codes. Five constant tables are filled by one
 * builder during static initialisation, and the four public functions each pick a table and hand
 * the text to one shared lookup. A hit writes the number and returns true; a miss returns false
 * and leaves the caller's variable alone. Because the tables are filled at run time before main, a
 * static initialiser in another translation unit must not depend on these lookups.
 */
#include "rts/database/BuiltinFunctionNames.hpp"
#include <tsl/hopscotch_map.h>
#include <initializer_list>
#include <utility>
//---------------------------------------------------------------------------
// The name tables are built by static initialisers in the order of their
// definitions and never change afterwards, so any thread may read them
// without a lock.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A name table: static name text to a number
using BuiltinNameTable = tsl::hopscotch_map<std::string_view, uint32_t>;
//---------------------------------------------------------------------------
/// The id of a scalar function
constexpr uint32_t scalar(uint32_t number) { return makeBuiltinFunctionId(BuiltinFunctionKind::Scalar, number); }
/// The id of an aggregate
constexpr uint32_t aggregate(uint32_t number) { return makeBuiltinFunctionId(BuiltinFunctionKind::Aggregate, number); }
/// The id of a window function
constexpr uint32_t window(uint32_t number) { return makeBuiltinFunctionId(BuiltinFunctionKind::Window, number); }
/// The id of a table function
constexpr uint32_t table(uint32_t number) { return makeBuiltinFunctionId(BuiltinFunctionKind::Table, number); }
//---------------------------------------------------------------------------
/// Builds a name table from its pairs
BuiltinNameTable makeBuiltinNameTable(std::initializer_list<std::pair<std::string_view, uint32_t>> entries, float maxLoadFactor = 0)
// Reserves for the pairs, then inserts them; a zero load factor keeps the library's default
{
    // The keys are views, so the table holds pointers to the name text and no copies of it. That
    // works because the names passed in are string literals, which live as long as the program; a
    // view of a temporary string would dangle after this call.
    BuiltinNameTable result;
    // The load factor has to be set before reserve, which divides the entry count by it to size
    // the bucket array. With 0.9 the 33 type names need at least 37 buckets, which the library's
    // default power-of-two growth rounds up to 64.
    if (maxLoadFactor > 0) result.max_load_factor(maxLoadFactor);
    // Sizing once up front keeps the inserts below from growing and rehashing the table step by
    // step.
    result.reserve(entries.size());
    // insert keeps the first pair of a key and drops a later one without an error, so a name
    // listed twice in one table would silently keep its first number. Different names may share a
    // number, as "ceil" and "ceiling" do with 25.
    for (auto& entry : entries) result.insert(entry);
    return result;
}
//---------------------------------------------------------------------------
/// Looks a name up in a table
bool lookupBuiltinName(const BuiltinNameTable& table, std::string_view name, uint32_t& value) noexcept
// One hash lookup; value untouched on a miss
{
    // The key is compared by length and bytes, so name needs no terminating zero, and "ABS" does
    // not match "abs". No string is built for the search, whatever part of a larger text the view
    // covers.
    auto iter = table.find(name);
    // Returning before the assignment is what keeps the caller's value unchanged on a miss. An
    // empty name ends here too, since no table has an empty key.
    if (iter == table.end()) return false;
    // For the function tables this is the packed id: "count" yields aggregate(5), which is 1 in
    // the low byte plus 5 << 8, or 1281. The other tables store their codes unpacked.
    value = iter->second;
    return true;
}
//---------------------------------------------------------------------------
/// The functions of namespace "pg_catalog"
const BuiltinNameTable builtinFunctionNames = makeBuiltinNameTable({
    {"abs", scalar(0)},
    {"acos", scalar(1)},
    {"array_access", scalar(2)},
    {"array_append", scalar(3)},
    {"array_cat", scalar(4)},
    {"array_dims", scalar(5)},
    {"array_fill", scalar(6)},
    {"array_length", scalar(7)},
    {"array_lower", scalar(8)},
    {"array_ndims", scalar(9)},
    {"array_position", scalar(10)},
    {"array_positions", scalar(11)},
    {"array_prepend", scalar(12)},
    {"array_remove", scalar(13)},
    {"array_replace", scalar(14)},
    {"array_to_string", scalar(15)},
    {"trim_array", scalar(16)},
    {"array_upper", scalar(17)},
    {"ascii", scalar(18)},
    {"asin", scalar(19)},
    {"atan", scalar(20)},
    {"atan2", scalar(21)},
    {"bit_length", scalar(22)},
    {"cardinality", scalar(23)},
    {"cbrt", scalar(24)},
    {"ceil", scalar(25)},
    {"ceiling", scalar(25)},
    {"char_length", scalar(26)},
    {"length", scalar(26)},
    {"chr", scalar(27)},
    {"clock_timestamp", scalar(28)},
    {"concat_ws", scalar(29)},
    {"convert", scalar(30)},
    {"convert_from", scalar(31)},
    {"convert_to", scalar(32)},
    {"cos", scalar(33)},
    {"cot", scalar(34)},
    {"date_trunc", scalar(35)},
    {"decode", scalar(36)},
    {"degrees", scalar(37)},
    {"encode", scalar(38)},
    {"exp", scalar(39)},
    {"floor", scalar(40)},
    {"format", scalar(41)},
    {"get_bit", scalar(42)},
    {"get_byte", scalar(43)},
    {"div", scalar(44)},
    {"initcap", scalar(45)},
    {"justify_days", scalar(46)},
    {"justify_hours", scalar(47)},
    {"justify_interval", scalar(48)},
    {"left", scalar(49)},
    {"ln", scalar(50)},
    {"log", scalar(51)},
    {"lower", scalar(52)},
    {"md5", scalar(53)},
    {"mod", scalar(54)},
    {"now", scalar(56)},
    {"lpad", scalar(57)},
    {"rpad", scalar(58)},
    {"parse_ident", scalar(59)},
    {"pg_client_encoding", scalar(60)},
    {"pi", scalar(61)},
    {"power", scalar(65)},
    {"quote_ident", scalar(66)},
    {"quote_literal", scalar(67)},
    {"quote_nullable", scalar(68)},
    {"radians", scalar(69)},
    {"random", scalar(70)},
    {"regexp_match", scalar(71)},
    {"regexp_replace", scalar(72)},
    {"regexp_split_to_array", scalar(73)},
    {"repeat", scalar(74)},
    {"reverse", scalar(75)},
    {"replace", scalar(76)},
    {"right", scalar(77)},
    {"round", scalar(78)},
    {"set_bit", scalar(79)},
    {"set_byte", scalar(80)},
    {"sign", scalar(81)},
    {"sin", scalar(82)},
    {"split_part", scalar(83)},
    {"sqrt", scalar(84)},
    {"starts_with", scalar(85)},
    {"concat", scalar(86)},
    {"string_to_array", scalar(87)},
    {"strpos", scalar(88)},
    {"substr", scalar(89)},
    {"tan", scalar(90)},
    {"to_ascii", scalar(91)},
    {"to_hex", scalar(92)},
    {"translate", scalar(93)},
    {"btrim", scalar(94)},
    {"ltrim", scalar(95)},
    {"rtrim", scalar(96)},
    {"trunc", scalar(97)},
    {"octet_length", scalar(98)},
    {"upper", scalar(99)},
    {"version", scalar(100)},
    {"width_bucket", scalar(101)},
    {"make_date", scalar(102)},
    {"make_time", scalar(103)},
    {"make_timestamp", scalar(104)},
    {"make_timestamptz", scalar(105)},
    {"any", aggregate(1)},
    {"avg", aggregate(2)},
    {"bit_and", aggregate(3)},
    {"bit_or", aggregate(4)},
    {"count", aggregate(5)},
    {"max", aggregate(6)},
    {"min", aggregate(7)},
    {"sum", aggregate(8)},
    {"covar_pop", aggregate(9)},
    {"covar_samp", aggregate(10)},
    {"regr_avgx", aggregate(11)},
    {"regr_avgy", aggregate(12)},
    {"regr_count", aggregate(13)},
    {"regr_intercept", aggregate(14)},
    {"regr_r2", aggregate(15)},
    {"regr_slope", aggregate(16)},
    {"regr_sxx", aggregate(17)},
    {"regr_sxy", aggregate(18)},
    {"regr_svxy", aggregate(18)},
    {"stddev_pop", aggregate(19)},
    {"stddev", aggregate(20)},
    {"stddev_samp", aggregate(20)},
    {"var_pop", aggregate(21)},
    {"variance", aggregate(22)},
    {"var_samp", aggregate(22)},
    {"string_agg", aggregate(23)},
    {"row_number", window(0)},
    {"rank", window(1)},
    {"dense_rank", window(2)},
    {"percent_rank", window(3)},
    {"cume_dist", window(4)},
    {"ntile", window(5)},
    {"lag", window(6)},
    {"lead", window(7)},
    {"first_value", window(8)},
    {"last_value", window(9)},
    {"nth_value", window(10)},
    {"generate_series", table(2)},
    {"json_array_elements", table(3)},
    {"regexp_matches", table(4)},
    {"regexp_split_to_table", table(4)},
    {"unnest", table(5)},
});
//---------------------------------------------------------------------------
/// The functions of namespace "talvo"
const BuiltinNameTable extraFunctionNames = makeBuiltinNameTable({
    {"normalize_datetime", scalar(55)},
    {"plot", scalar(62)},
    {"plot_dataset", scalar(63)},
    {"plot_tuple", scalar(64)},
    {"split_part", scalar(83)},
    {"plot_agg", aggregate(24)},
    {"csvview", table(0)},
    {"kmeans", table(1)},
});
//---------------------------------------------------------------------------
/// The builtin type names and their type ids
const BuiltinNameTable builtinTypeNames = makeBuiltinNameTable({
    {"bigint", 5}, {"int8", 5}, {"bignumeric", 7}, {"integer", 4}, {"bit varying", 13}, {"interval", 18}, {"bit", 12}, {"json", 19}, {"bool", 2},
    {"jsonb", 20}, {"boolean", 2}, {"name", 11}, {"bytea", 22}, {"numeric", 6}, {"char", 10}, {"real", 8}, {"character varying", 11},
    {"smallint", 3}, {"character", 10}, {"text", 11}, {"date", 14}, {"time", 15}, {"decimal", 6}, {"timestamp", 16}, {"double precision", 8},
    {"timestamptz", 17}, {"float8", 8}, {"varbit", 13}, {"int", 4}, {"varchar", 11}, {"int2", 3}, {"array", 21}, {"int4", 4},
}, 0.9f);
//---------------------------------------------------------------------------
/// The operator texts and their operator codes; code 27 has no text
const BuiltinNameTable operatorNames = makeBuiltinNameTable({
    {"@", 0}, {"->", 1}, {"->>", 2}, {"&&", 3}, {"&", 4}, {"|", 5}, {"#", 6}, {"||/", 7}, {"||", 8}, {"@>", 9}, {"/", 10}, {"=", 11}, {"!", 12},
    {"!!", 13}, {">", 14}, {">=", 15}, {"~~*", 16}, {"<@", 17}, {"<", 18}, {"<=", 19}, {"~~", 20}, {"-", 21}, {"%", 22}, {"*", 23}, {"<>", 24},
    {"!=", 24}, {"!~~*", 25}, {"!~~", 26}, {"+", 28}, {"^", 29}, {"~", 30}, {"~*", 31}, {"!~*", 32}, {"!~", 33}, {"<<", 34}, {">>", 35}, {"|/", 36},
});
//---------------------------------------------------------------------------
/// The EXTRACT units and the operation codes of their extractions
const BuiltinNameTable extractUnitNames = makeBuiltinNameTable({
    {"century", 15}, {"day", 16}, {"decade", 17}, {"dow", 18}, {"doy", 19}, {"epoch", 20}, {"hour", 21}, {"isodow", 22}, {"isoyear", 23},
    {"microseconds", 24}, {"millennium", 25}, {"milliseconds", 26}, {"minute", 27}, {"month", 28}, {"quarter", 29}, {"second", 30},
    {"timezone", 31}, {"timezone_hour", 32}, {"timezone_minute", 33}, {"week", 34}, {"year", 35},
});
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool lookupBuiltinFunction(std::string_view name, BuiltinFunctionId& id, bool general) noexcept
// The general or the extra table
{
    // Just one table is searched, with no fallback to the other, so a caller that wants both
    // namespaces has to ask twice. "kmeans" is found only with general false, as table(1) = 3 + (1
    // << 8) = 259, while "split_part" is in both tables with the same id, 83 << 8 = 21248. A hit
    // does not say that the arguments fit.
    return lookupBuiltinName(general ? builtinFunctionNames : extraFunctionNames, name, id);
}
//---------------------------------------------------------------------------
bool lookupBuiltinTypeName(std::string_view name, SqlTypeId& id) noexcept
// The type-name table
{
    // The tables store uint32_t, so the number goes through a local before it becomes a SqlTypeId.
    // It can stay uninitialised because it is read only after a hit.
    uint32_t value;
    // Leaving here on a miss keeps id as the caller set it.
    if (!lookupBuiltinName(builtinTypeNames, name, value)) return false;
    // The cast is unchecked, so the numbers in the type table must stay equal to the SqlTypeId
    // values. Synonyms collapse here: "int", "int4" and "integer" all become 4, and "varchar",
    // "text" and "name" all become 11, so the id does not lead back to the spelling used. Only the
    // bare name matches; "numeric(10,2)" is a miss, and its modifier has to be split off first.
    id = static_cast<SqlTypeId>(value);
    return true;
}
//---------------------------------------------------------------------------
bool lookupOperatorName(std::string_view text, uint32_t& code) noexcept
// The operator table
{
    // The whole text must match, with no search for a longest prefix: "->" gives 1 and "->>" gives
    // 2, so the operator has to be cut out of the statement beforehand. "<>" and "!=" share code
    // 24. The operand count plays no part, so "-" is 21 as a sign and as a subtraction. Test the
    // returned bool and not the code, because 0 is a valid code, that of "@".
    return lookupBuiltinName(operatorNames, text, code);
}
//---------------------------------------------------------------------------
bool lookupExtractUnit(std::string_view unit, uint32_t& code) noexcept
// The EXTRACT-unit table
{
    // The unit must be spelled exactly as listed, and singular and plural are not interchangeable:
    // "second" gives 30 and "milliseconds" gives 26, but "seconds" and "millisecond" are misses.
    // The codes run from 15 to 35 and overlap the operator codes, so a number alone does not tell
    // its table: 16 is "day" here and "~~*" there.
    return lookupBuiltinName(extractUnitNames, unit, code);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
