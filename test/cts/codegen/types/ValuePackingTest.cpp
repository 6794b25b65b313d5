/*
 * Checks that a row hashes to the same value in generated code and in packValues, and pins the
 * hash itself. A row passes through hashOf directly, or through generatedHash, which evaluates
 * emitPacking with a PackingState. The reference functions fold and mix rebuild the expected
 * numbers for rows of one to five words. Further tests cover NULLs, special doubles, strings and
 * collations. The fixture keeps a transaction in scope while generated code runs.
 */
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/PackValues.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/transaction/Transaction.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <nmmintrin.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace valuepackingtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord nullableSmallInt = typeword::make(SqlTypeId::SmallInt, 0, 0, true);
constexpr TypeWord nullableBigInt = typeword::make(SqlTypeId::BigInt, 0, 0, true);
constexpr TypeWord nullableDouble = typeword::make(SqlTypeId::Double, 0, 0, true);
constexpr TypeWord nullableBool = typeword::make(SqlTypeId::Bool, 0, 0, true);
// Nullable like the four types above, as is char1Type below, because the grid makes a NULL of
// each. The timestamp type is not nullable.
constexpr TypeWord intervalType = typeword::make(SqlTypeId::Interval, 0, 0, true);
constexpr TypeWord timestampType = typeword::make(SqlTypeId::Timestamp);
constexpr TypeWord char1Type = typeword::make(SqlTypeId::Char1, 0, 0, true);
//---------------------------------------------------------------------------
/// The keys and constants of the hash, restated as the tests' reference
constexpr uint64_t k0 = 0xD6D018F5, k1 = 0xA2AA033B, k2 = 0x62992FC1, k3 = 0x30BC5B29;
// Added to k0 and k1 for the word that follows the first four; shorter rows do not use it.
constexpr uint64_t stepQ = 0xDEF35B010F796CA9;
//---------------------------------------------------------------------------
/// High half XOR low half of the 128-bit product
uint64_t fold(uint64_t a, uint64_t b) {
    // One factor is widened before the multiplication; a product of two 64-bit values would
    // otherwise lose its high half. For 2^32 and 2^33 the product is 2^65, so the high half is 2,
    // the low half 0 and the result 2.
    unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product >> 64) ^ static_cast<uint64_t>(product);
}
/// The final mix
uint64_t mix(uint64_t x) {
    // The multiplication wraps modulo 2^64, as unsigned arithmetic does. The shifts bring high
    // bits down into the low ones, before and after it.
    uint64_t y = (x ^ (x >> 37)) * 0x165667919E3779F9;
    return y ^ (y >> 32);
}
//---------------------------------------------------------------------------
/// The compile-time hash of a row without collations
uint64_t hashOf(const vector<Value>& row, bool crc) {
    vector<PackValueEntry> entries;
    // The empty braces give each value the default collation. The order of the row is kept;
    // sorting by width is left to packValues.
    for (const Value& value : row) entries.push_back({value, {}});
    return packValues(entries.data(), static_cast<uint32_t>(entries.size()), crc);
}
//---------------------------------------------------------------------------
/// The row that the generated hash packs
struct PackingState {
    /// The number of values
    uint32_t count;
    /// Is a single word hashed by the CRC?
    bool crc;
};
//---------------------------------------------------------------------------
/// The generated hash of all arguments
void emitPacking(void* state, SQLValue* arguments, SQLValue& output) {
    auto* packing = static_cast<const PackingState*>(state);
    vector<PackedValue> values;
    // Must mirror hashOf: same order and the default collation for each value, or the two hashes
    // could not be compared.
    for (uint32_t i = 0; i < packing->count; ++i) values.push_back({arguments[i], {}});
    // The hash is unsigned but travels as a BigInt, and it has no indicator because a hash exists
    // even for a row of NULLs.
    output = SQLValue{output.codegen, generateValuePacking(*output.codegen, values.data(), packing->count, packing->crc).id, SQLValue::noValue, typeword::make(SqlTypeId::BigInt), 0};
}
//---------------------------------------------------------------------------
/// Hashes rows in generated code inside a transaction
class ValuePackingTest : public ::testing::Test {
    protected:
    // Declared before the scope that points to it, so it is constructed first and destroyed last.
    Transaction transaction{nullptr};
    TransactionContextScope scope{&transaction};

