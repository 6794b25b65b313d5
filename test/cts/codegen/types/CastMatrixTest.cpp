#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace castmatrixtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A nullable type word
constexpr TypeWord nullable(SqlTypeId id, uint32_t modifier1 = 0, uint16_t modifier2 = 0) { return typeword::make(id, modifier1, modifier2, true); }
//---------------------------------------------------------------------------
/// A type of the matrix and the texts of its values
struct GridType {
    /// The type
    TypeWord type;
    /// Texts of its values; each that the type's input rejects is left out
    vector<string> texts;
};
//---------------------------------------------------------------------------
/// The representative types with their value grids
vector<GridType> gridTypes() {
    string longText(300, 'x');
    longText += "ü";
    return {
        {nullable(SqlTypeId::Bool), {"true", "false"}},
        {nullable(SqlTypeId::SmallInt), {"0", "-32768", "32767", "7"}},
        {nullable(SqlTypeId::Integer), {"0", "-2147483648", "2147483647", "42"}},
        {nullable(SqlTypeId::BigInt), {"-9223372036854775808", "9223372036854775807", "1", "123456789012"}},
        {nullable(SqlTypeId::Numeric, 10, 2), {"0.00", "-99999999.99", "99999999.99", "1.50", "-0.05"}},
        {nullable(SqlTypeId::Numeric, 18, 0), {"999999999999999999", "-1", "0"}},
        {nullable(SqlTypeId::BigNumeric, 30, 5), {"1234567890123456789012345.12345", "12345678901234.5", "-2.5", "0"}},
        {nullable(SqlTypeId::Double), {"0", "-0", "NaN", "Infinity", "-Infinity", "1e308", "-2.5", "0.1", "4e9", "2.5"}},
        {nullable(SqlTypeId::Char1), {"a", "7", "é", " "}},
        {nullable(SqlTypeId::Char, 5), {"", "ab", "12345", "héllo", "t"}},
        {nullable(SqlTypeId::Text), {"", "42", "true", "1.5", "2024-02-29", "1 day", "{1,2}", "\\x0a", "101", "NaN", "{\"a\": 1}", "日本語", longText}},
        {nullable(SqlTypeId::Text, 5), {"", "abcde", "12", "ü"}},
        {nullable(SqlTypeId::Bit, 4), {"1010", "0000"}},
        {nullable(SqlTypeId::BitVar), {"", "1", "101010101"}},
        // The date and time inputs read no infinities
        {nullable(SqlTypeId::Date), {"2024-02-29", "4713-01-01 BC", "1970-01-01"}},
        {nullable(SqlTypeId::Time), {"00:00:00", "23:59:59.999999", "12:34:56"}},
        {nullable(SqlTypeId::Timestamp), {"2024-02-29 12:34:56.789", "1970-01-01 00:00:00", "99999-12-31 23:59:59", "4713-01-01 00:00:00 BC"}},
        {nullable(SqlTypeId::TimestampTZ), {"2024-02-29 12:34:56.789+00", "1969-12-31 23:00:00-05"}},
        {nullable(SqlTypeId::Interval), {"1 year 2 mons 3 days 04:05:06.789", "-1 mons", "00:00:00"}},
        {nullable(SqlTypeId::JSON), {"{\"a\": 1}", "[1, \"x\"]", "null", "\"s\"", "1.5"}},
        {nullable(SqlTypeId::JSONB), {"{\"a\": 1}", "[1, \"x\"]", "null", "true", "1.5"}},
        {nullable(SqlTypeId::ByteArray), {"\\x", "\\x00ff", "\\xdeadbeef"}},
        {typeword::arrayOf(nullable(SqlTypeId::Integer)), {"{}", "{1,NULL,3}"}},
        {typeword::arrayOf(nullable(SqlTypeId::Text)), {"{a,\"b c\",NULL}", "{}"}},
        {typeword::arrayOf(nullable(SqlTypeId::Double)), {"{1.5,NaN,-Infinity}"}},
    };
}
//---------------------------------------------------------------------------
/// The values of a grid type: NULL and every text, which its input must accept
vector<Value> gridValues(const GridType& grid) {
    vector<Value> values{Value::makeNull(grid.type)};
    for (const string& text : grid.texts) {
        try {
            values.push_back(Value::fromText(text.data(), text.size(), grid.type));
        } catch (const RuntimeException& e) {
            ADD_FAILURE() << sqlTypeSpelling(grid.type) << " rejects " << text << ": " << e.what();
        }
    }
    return values;
}
//---------------------------------------------------------------------------
/// Is the type char(1), char or text?
bool isString(TypeWord type) { return isTypeId(type, SqlTypeId::Char1) || isTypeId(type, SqlTypeId::Char) || isTypeId(type, SqlTypeId::Text); }
//---------------------------------------------------------------------------
/// How the cast is emitted
enum class Emit { Strict, Lenient, Checked };
//---------------------------------------------------------------------------
/// A cast to emit
struct MatrixCast {
    /// The target
    TypeWord target;
    /// How
    Emit emit;
};
//---------------------------------------------------------------------------
/// castValue or castValueChecked of argument 0; a checked failure is NULL
void emitMatrixCast(void* state, SQLValue* arguments, SQLValue& output) {
    auto* cast = static_cast<const MatrixCast*>(state);
    if (cast->emit != Emit::Checked) {
        output = castValue(arguments[0], cast->target, cast->emit == Emit::Strict ? 0 : 1);
        return;
    }
    IRBool failure;
    output = castValueChecked(arguments[0], cast->target, failure);
    if (failure.isPresent()) output.isNull = failure.orIfPresent(IRBool(output.codegen, output.isNull)).id;
}
//---------------------------------------------------------------------------
/// A result as text, or the SQLSTATE raised
struct Result {
    /// The value's text; "NULL" for NULL
    string text;
    /// The SQLSTATE raised; empty when none
    string state;
    /// The message raised
    string message;
    /// The value
    optional<Value> value;
};
//---------------------------------------------------------------------------
/// The generated cast of a value
Result runMatrixCast(const Value& from, TypeWord target, Emit emit) {
    Transaction transaction(nullptr);
    TransactionContextScope scope(&transaction);
    MatrixCast cast{target, emit};
    Value argument = from;
    try {
        Value value = evaluateValueOperation(target, 1, &argument, &emitMatrixCast, &cast, 0);
        return {value.toText(), {}, {}, value};
    } catch (const RuntimeException& e) {
        return {{}, e.sqlState(), e.what(), nullopt};
    }
}
//---------------------------------------------------------------------------
/// Value::castTo of a value
Result constantCast(const Value& from, TypeWord target) {
    Transaction transaction(nullptr);
    TransactionContextScope scope(&transaction);
    try {
        Value value = from.castTo(target);
        return {value.toText(), {}, {}, value};
    } catch (const RuntimeException& e) {
        return {{}, e.sqlState(), e.what(), nullopt};
    }
}
//---------------------------------------------------------------------------
/// A result for messages
string show(const Result& result) { return result.state.empty() ? result.text : "raised " + result.state + " " + result.message; }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CastMatrixTest, EveryCastAgreesWithConstantsInEveryMode)
// Strict agrees with Value::castTo, Lenient turns its failures into NULL,
// the checked cast gives exact images only, exact constant coercions agree,
// pairs without a cast raise 42846
{
    constexpr TypeWord text = typeword::make(SqlTypeId::Text, 0, 0, true);
    vector<GridType> grids = gridTypes();
    for (const GridType& source : grids) {
        vector<Value> values = gridValues(source);
        for (const GridType& destination : grids) {
            TypeWord target = destination.type;
            SCOPED_TRACE(sqlTypeSpelling(source.type) + " -> " + sqlTypeSpelling(target));
            bool relabel = (source.type | typeword::nullableBit) == (target | typeword::nullableBit);
            if (!relabel && !findCast(source.type, target)) {
                Result raised = runMatrixCast(values[1], target, Emit::Strict);
                EXPECT_EQ(raised.state, "42846");
                EXPECT_EQ(raised.message, "cannot cast type " + sqlTypeSpelling(source.type) + " to " + sqlTypeSpelling(target));
                EXPECT_EQ(runMatrixCast(values[1], target, Emit::Checked).text, "NULL");
                continue;
            }
            for (const Value& value : values) {
                SCOPED_TRACE(value.toText());
                Result strict = runMatrixCast(value, target, Emit::Strict);
                Result expected = constantCast(value, target);
                EXPECT_EQ(show(strict), show(expected));
                if (value.isNull) EXPECT_EQ(strict.text, "NULL");
                string failed = strict.state.empty() ? strict.text : "NULL";
                Result lenient = runMatrixCast(value, target, Emit::Lenient);
                // The bignumeric input raises bad integer digits in every mode
                bool bigNumericDigits = isTypeId(target, SqlTypeId::BigNumeric) && strict.state == "22P02";
                if (!(bigNumericDigits && lenient.state == "22P02")) EXPECT_EQ(show(lenient), failed);
                // The checked cast gives an exact image or reports a failure as NULL
                Result checked = runMatrixCast(value, target, Emit::Checked);
                if (!(bigNumericDigits && checked.state == "22P02")) EXPECT_TRUE(checked.state.empty()) << show(checked);
                if (checked.state.empty() && checked.text != "NULL") {
                    EXPECT_EQ(checked.text, strict.text) << "checked";
                    // Strings, bytea and doubles compare by their own rules, not by the
                    // source's; dates and times keep a part of a timestamp by design;
                    // text parses to the value of any of its spellings
                    bool comparable = !isString(source.type) && !isTypeId(target, SqlTypeId::Double) && !isTypeId(target, SqlTypeId::Date) && !isTypeId(target, SqlTypeId::Time) && !isTypeId(target, SqlTypeId::Char1) && !isTypeId(target, SqlTypeId::Char) && !isTypeId(target, SqlTypeId::Text) && !isTypeId(target, SqlTypeId::ByteArray);
                    Result back = comparable && findCast(target, source.type) ? runMatrixCast(*checked.value, source.type, Emit::Strict) : Result{};
                    if (back.value) EXPECT_TRUE(Value::equalsForGrouping(*back.value, value, nullptr)) << "checked image " << checked.text << " casts back to " << back.text;
                }
                Value coerced = value;
                if (!value.isNull && !(typeword::modifier1(target) && (isTypeId(target, SqlTypeId::Char) || isTypeId(target, SqlTypeId::Text))) && coerced.coerceTo(target, 0, 2) == 1)
                    EXPECT_EQ(show(strict), coerced.toText()) << "constant coercion";
            }
        }
        // Text round trips give the value back
        if (!findCast(source.type, text) || !findCast(text, source.type)) continue;
        for (const Value& value : values) {
            SCOPED_TRACE(sqlTypeSpelling(source.type) + " " + value.toText() + " through text");
            Result asText = runMatrixCast(value, text, Emit::Strict);
            ASSERT_TRUE(asText.value) << show(asText);
            Result back = runMatrixCast(*asText.value, source.type, Emit::Strict);
            EXPECT_EQ(show(back), value.toText());
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
