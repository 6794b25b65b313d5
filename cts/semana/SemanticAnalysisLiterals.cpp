/*
 * Turns literals, parameter references and session value functions into typed expressions:
 * constants, parameters or operations without arguments. The type of a number follows from its
 * spelling, and the same digit-counting rule serves numeric literals and text that is to be read
 * as a decimal. Constants of date and time types additionally leave an entry in nameReferences
 * that pairs their token with a quoted ISO spelling. Parameter references share parameterTypes,
 * which grows to the highest number seen so far.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include "cts/sqlparser/LiteralDecoder.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
// Literals, parameters and the SQL value functions
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisLiteralsSource = "cts/semana/SemanticAnalysisLiterals";
/// The highest parameter number
constexpr int32_t semanticAnalysisMaxParameter = 32767;
/// The largest precision of a Numeric
constexpr uint32_t literalMaxNumericDigits = 18;
/// The largest precision of a scaled number
constexpr uint32_t literalMaxDigits = 38;
//---------------------------------------------------------------------------
/// The first and last interval field of each IntervalSpec variant
constexpr IntervalRuntime::Field literalIntervalFields[13][2] = {
    {IntervalRuntime::Day, IntervalRuntime::Day}, {IntervalRuntime::Day, IntervalRuntime::Hour}, {IntervalRuntime::Day, IntervalRuntime::Minute}, {IntervalRuntime::Day, IntervalRuntime::Second}, {IntervalRuntime::Hour, IntervalRuntime::Hour}, {IntervalRuntime::Hour, IntervalRuntime::Minute}, {IntervalRuntime::Hour, IntervalRuntime::Second}, {IntervalRuntime::Minute, IntervalRuntime::Minute}, {IntervalRuntime::Minute, IntervalRuntime::Second}, {IntervalRuntime::Month, IntervalRuntime::Month}, {IntervalRuntime::Second, IntervalRuntime::Second}, {IntervalRuntime::Year, IntervalRuntime::Year}, {IntervalRuntime::Year, IntervalRuntime::Month}};
//---------------------------------------------------------------------------
/// The decoded, UTF-8 checked text of a literal's token (child 1)
std::string literalText(const ParseNode& literal) {
    // Child 1 is the token in the variants that have one; child 0, where present, holds a type or
    // an interval qualifier instead.
    const ParseNode* token = literal.child(1);
    if (!token) SemanticAnalysis::invalidAstNode();
    return SemanticAnalysis::identifierText(*token);
}
//---------------------------------------------------------------------------
/// Does the text input of the type read the session's TimeZone or DateStyle?
bool isDateTimeType(TypeWord type) {
    // Arrays answer false even when their elements are dates, and so does Interval, so neither
    // gets a replacement spelling.
    auto id = static_cast<SqlTypeId>(typeword::id(type));
    return !typeword::isArray(type) && (id == SqlTypeId::Date || id == SqlTypeId::Time || id == SqlTypeId::Timestamp || id == SqlTypeId::TimestampTZ);
}
//---------------------------------------------------------------------------
/// An owned constant
AnalyzedExpression constantOf(Value&& value) {
    return AnalyzedExpression(std::make_unique<ConstExpression>(std::move(value)));
}
//---------------------------------------------------------------------------
/// The type of a numeric literal with a point or an exponent
TypeWord fractionalLiteralType(const std::string& text) {
    // An exponent decides for Double before any digits are counted, so 1e2 is a Double although
    // its value is whole.
    if (text.find_first_of("eE") != std::string::npos) return typeword::make(SqlTypeId::Double);
    auto point = text.rfind('.');
    if (point == std::string::npos) return typeword::make(SqlTypeId::Double);
    // Everything but the point counts as a digit, so the text must come without sign or blanks.
    // For 12.34 the size is 5, digits is 4, point is 2 and scale is 2, which gives Numeric(4,2).
    // Leading zeros count too: 007.5 has precision 4.
    uint32_t digits = static_cast<uint32_t>(text.size() - 1);
    if (digits > literalMaxDigits) return typeword::make(SqlTypeId::Double);
    auto scale = static_cast<uint16_t>(digits - point);
    // Up to 18 digits give Numeric and 19 to 38 give BigNumeric; longer texts have already left as
    // Double.
    return typeword::make(digits > literalMaxNumericDigits ? SqlTypeId::BigNumeric : SqlTypeId::Numeric, digits, scale);
}
//---------------------------------------------------------------------------
/// The smallest integer constant for a 64-bit value
Value integerValue(int64_t value) {
    // 2147483647 is still an Integer, while 2147483648 becomes a BigInt.
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) return Value::makeInt32(typeword::make(SqlTypeId::Integer), static_cast<int32_t>(value));
    return Value::makeInt64(typeword::make(SqlTypeId::BigInt), value);
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
/// The bit string of a hexadecimal literal, four bits a digit
Value hexBitValue(const std::string& text) {
    std::string bits;
    bits.reserve(text.size() * 4);
    for (char c : text) {
        // Both letter cases are accepted, and -1 marks a character that is no hexadecimal digit.
        int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (digit < 0) throw RuntimeException(sqlstate::InvalidTextRepresentation, formatText(sourceMessage(semanticAnalysisLiteralsSource, "\"{0}\" is not a valid hexadecimal digit"), std::string(1, c)));
        // The highest bit goes first, so A gives 1010 and the text 1F gives 00011111 of type
        // Bit(8). Leading zero bits stay, since the length is part of the type.
        for (int bit = 3; bit >= 0; --bit) bits.push_back((digit >> bit) & 1 ? '1' : '0');
    }
    return Value::fromText(bits.data(), bits.size(), typeword::make(SqlTypeId::Bit, static_cast<uint32_t>(bits.size())));
}
//---------------------------------------------------------------------------
/// An interval literal with its qualifier's field range
Value qualifiedIntervalValue(const ParseNode& spec, const std::string& text) {
    uint32_t variant = spec.variant();
    // The widest range, Year to Second, stays in force when the variant lies past the end of the
    // table.
    IntervalRuntime::Field first = IntervalRuntime::Year, last = IntervalRuntime::Second;
    if (variant < std::size(literalIntervalFields)) {
        // The variant is the row index, so the row order must match the IntervalSpec codes:
        // variant 3 reads Day to Second.
        first = literalIntervalFields[variant][0];
        last = literalIntervalFields[variant][1];
    }
    IntervalValue interval = IntervalRuntime::inputQualified(text.data(), text.data() + text.size(), first, last);
    int128 bits;
    // The constant carries the interval as the raw bytes of a 128-bit integer. The copy reads
    // sizeof(int128) bytes from the interval, so IntervalValue must not become smaller than that.
    std::memcpy(&bits, &interval, sizeof(bits));
    return Value::makeInt128(typeword::make(SqlTypeId::Interval), bits);
}
//---------------------------------------------------------------------------
/// An operation without arguments
AnalyzedExpression nullaryOperation(uint32_t operation) {
    return AnalyzedExpression(std::make_unique<NaryExpression>(operation, std::vector<ExpressionPtr>{}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<ConstExpression> makeIntegerConstant(int32_t value)
// Not nullable
{
    return std::make_unique<ConstExpression>(Value::makeInt32(typeword::make(SqlTypeId::Integer), value));
}
//---------------------------------------------------------------------------
TypeWord decimalTextType(std::string_view text)
// The type of the digits as a numeric literal with a point; an unsigned
// exponent, as numeric input reads it, moves the point to the right
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // One sign at most is dropped, because it must not count as a digit of the precision. A second
    // sign stays in the text and fails the digit check below.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    size_t exponentStart = text.find_first_of("eE");
    // Without an exponent exponentStart is npos, and substr then returns the whole text as the
    // mantissa.
    std::string_view mantissa = text.substr(0, exponentStart);
    size_t shift = 0;
    if (exponentStart != std::string_view::npos) {
        std::string_view exponent = text.substr(exponentStart + 1);
        // TypeWord(0) is the answer for a text that gets no decimal type. A signed exponent such
        // as 1e-2 ends here as well, and so does a bare 1e.
        if (exponent.empty() || !std::all_of(exponent.begin(), exponent.end(), digit)) return TypeWord(0);
        for (char c : exponent) {
            shift = shift * 10 + static_cast<size_t>(c - '0');
            // Tested after each digit, so a long exponent can neither overflow shift nor make the
            // zero padding below large.
            if (shift > literalMaxDigits) return TypeWord(0);
        }
    }
    size_t point = mantissa.find('.');
    std::string_view whole = mantissa.substr(0, point), fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    // Rejects an empty mantissa and a lone point, but accepts a missing whole or fraction part, as
    // in .5 or 5. with its point. A second point lands in fraction and fails there as a non-digit.
    if (whole.size() + fraction.size() == 0 || !std::all_of(whole.begin(), whole.end(), digit) || !std::all_of(fraction.begin(), fraction.end(), digit)) return TypeWord(0);
    std::string literal(whole);
    // Moves the point right by shift places. For 12.345e1 one fraction digit passes to the left,
    // giving 123.45 and Numeric(5,2). For 1.5e3 the fraction is used up and two zeros are
    // appended, giving 1500. with precision 4 and scale 0.
    literal.append(fraction.substr(0, std::min(shift, fraction.size())));
    if (shift > fraction.size()) literal.append(shift - fraction.size(), '0');
    literal += '.';
    if (shift < fraction.size()) literal.append(fraction.substr(shift));
    TypeWord type = fractionalLiteralType(literal);
    // The rebuilt text has a point and no exponent, so Double can only mean more than 38 digits.
    // 1e38 is such a case, with a 1 and 38 zeros.
    return isTypeId(type, SqlTypeId::Double) ? TypeWord(0) : type;
}
//---------------------------------------------------------------------------
TypeWord spelledLiteralType(TypeWord common, std::string_view text)
// Bit strings of other lengths meet the common type in bit varying
{
    if (typeword::isArray(common)) return TypeWord(0);
    // The text's own precision and scale are wanted here, not those of the common type.
    if (isTypeId(common, SqlTypeId::Numeric) || isTypeId(common, SqlTypeId::BigNumeric)) return decimalTextType(text);
    if (!isTypeId(common, SqlTypeId::Bit) && !isTypeId(common, SqlTypeId::BitVar)) return TypeWord(0);
    // The size limit keeps the cast to uint32_t below exact, and an empty text or any character
    // other than 0 and 1 yields no type. The text 101 becomes Bit(3).
    if (text.empty() || text.size() > 0xFFFFFFFEu || !std::all_of(text.begin(), text.end(), [](char c) { return c == '0' || c == '1'; })) return TypeWord(0);
    return typeword::make(SqlTypeId::Bit, static_cast<uint32_t>(text.size()));
}
//---------------------------------------------------------------------------
Value integerLiteralValueOf(std::string_view text)
// Integer, BigInt or, beyond 64 bits, BigNumeric
{
    // The view borrows the caller's bytes, so text has to stay alive until the input functions
    // below have read it.
    auto view = RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Borrowed);
    // Any 18 digits fit into 64 bits, the largest being 999999999999999999, so this path needs no
    // range check. Nineteen characters may not fit and take the 128-bit path.
    if (text.size() <= 18) return integerValue(BigIntRuntime::input(view, typeword::make(SqlTypeId::BigInt), nullptr));
    TypeWord wide = typeword::make(SqlTypeId::BigNumeric, std::min<uint32_t>(static_cast<uint32_t>(text.size()), literalMaxDigits), 0);
    int128 value = BigNumericRuntime::input(view, wide, nullptr);
    // The input reads up to the 128-bit range, beyond the 38 digits of the type
    int128 limit = 1;
    // The loop ends at 10^38, which still fits into a signed 128-bit integer; one more factor of
    // ten would overflow.
    for (uint32_t i = 0; i < literalMaxDigits; ++i) limit *= 10;
    if (value >= limit || value <= -limit) throw RuntimeException(sqlstate::NumericValueOutOfRange, sourceMessage(semanticAnalysisLiteralsSource, "value overflows numeric format"));
    // The length of the text only chose the path, the value chooses the type. A 5 written with
    // twenty leading zeros comes back as an Integer and 9223372036854775807 as a BigInt, whereas
    // 9223372036854775808 stays a BigNumeric of precision 19.
    if (value >= std::numeric_limits<int64_t>::min() && value <= std::numeric_limits<int64_t>::max()) return integerValue(static_cast<int64_t>(value));
    return Value::makeInt128(wide, value);
}
//---------------------------------------------------------------------------
std::unique_ptr<ConstExpression> makeTextConstant(const char* bytes, uint64_t length)
// A copy of the bytes, not nullable
{
    return std::make_unique<ConstExpression>(Value::makeText(typeword::make(SqlTypeId::Text), std::string_view(bytes, length)));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::recordDateTimeLiteral(const ParseNode& token, const Value& value)
// The ISO output reads back alike under every DateStyle; a timestamptz
// carries its offset, so the TimeZone does not matter either
{
    // Callers may pass any constant: other types and NULL simply record nothing.
    if (!isDateTimeType(value.type) || value.isNull) return;
    std::string replacement = "'";
    for (char c : value.toText()) {
        // Quotes inside the text are doubled, so the replacement remains one well-formed string
        // literal.
        if (c == '\'') replacement += c;
        replacement += c;
    }
    replacement += '\'';
    nameReferences.push_back(NameReference{token.text, 0, token.length, std::move(replacement)});
}
//---------------------------------------------------------------------------
void SemanticAnalysis::recordDateTimeLiteral(const ParseNode& expression, TypeWord type)
// The literal's text read as the type, as the coercion reads it
{
    // Variant 10 is the plain string literal. Those with a written type are recorded by
    // analyzeLiteral itself, from the value it has just built.
    if (!isDateTimeType(type) || expression.kind() != ParseNodeKind::Literal || expression.variant() != 10 || !expression.child(1)) return;
    std::string text = literalText(expression);
    std::optional<Value> value;
    try {
        // The type is read without its nullable flag. The optional lets the value be built inside
        // the try block and used after it.
        value.emplace(Value::fromText(text.data(), text.size(), typeword::withNullable(type, false)));
    } catch (const RuntimeException&) {
        // A text that does not read as the type is no error here; it leaves without an entry.
        return;
    }
    recordDateTimeLiteral(*expression.child(1), *value);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeLiteral(AnalyzedExpression& out, const ParseNode& literal)
// By the literal's variant
{
    switch (literal.variant()) {
        case 0: {
            std::string text = literalText(literal);
            // One bit per character, so the text 101 has the type Bit(3).
            out = constantOf(Value::fromText(text.data(), text.size(), typeword::make(SqlTypeId::Bit, static_cast<uint32_t>(text.size()))));
            return;
        }
        case 1: {
            std::string text = literalText(literal);
            // Child 0 is the optional qualifier; without it the text is read as a plain interval
            // with no field range.
            if (const ParseNode* spec = literal.child(0))
                out = constantOf(qualifiedIntervalValue(*spec, text));
            else
                out = constantOf(Value::fromText(text.data(), text.size(), typeword::make(SqlTypeId::Interval)));
            return;
        }
        case 2: {
            std::string text = literalText(literal);
            if (!literal.child(0)) invalidAstNode();
            // A type written without its length takes the text's, in characters as char(n) counts
            auto characters = TextRuntime::utf8CharacterCount(text.data(), static_cast<uint32_t>(text.size()));
            TypeWord type = resolveTypeName(*literal.child(0), static_cast<int32_t>(characters));
            out = constantOf(Value::fromText(text.data(), text.size(), type));
            // The cast holds because constantOf, one line above, puts a ConstExpression into out.
            recordDateTimeLiteral(*literal.child(1), static_cast<ConstExpression&>(*out.expression).getValue());
            return;
        }
        case 3: throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisLiteralsSource, "default not allowed here"));
        case 4:
        // Two variants share the line: 11 is true and 4 is false.
        case 11: out = AnalyzedExpression(makeBoolConstant(literal.variant() == 11)); return;
        case 5: {
            std::string text = literalText(literal);
            // The type is taken before the zero is inserted, because that zero would count as a
            // digit: .5 is Numeric(1,1), not Numeric(2,1).
            TypeWord type = fractionalLiteralType(text);
            // The number input wants a digit before the point
            if (text.front() == '.') text.insert(text.begin(), '0');
            out = constantOf(Value::fromText(text.data(), text.size(), type));
            return;
        }
        case 6: {
            if (literal.child(3)) throw RuntimeException(sqlstate::InvalidParameterValue, sourceMessage(semanticAnalysisLiteralsSource, "type modifier cannot have ORDER BY"));
            std::string text = literalText(literal);
            if (!literal.child(0)) invalidAstNode();
            // The type name arrives as a column reference here, with child 2 holding its
            // modifiers, so it is resolved by name and not through resolveTypeName as in variant
            // 2.
            TypeWord type = typeFromName(objectNameFromColumnRef(*literal.child(0)), literal.child(2));
            out = constantOf(Value::fromText(text.data(), text.size(), type));
            recordDateTimeLiteral(*literal.child(1), static_cast<ConstExpression&>(*out.expression).getValue());
            return;
        }
        case 7: out = constantOf(hexBitValue(literalText(literal))); return;
        case 8:
            // Without its token the literal is the implicit count of FETCH FIRST
            if (!literal.child(1)) {
                out = AnalyzedExpression(makeIntegerConstant(1));
                return;
            }
            out = constantOf(integerLiteralValueOf(literalText(literal)));
            return;
        case 9: out = AnalyzedExpression(makeNullConstant(typeword::make(SqlTypeId::Unknown, 0, 0, true))); return;
        // NULL starts out as a nullable Unknown, as nothing in the literal itself says more about
        // its type.
        case 10: {
            std::string text = literalText(literal);
            out = AnalyzedExpression(makeTextConstant(text.data(), text.size()));
            return;
        }
        default: invalidAstNode();
    }
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeParamRef(AnalyzedExpression& out, const ParseNode& paramRef)
// The number's current type; unknown entries are added up to it
{
    if (paramRef.child(1)) notImplemented("indirections not implemented yet");
    if (!paramRef.child(0)) invalidAstNode();
    auto invalid = [](const std::string& shown) { return RuntimeException(sqlstate::UndefinedParameter, formatText(sourceMessage(semanticAnalysisLiteralsSource, "invalid parameter value \"{0}\""), shown)); };
    // A number beyond 32 bits is as undefined as one beyond the limit
    int32_t number = 0;
    // A failed integer conversion is reported as an undefined parameter that shows the number as
    // written, since no int32_t exists to print.
    try {
        number = integerLiteralValue(*paramRef.child(0));
    } catch (const RuntimeException&) {
        throw invalid(identifierText(*paramRef.child(0)));
    }
    // The range test precedes the cast and the resize, so parameterTypes never grows past 32767
    // entries here. It also precedes the refusal below, so number 0 gets the invalid value message
    // even where parameters are refused.
    if (number < 1 || number > semanticAnalysisMaxParameter) throw invalid(std::to_string(number));
    if (parametersRefused) throw RuntimeException(sqlstate::UndefinedParameter, formatText(sourceMessage(semanticAnalysisLiteralsSource, "there is no parameter ${0}"), number));
    auto count = static_cast<uint32_t>(number);
    // If $3 is met first, the entries for $1 and $2 are created with it, holding only the nullable
    // bit until a type is known. The vector is not shrunk for a lower number.
    if (parameterTypes.size() < count) parameterTypes.resize(count, typeword::nullableBit);
    // Numbers count from 1 and indexes from 0, so $1 uses entry 0.
    out = AnalyzedExpression(std::make_unique<ParamExpression>(count - 1, parameterTypes[count - 1]));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeSystemParameter(AnalyzedExpression& out, const ParseNode& systemParameter)
// Session names become text constants, the clocks operations
{
    // The bytes are copied into the constant, so the settings and catalog strings need not outlive
    // the expression.
    auto text = [&](const std::string& value) { out = AnalyzedExpression(makeTextConstant(value.data(), value.size())); };
    switch (systemParameter.variant()) {
        case 0: text(settings->database); return;
        case 1: out = nullaryOperation(operation::LocalDate); return;
        case 3: {
            // The first schema of the search path that exists, NULL when none
            // does; a pg_catalog that the path does not name comes first implicitly
            auto& path = settings->searchPath;
            // Index 0 of searchNamespaces is skipped when it is the implicit pg_catalog. With a
            // path of just public, the list is pg_catalog, public and the answer is entry 1; if
            // the path names pg_catalog itself, entry 0 counts.
            size_t first = (std::find(path.begin(), path.end(), "pg_catalog") == path.end()) ? 1 : 0;
            // Covers a path whose schemas are all absent, where only the implicit entry or nothing
            // is left to index.
            if (first >= resolved.searchNamespaces.size()) {
                out = AnalyzedExpression(makeNullConstant(typeword::withNullable(typeword::make(SqlTypeId::Text), true)));
                return;
            }
            text(schema.getCatalog()->namespaces.at(resolved.searchNamespaces[first]).name);
            return;
        }
        case 4:
        case 7: out = nullaryOperation(operation::LocalTime); return;
        case 5: out = nullaryOperation(operation::CurrentTimestamp); return;
        case 8: out = nullaryOperation(operation::LocalTimestamp); return;
        case 2:
        case 6:
        case 9:
        case 10: text(settings->user); return;
        default: invalidAstNode();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