    /// The generated hash of a row
    static uint64_t generatedHash(vector<Value> row, bool crc) {
        // The count in the state is also the number of arguments passed below, so emitPacking
        // never reads past them. For the empty row both are 0.
        PackingState state{static_cast<uint32_t>(row.size()), crc};
        // The cast back to unsigned restores the bits of a hash that came out as a negative
        // BigInt.
        return static_cast<uint64_t>(evaluateValueOperation(typeword::make(SqlTypeId::BigInt), state.count, row.data(), &emitPacking, &state, 0).getInt64());
    }
};
//---------------------------------------------------------------------------
/// Rows over every physical class, with NULLs, extremes, NaN, infinities and strings
vector<vector<Value>> rowGrid() {
    // Some rows sit at limits: texts of 12 and 13 bytes, and four and five BigInt values, between
    // which the hash takes up its extra step. The interval fills both halves of its 128 bits, and
    // the last row mixes widths with a string in between.
    return {
        {},
        {Value::makeInt32(integerType, 7)},
        {Value::makeNull(nullableInteger)},
        {Value::makeBool(boolType, true), Value::makeInt32(integerType, 5), Value::makeInt64(bigIntType, 9)},
        {Value::makeInt16(smallIntType, 1), Value::makeInt16(nullableSmallInt, -32768), Value::makeNull(nullableSmallInt)},
        {Value::makeBool(nullableBool, false), Value::makeNull(nullableBool), Value::makeBool(boolType, true), Value::makeBool(boolType, true), Value::makeBool(boolType, false)},
        {Value::makeDouble(doubleType, -0.0), Value::makeDouble(nullableDouble, nan("")), Value::makeDouble(doubleType, numeric_limits<double>::infinity()), Value::makeNull(nullableDouble)},
        {Value::makeInt128(intervalType, (int128(-3) << 64) | 12345), Value::makeNull(intervalType), Value::makeInt64(timestampType, 210866803200000000)},
        {Value::makeInt32(char1Type, 'x'), Value::makeInt32(dateType, 2460000), Value::makeNull(char1Type)},
        {Value::makeText(textType, ""), Value::makeText(nullableText, "a string longer than twelve bytes"), Value::makeNull(nullableText), Value::makeText(textType, "short")},
        {Value::makeText(textType, "twelve bytes"), Value::makeText(textType, "thirteen byte"), Value::makeText(nullableText, "Brand#45"), Value::makeNull(nullableText), Value::makeInt32(integerType, 49)},
        {Value::makeInt64(bigIntType, 1), Value::makeInt64(bigIntType, 2), Value::makeInt64(bigIntType, 3), Value::makeInt64(bigIntType, 4)},
        {Value::makeInt64(bigIntType, 1), Value::makeInt64(bigIntType, 2), Value::makeInt64(bigIntType, 3), Value::makeInt64(bigIntType, 4), Value::makeInt64(nullableBigInt, numeric_limits<int64_t>::min())},
        {Value::makeInt64(bigIntType, -1), Value::makeInt16(smallIntType, 2), Value::makeInt64(bigIntType, 3), Value::makeInt32(integerType, 4), Value::makeInt64(bigIntType, 5), Value::makeInt64(bigIntType, 6), Value::makeInt64(bigIntType, 7), Value::makeText(textType, "tail"), Value::makeInt64(bigIntType, 8)},
    };
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ValuePackingTest, GeneratedHashesEqualCompileTimeOnes) {
    int row = 0;
    for (const vector<Value>& values : rowGrid()) {
        // The rows have no names, so a counter from 0 identifies a failing one.
        SCOPED_TRACE("row " + to_string(row++));
        // Both settings run for all rows, although the flag matters for a single word; longer rows
        // must not be upset by it.
        for (bool crc : {false, true}) EXPECT_EQ(generatedHash(values, crc), hashOf(values, crc)) << crc;
    }
}
//---------------------------------------------------------------------------
TEST_F(ValuePackingTest, WordsAndTheirHashes)
// The packing into words and the hash of small word counts, restated
{
    // Two CRCs of the same word with different seeds form the high and the low half, and a
    // multiplication modulo 2^64 spreads them. The casts keep the 32 bits that a CRC has.
    uint64_t crcOf7 = ((uint64_t(uint32_t(_mm_crc32_u64(0xEBB47D73, 7))) << 32) | uint32_t(_mm_crc32_u64(0xDBE4CBB5, 7))) * 0x2545F4914F6CDD1D;
    EXPECT_EQ(hashOf({Value::makeInt32(integerType, 7)}, true), crcOf7);
    // Without the CRC, a single word is folded with k1 alone, as if a second word were 0.
    EXPECT_EQ(hashOf({Value::makeInt32(integerType, 7)}, false), mix(fold(7 ^ k0, k1)));
    // Two 16-bit values share one word, the first in the lowest bits: 1 and 2 give 0x00020001.
    EXPECT_EQ(hashOf({Value::makeInt16(smallIntType, 1), Value::makeInt16(smallIntType, 2)}, false), mix(fold(0x00020001 ^ k0, k1)));
    // Wider values come first, whatever the order of the row: the BigInt 9 is word one. The
    // integer 5 fills the low half of word two and the bool 1 follows above it. With two words the
    // CRC is not used, although the flag is set.
    uint64_t boolIntBigInt = mix(fold(9 ^ k0, 0x0000000100000005 ^ k1));
    EXPECT_EQ(hashOf({Value::makeBool(boolType, true), Value::makeInt32(integerType, 5), Value::makeInt64(bigIntType, 9)}, true), boolIntBigInt);
    vector<Value> words;
    for (int64_t w : {11, 12, 13, 14, 15}) words.push_back(Value::makeInt64(bigIntType, w));
    // Three words are read as two overlapping pairs, 11 with 12 and 12 with 13, so the middle word
    // enters twice.
    uint64_t three = mix(fold(11 ^ k0, 12 ^ k1) + fold(12 ^ k2, 13 ^ k3));
    EXPECT_EQ(hashOf({words.begin(), words.begin() + 3}, false), three);
    // Four words need no overlap. The sum is kept unmixed because the next hash continues from it.
    uint64_t four = fold(11 ^ k0, 12 ^ k1) + fold(13 ^ k2, 14 ^ k3);
    EXPECT_EQ(hashOf({words.begin(), words.begin() + 4}, false), mix(four));
    uint64_t five = mix(four);
    // The right side uses the mixed value of the first four words before the sum changes it, so
    // the fifth word depends on all earlier ones. A second mix ends the hash.
    five += fold((stepQ + k0) ^ 15, (stepQ + k1) ^ five);
    EXPECT_EQ(hashOf(words, false), mix(five));
}
//---------------------------------------------------------------------------
TEST_F(ValuePackingTest, NullsAndSpecialValues)
// NULL is the sign bit of its width; strings hash after the words, a NULL string unlike the empty one
{
    // NULL shares its bits with the smallest integer, so the two collide on purpose. Equal hashes
    // therefore do not prove equal values.
    EXPECT_EQ(hashOf({Value::makeNull(nullableInteger)}, false), hashOf({Value::makeInt32(integerType, numeric_limits<int32_t>::min())}, false));
    // The sign bit alone is also the bit pattern of -0.0. The next check shows that -0.0 is hashed
    // as 0, which keeps it apart from NULL and gives both zeros, which compare equal, one hash.
    EXPECT_EQ(hashOf({Value::makeNull(nullableDouble)}, true), hashOf({Value::makeInt64(bigIntType, numeric_limits<int64_t>::min())}, true));
    EXPECT_EQ(hashOf({Value::makeDouble(doubleType, -0.0)}, true), hashOf({Value::makeInt64(bigIntType, 0)}, true));
    // NaNs may differ in sign and payload bits, but all must land in one group and so need one
    // hash.
    EXPECT_EQ(hashOf({Value::makeDouble(doubleType, nan(""))}, false), hashOf({Value::makeDouble(doubleType, -nan("1"))}, false));
    // A row without words starts the string hash from 0.
    EXPECT_EQ(hashOf({Value::makeText(textType, "abc")}, false), TextRuntime::hash(RuntimeString::create("abc", 3, RuntimeString::Borrowed), 0));
    EXPECT_NE(hashOf({Value::makeNull(nullableText)}, false), hashOf({Value::makeText(textType, "")}, false));
    EXPECT_EQ(hashOf({Value::makeNull(nullableText)}, false), TextRuntime::hash(RuntimeString::nullMarker, 0));
    uint64_t words = hashOf({Value::makeInt32(integerType, 1)}, false);
    // The hash of the words becomes the seed of the string hash, even though the text stands first
    // in the row.
    EXPECT_EQ(hashOf({Value::makeText(textType, "x"), Value::makeInt32(integerType, 1)}, false), TextRuntime::hash(RuntimeString::create("x", 1, RuntimeString::Borrowed), words));
}
//---------------------------------------------------------------------------
TEST_F(ValuePackingTest, CollatedStringsHashByTheirElements)
// Texts equal under the collation hash equally, in generated code as at compile time
{
    Collation caseInsensitive = parseCollationName("en_US_CI");
    // Hashes one value under a collation at compile time, with the CRC off.
    auto hashUnder = [](const Collation& collation, const Value& value) {
        PackValueEntry entry{value, collation};
        return packValues(&entry, 1, false);
    };
    // The two spellings differ in case alone; the ß is the same in both.
    EXPECT_EQ(hashUnder(caseInsensitive, Value::makeText(textType, "Straße")), hashUnder(caseInsensitive, Value::makeText(textType, "STRAßE")));
    // Guards against a collated hash that ignores its text, which would pass the equality above.
    EXPECT_NE(hashUnder(caseInsensitive, Value::makeText(textType, "a")), hashUnder(caseInsensitive, Value::makeText(textType, "b")));
    EXPECT_NE(hashUnder(caseInsensitive, Value::makeNull(nullableText)), hashUnder(caseInsensitive, Value::makeText(nullableText, "")));
    // Under the default collation case matters again, so the equality above does come from the
    // collation.
    EXPECT_NE(hashUnder({}, Value::makeText(textType, "a")), hashUnder({}, Value::makeText(textType, "A")));
    EXPECT_EQ(hashUnder({}, Value::makeText(textType, "a")), hashOf({Value::makeText(textType, "a")}, false));
    struct State {
        Collation collation;
    } state{caseInsensitive};
    // Captures nothing, so that it can serve as a plain function pointer like the other callbacks;
    // the collation arrives through the state pointer.
    auto emit = [](void* s, SQLValue* arguments, SQLValue& output) {
        // Collations belong to single values: the integer gets the default, the text the one under
        // test.
        PackedValue values[2] = {{arguments[0], {}}, {arguments[1], static_cast<State*>(s)->collation}};
        output = SQLValue{output.codegen, generateValuePacking(*output.codegen, values, 2, true).id, SQLValue::noValue, bigIntType, 0};
    };
    for (const char* text : {"", "Mixed Case", "a string longer than twelve bytes", "ÄÖÜ"}) {
        SCOPED_TRACE(text);
        for (bool null : {false, true}) {
            // The type is nullable in both rounds, so the generated code has to decide by the
            // indicator. In the NULL round the text itself plays no part.
            Value row[2] = {Value::makeInt32(integerType, 3), null ? Value::makeNull(nullableText) : Value::makeText(nullableText, text)};
            PackValueEntry entries[2] = {{row[0], {}}, {row[1], caseInsensitive}};
            // The entries have to carry the same collations as the callback, and the CRC flag is
            // set on both sides, where the integer forms the single word before the string.
            EXPECT_EQ(static_cast<uint64_t>(evaluateValueOperation(bigIntType, 2, row, emit, &state, 0).getInt64()), packValues(entries, 2, true));
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
