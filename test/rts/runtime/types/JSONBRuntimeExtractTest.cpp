/*
 * Checks how encoded jsonb values turn into SQL numbers, timestamps and characters, which type
 * words they get, and which paths a document yields. JSON text is encoded first and the bytes are
 * handed to the runtime; `convert` then folds the result, the status or the raised error into one
 * string, so a table row can state any outcome. The status byte is both input and output: zero on
 * entry makes a failed conversion raise, a non-zero value makes it report the failure there. The
 * last tests cover the mapping between types and extraction kinds and the walk over nested
 * containers.
 */
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/JSONBTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace jsonbruntimeextracttest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using typetest::jsonbBytes;
using typetest::jsonbHex;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Conversions, type words and path records of jsonb values
struct JSONBRuntimeExtractTest : typetest::JSONBRuntimeTestBase {
    /// Runs a conversion of the encoding of json with the entry status;
    /// "<result> status <s>", or the SQLSTATE and message it raises
    template <typename T>
    static string convert(function<T(RuntimeString, uint8_t*)> conversion, const string& json, uint8_t status) {
        // `status` is a copy, so the conversion writes into this call's own variable and the text
        // shows what it left there. After an exception the status is not shown. T has to be named
        // by the caller, since it cannot be deduced from a function pointer or lambda passed for a
        // `function`.
        try {
            // Empty text stands for a value of zero bytes and must bypass the encoder, because it
            // is no JSON.
            T result = conversion(persistent(json.empty() ? string() : encode(json)), &status);
            return to_string(result) + " status " + to_string(status);
        } catch (const RuntimeException& e) {
            return e.sqlState() + " " + e.what();
        }
    }
    /// A numeric type word of scale s
    static TypeWord numeric(uint16_t scale) { return typeword::make(SqlTypeId::Numeric, 18, scale); }
};
//---------------------------------------------------------------------------
/// One conversion case: the JSON text (empty: the empty value), the entry
/// status and the expected outcome
struct ConversionCase {
    const char* json;
    // Entry 1 ends as 2 on success and 4 on failure. Entry 0 stays 0 on success and raises on
    // failure. A JSON null gives 3 for either entry.
    uint8_t status;
    const char* outcome;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeExtractTest, ExtractInt) {
    // Numbers and strings follow the same rules. 3.0 has no fractional value and passes, while 2.9
    // is refused and not rounded. The smallest 64-bit value is accepted, and 1e19 lies beyond the
    // largest, about 9.22e18. The empty value is special: it fails with status 4 in reporting
    // mode, but in raising mode it returns 0 without an error. Entry status 5 shows that reporting
    // mode is not tied to the value 1.
    const ConversionCase cases[] = {
        {"5", 1, "5 status 2"},
        {"-300", 0, "-300 status 0"},
        {"\"42\"", 1, "42 status 2"},
        // A fraction fails as the value's text does as bigint input
        {"\"-12.75\"", 0, "22P02 invalid number format: non-integer value not allowed"},
        {"2.9", 0, "22P02 invalid number format: non-integer value not allowed"},
        {"-2.9", 0, "22P02 invalid number format: non-integer value not allowed"},
        {"2.9", 1, "0 status 4"},
        {"3.0", 0, "3 status 0"},
        {"1e19", 0, "22P02 invalid number format: value outside range"},
        {"-9223372036854775808", 0, "-9223372036854775808 status 0"},
        {"\" 17 \"", 1, "17 status 2"},
        {"true", 1, "0 status 4"},
        {"true", 5, "0 status 4"},
        {"null", 1, "0 status 3"},
        {"null", 0, "0 status 3"},
        {"", 1, "0 status 4"},
        {"", 0, "0 status 0"},
        {"[1]", 1, "0 status 4"},
    };
    for (auto& c : cases) EXPECT_EQ(convert<int64_t>(&JSONBRuntime::extractInt, c.json, c.status), c.outcome) << c.json << " " << int(c.status);
    // Raising mode reports the bigint input error
    EXPECT_EQ(convert<int64_t>(&JSONBRuntime::extractInt, "true", 0).substr(0, 5), "22P02");
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeExtractTest, ExtractDouble) {
    // `to_string` prints a double with six decimals, so 1.5 is expected as 1.500000. Strings are
    // parsed as numbers, exponents included.
    const ConversionCase cases[] = {
        {"1.5", 1, "1.500000 status 2"},
        {"0.1", 0, "0.100000 status 0"},
        {"\"12.50\"", 0, "12.500000 status 0"},
        {"\"-0.25\"", 0, "-0.250000 status 0"},
        {"-3", 0, "-3.000000 status 0"},
        {"\"2.5e3\"", 1, "2500.000000 status 2"},
        {"\"abc\"", 1, "0.000000 status 4"},
        {"null", 1, "0.000000 status 3"},
    };
    for (auto& c : cases) EXPECT_EQ(convert<double>(&JSONBRuntime::extractDouble, c.json, c.status), c.outcome) << c.json;
    EXPECT_EQ(convert<double>(&JSONBRuntime::extractDouble, "\"abc\"", 0).substr(0, 5), "22P02");
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeExtractTest, ExtractNumeric) {
    struct Case {
        const char* json;
        uint16_t scale;
        uint8_t status;
        const char* outcome;
    };
    // Results are integers scaled by the target: 12.5 at scale 2 is 1250. Strings must fit the
    // scale exactly, so "3.14159" fails at scale 2, but "12.50" passes at scale 1 because the
    // dropped digit is zero. JSON numbers are rounded instead, halves away from zero: -1.5 at
    // scale 0 gives -2 and 4.355 at scale 2 gives 436. Scaling can overflow even when the number
    // itself fits, as the largest 64-bit integer does at scale 1. "1.005e2" is 100.5 and hence
    // 1005.
    const Case cases[] = {
        {"\"12.5\"", 2, 1, "1250 status 2"},
        {"\"-12.5\"", 2, 0, "-1250 status 0"},
        {"\"3.14159\"", 2, 0, "22P02 invalid number format: loss of precision"},
        {"\"3.14159\"", 2, 1, "0 status 4"},
        {"\"12.50\"", 1, 0, "125 status 0"},
        {"7", 2, 0, "700 status 0"},
        {"-7", 2, 0, "-700 status 0"},
        {"1.25", 2, 0, "125 status 0"},
        {"-1.5", 0, 0, "-2 status 0"},
        {"4.35", 2, 0, "435 status 0"},
        {"4.355", 2, 0, "436 status 0"},
        {"1e19", 2, 0, "22003 numeric overflow"},
        {"9223372036854775807", 1, 0, "22003 numeric overflow"},
        {"\"1.005e2\"", 1, 1, "1005 status 2"},
        {"\"abc\"", 2, 1, "0 status 4"},
        {"null", 2, 1, "0 status 3"},
    };
    for (auto& c : cases) {
        TypeWord target = numeric(c.scale);
        // extractNumeric takes the target type as an extra argument; binding it here gives the
        // two-argument form that `convert` calls.
        auto conversion = [target](RuntimeString value, uint8_t* status) { return JSONBRuntime::extractNumeric(value, target, status); };
        EXPECT_EQ(convert<int64_t>(conversion, c.json, c.status), c.outcome) << c.json;
    }
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeExtractTest, ExtractTimestampAndChar1) {
    // A number is taken as the raw microsecond count, and a fraction in a numeric string is cut
    // off, unlike in extractInt. Date text counts from Julian day 0: 2000-01-01 is day 2451545, so
    // noon is (2451545 * 86400 + 43200) * 1000000. Negative counts fail and do not wrap around in
    // the unsigned result.
    const ConversionCase timestamps[] = {
        {"86400000000", 1, "86400000000 status 2"},
        {"\"1000.9\"", 0, "1000 status 0"},
        {"\"2000-01-01 12:00:00\"", 0, "211813531200000000 status 0"},
        {"-1", 1, "0 status 4"},
        {"\"not a time\"", 1, "0 status 4"},
    };
    for (auto& c : timestamps) EXPECT_EQ(convert<uint64_t>(&JSONBRuntime::extractTimestamp, c.json, c.status), c.outcome) << c.json;
    // The result is the code point, so the digit "7" gives 55 and not 7. Text of more than one
    // character fails.
    const ConversionCase chars[] = {
        {"\"a\"", 1, "97 status 2"},
        {"\"\\u00e9\"", 0, "233 status 0"},
        {"\"7\"", 0, "55 status 0"},
        {"\"ab\"", 1, "0 status 4"},
        {"null", 1, "0 status 3"},
    };
    for (auto& c : chars) EXPECT_EQ(convert<uint32_t>(&JSONBRuntime::extractChar1, c.json, c.status), c.outcome) << c.json;
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeExtractTest, ConversionsReleaseTemporaries) {
    // Twelve text bytes are inline, so the pool sees only the release of the value
    string bytes = encode("\"twelve bytes\"");
    // Each conversion gets a fresh temporary, because the one before has been consumed. The text
    // is no number, no time and longer than one character, so all five conversions fail; entry
    // status 1 turns that into status 4 instead of an exception, and the release is checked on the
    // failure path.
    auto expectReleased = [&](auto conversion) {
        RuntimeString value = RuntimeString::createCopy(bytes.data(), static_cast<uint32_t>(bytes.size()), RuntimeString::Temporary);
        // The address must be saved before the conversion gives the block back.
        const char* block = value.data();
        uint8_t status = 1;
        conversion(value, &status);
        EXPECT_EQ(status, 4);
        EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(bytes.size())));
    };
    expectReleased(&JSONBRuntime::extractInt);
    expectReleased(&JSONBRuntime::extractDouble);
    expectReleased(&JSONBRuntime::extractTimestamp);
    expectReleased(&JSONBRuntime::extractChar1);
    expectReleased([](RuntimeString value, uint8_t* status) { return JSONBRuntime::extractNumeric(value, typeword::make(SqlTypeId::Numeric, 18, 2), status); });
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeExtractTest, ValueTypeWords) {
    auto nullable = [](SqlTypeId id, uint16_t scale = 0) { return typeword::make(id, id == SqlTypeId::Numeric ? 18 : 0, scale, true); };
    struct Case {
        const char* json;
        TypeWord type;
    };
    // A string's type depends on its content: "12.50" is numeric with scale 2, a single character
    // is Char1 and longer text is Text. JSON null is typed as Bool, and objects and arrays stay
    // JSONB.
    const Case cases[] = {
        {"{}", nullable(SqlTypeId::JSONB)},
        {"[1]", nullable(SqlTypeId::JSONB)},
        {"null", nullable(SqlTypeId::Bool)},
        {"false", nullable(SqlTypeId::Bool)},
        {"1.5", nullable(SqlTypeId::Double)},
        {"0.1", nullable(SqlTypeId::Double)},
        {"\"12.50\"", nullable(SqlTypeId::Numeric, 2)},
        {"\"-3\"", nullable(SqlTypeId::Numeric, 0)},
        {"\"x\"", nullable(SqlTypeId::Char1)},
        {"\"xy\"", nullable(SqlTypeId::Text)},
        {"-5", nullable(SqlTypeId::BigInt)},
        {"500", nullable(SqlTypeId::BigInt)},
    };
    for (auto& c : cases) {
        // The type is decided from the first two bytes alone. The appended zero supplies the
        // second one where the encoding is a single byte.
        string bytes = encode(c.json) + '\0';
        EXPECT_EQ(JSONBRuntime::valueTypeWord(bytes[0], bytes[1]), c.type) << c.json;
    }
    // These header bytes are passed directly, without JSON text to encode. The word is nullable
    // even for an unknown type.
    EXPECT_EQ(JSONBRuntime::valueTypeWord(0x08, 0), nullable(SqlTypeId::Timestamp));
    EXPECT_EQ(JSONBRuntime::valueTypeWord(0x0A, 0), nullable(SqlTypeId::Unknown));
    EXPECT_EQ(JSONBRuntime::valueTypeWord(0xC3, 0), nullable(SqlTypeId::Unknown));
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeExtractTest, ExtractionKindsAreInverse) {
    struct Case {
        SqlTypeId type;
        uint32_t scale;
        int32_t kind;
    };
    // Numeric takes one kind per scale, starting at 7, so scale 18 is 7 + 18 = 25, the last valid
    // kind. Both directions are checked for each row: type and scale to kind, and kind back to a
    // nullable type word.
    const Case cases[] = {
        {SqlTypeId::Bool, 0, 0}, {SqlTypeId::Double, 0, 1}, {SqlTypeId::Text, 0, 2}, {SqlTypeId::BigInt, 0, 3}, {SqlTypeId::JSONB, 0, 4}, {SqlTypeId::Timestamp, 0, 5}, {SqlTypeId::Char1, 0, 6}, {SqlTypeId::Numeric, 0, 7}, {SqlTypeId::Numeric, 18, 25},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(jsonbExtractionKind(c.type, c.scale), c.kind);
        TypeWord type = jsonbExtractionTypeWord(c.kind);
        EXPECT_EQ(typeword::id(type), static_cast<uint8_t>(c.type));
        EXPECT_EQ(typeword::modifier2(type), c.scale);
        EXPECT_TRUE(typeword::isNullable(type));
    }
    // Types without a kind and scales above 18 give -1. Fed back below, -1 maps to the Unknown
    // type, as does 26, the first number past the range.
    EXPECT_EQ(jsonbExtractionKind(SqlTypeId::Integer, 0), -1);
    EXPECT_EQ(jsonbExtractionKind(SqlTypeId::Numeric, 19), -1);
    for (int32_t kind : {-1, 26, 1000}) EXPECT_EQ(jsonbExtractionTypeWord(kind), typeword::make(SqlTypeId::Unknown, 0, 0, true)) << kind;
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeExtractTest, CollectPaths) {
    auto collect = [this](const string& json) {
        vector<JSONBPathRecord> records;
        JSONBRuntime::collectPaths(persistent(encode(json)), records);
        vector<string> shown;
        // Each record is shown as its type code and the path bytes in hex, so a mismatch can be
        // read in the failure output.
        for (auto& record : records) shown.push_back(to_string(record.typeCode) + ": " + jsonbHex(record.path));
        return shown;
    };
    // A path starts with its number of steps, low byte first, and each step ends with a zero byte.
    // Array positions are written as digits, so the second element is 02 00, "a", "1". The array
    // has its own record ahead of its elements.
    EXPECT_EQ(collect("{\"a\": [10, 20]}"), (vector<string>{"160: 01 00 61 00", "64: 02 00 61 00 30 00", "64: 02 00 61 00 31 00"}));
    EXPECT_EQ(collect("[{\"k\": \"v\"}, {}, 1.5, \"2.50\", null, \"ab\", [[true]]]"),
              (vector<string>{"128: 01 00 30 00", "9: 02 00 30 00 6B 00", "128: 01 00 31 00", "5: 01 00 32 00", "518: 01 00 33 00", "0: 01 00 34 00", "32: 01 00 35 00", "160: 01 00 36 00", "160: 02 00 36 00 30 00", "1: 03 00 36 00 30 00 30 00"}));
    // The root value has no path, so a scalar, an empty array and the empty value yield no
    // records.
    EXPECT_TRUE(collect("5").empty());
    EXPECT_TRUE(collect("[]").empty());
    EXPECT_TRUE(collect("").empty());

    // Bytes that are no document raise and append nothing, not even the paths walked before the fault
    string valid = encode("[1, [2, 3]]");
    // One record is already present, so the size check below can tell "nothing appended" from
    // "cleared". Dropping the last byte damages only the innermost tail, after earlier elements
    // could have been walked.
    vector<JSONBPathRecord> records(1);
    try {
        JSONBRuntime::collectPaths(persistent(valid.substr(0, valid.size() - 1)), records);
        ADD_FAILURE() << "a truncated document was walked";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "22P03");
    }
    EXPECT_EQ(records.size(), 1u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
