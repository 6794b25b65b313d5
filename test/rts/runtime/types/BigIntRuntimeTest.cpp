/*
 * Checks the 64-bit integer runtime: reading and writing text, rounding to decimal places and
 * probing a hashed IN-list table. Several tests walk a table of cases, name the current case
 * through SCOPED_TRACE and compare with fixed expectations, while the last one compares with
 * arbitrary-precision arithmetic. The fixture owns a transaction and makes it current, and the
 * release checks ask that transaction's pool whether a block came back. The input table serves two
 * tests, one for the raising mode and one for the error flag, so a row must hold in both.
 */
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/ExactRounding.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace bigintruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const char* const noDigits = "invalid number format: no digits found";
const char* const outsideRange = "invalid number format: value outside range";
const char* const invalidCharacters = "invalid number format: invalid characters";
const char* const nonInteger = "invalid number format: non-integer value not allowed";
//---------------------------------------------------------------------------
/// A current transaction for temporary texts
struct BigIntRuntimeTest : ::testing::Test {
    // Declared before the scope, which is given its address: members are built in this order and
    // destroyed in reverse, so the scope ends while the transaction still exists.
    Transaction transaction{nullptr};
    TransactionContextScope scope{&transaction};

    /// A borrowed text
    static RuntimeString borrowed(const string& text) { return RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Borrowed); }
    /// Was the block of length bytes given back to the pool? The pool hands
    /// a freed block out again at the next request of its size.
    bool isReleased(const void* block, uint32_t length) {
        // The block is given straight back, so the check takes nothing from the pool. It has to
        // follow the release directly, because another request of that size in between could take
        // the block first and turn the answer to false.
        void* again = transaction.memoryPool.allocate(length);
        transaction.memoryPool.deallocate(again, length);
        return again == block;
    }
};
//---------------------------------------------------------------------------
/// One input text and its value, or the message it is rejected with
struct InputCase {
    const char* text;
    // Rejected rows hold 0 here, because the flag mode returns 0 for them and its test compares
    // this field without looking at the message.
    int64_t value;
    // Null marks a text that must be accepted. The value cannot tell this, since 0 is also a valid
    // result, as for "-0".
    const char* message;
};
//---------------------------------------------------------------------------
const InputCase inputCases[] = {
    {"0", 0, nullptr},
    {"  -42  ", -42, nullptr},
    {"+7", 7, nullptr},
    {"-0", 0, nullptr},
    {"007", 7, nullptr},
    {"12.000", 12, nullptr},
    {"12.", 12, nullptr},
    {"1234567812345678", 1234567812345678, nullptr},
    {"9223372036854775807", numeric_limits<int64_t>::max(), nullptr},
    {"-9223372036854775808", numeric_limits<int64_t>::min(), nullptr},
    {"-9223372036854775807", -numeric_limits<int64_t>::max(), nullptr},
    {"", 0, noDigits},
    {"   ", 0, noDigits},
    {"-", 0, noDigits},
    {" + ", 0, noDigits},
    {"12.5", 0, nonInteger},
    {"12.05", 0, nonInteger},
    {"12..", 0, nonInteger},
    {"12a", 0, invalidCharacters},
    {"1 2", 0, invalidCharacters},
    {"\t12", 0, invalidCharacters},
    {"abc", 0, invalidCharacters},
    {".5", 0, invalidCharacters},
    {"--5", 0, invalidCharacters},
    {"- 5", 0, invalidCharacters},
    {"9223372036854775808", 0, outsideRange},
    {"-9223372036854775809", 0, outsideRange},
    {"18446744073709551615", 0, outsideRange},
    {"18446744073709551616", 0, outsideRange},
    {"-18446744073709551616", 0, outsideRange},
    {"123456789012345678901", 0, outsideRange},
};
//---------------------------------------------------------------------------
TEST_F(BigIntRuntimeTest, InputRaises)
// Without an error flag invalid text raises 22P02 with its message
{
    // The range rows lie around two limits. 9223372036854775808 is 2^63, one too large for a
    // positive value but accepted with a minus sign. 18446744073709551615 still fits an unsigned
    // 64-bit magnitude and 18446744073709551616 does not, yet both must give the same range
    // message. A fraction of zeros is dropped, so "12.000" reads as 12, while "12.05" is refused
    // as a non-integer.
    for (auto& c : inputCases) {
        SCOPED_TRACE(string("'") + c.text + "'");
        if (!c.message) {
            // The std::string made from c.text lives until the end of this full expression, so the
            // borrowed text has to be created inside the call that reads it. Kept in a variable,
            // it could point to freed bytes.
            EXPECT_EQ(BigIntRuntime::input(borrowed(c.text), 0, nullptr), c.value);
            continue;
        }
        try {
            BigIntRuntime::input(borrowed(c.text), 0, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.getCode(), sqlstate::InvalidTextRepresentation);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(BigIntRuntimeTest, InputSetsFlag)
// With an error flag invalid text sets it and gives 0; valid text clears it
{
    for (auto& c : inputCases) {
        SCOPED_TRACE(string("'") + c.text + "'");
        // Starts as the opposite of the expected flag, so a call that leaves the flag untouched
        // fails for valid and for invalid texts.
        bool error = !c.message;
        EXPECT_EQ(BigIntRuntime::input(borrowed(c.text), 0, &error), c.value);
        EXPECT_EQ(error, c.message != nullptr);
    }
}
//---------------------------------------------------------------------------
TEST_F(BigIntRuntimeTest, InputReleasesTemporaryText)
// The consumer releases a temporary text, also when it rejects it
{
    // The first text is valid and the second has a fraction other than zero, so the flagged call
    // is left once by success and once by rejection.
    for (const char* text : {"   123456789012345  ", "   123456789012.5  "}) {
        SCOPED_TRACE(text);
        RuntimeString value = RuntimeString::createCopy(text, static_cast<uint32_t>(strlen(text)), RuntimeString::Temporary);
        // Taken before the call, which is expected to give the block back. Afterwards the address
        // is compared but not read through.
        const void* block = value.data();
        bool error = false;
        BigIntRuntime::input(value, 0, &error);
        EXPECT_TRUE(isReleased(block, value.length()));
    }
    // Without a flag the rejection leaves by an exception, so the release must also happen on that
    // path.
    const char* text = "   123456789012.5  ";
    RuntimeString value = RuntimeString::createCopy(text, static_cast<uint32_t>(strlen(text)), RuntimeString::Temporary);
    const void* block = value.data();
    EXPECT_THROW(BigIntRuntime::input(value, 0, nullptr), RuntimeException);
    EXPECT_TRUE(isReleased(block, value.length()));
}
//---------------------------------------------------------------------------
/// One parser run: the text, the value, how many bytes it consumes, and the
/// message when it fails
struct ParseCase {
    string text;
    uint64_t value;
    // Counts the digits passed over, so "123x" gives 3 and stops at the x without an error.
    // Failing rows hold 0: the cursor must stand at the start even when twenty digits were looked
    // at before the overflow showed.
    size_t consumed;
    const char* message;
};
//---------------------------------------------------------------------------
TEST_F(BigIntRuntimeTest, ParseDecimalInteger)
// Chunk boundaries, the first non-digit, and the failures in both modes
{
    // The characters '/' and ':' are the ASCII neighbours of '0' and '9', so they catch a digit
    // test that is off by one at either end. Leading zeros do not count towards the range: 29
    // characters may still give 42.
    const ParseCase cases[] = {
        {"7", 7, 1, nullptr},
        {"1234567", 1234567, 7, nullptr},
        {"12345678", 12345678, 8, nullptr},
        {"123456789", 123456789, 9, nullptr},
        {"1234567890123456", 1234567890123456, 16, nullptr},
        {"12345678901234567", 12345678901234567, 17, nullptr},
        {"18446744073709551615", numeric_limits<uint64_t>::max(), 20, nullptr},
        {"00000000000000000000000000042", 42, 29, nullptr},
        {"123x", 123, 3, nullptr},
        {"12345678x9", 12345678, 8, nullptr},
        {"1234567/", 1234567, 7, nullptr},
        {"1234:5678", 1234, 4, nullptr},
        {"9.5", 9, 1, nullptr},
        {"", 0, 0, noDigits},
        {"x1", 0, 0, invalidCharacters},
        {"-1", 0, 0, invalidCharacters},
        {"18446744073709551616", 0, 0, outsideRange},
        {"99999999999999999999", 0, 0, outsideRange},
        {"100000000000000000000", 0, 0, outsideRange},
    };
    for (auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        // An exactly sized copy, so that a read beyond the text shows under a sanitizer
        vector<char> bytes(c.text.begin(), c.text.end());
        // For the empty text data() may be null. Begin then equals end, and the parser must report
        // missing digits without reading a byte.
        const char* begin = bytes.data();
        const char* end = begin + bytes.size();
        const char* cursor = begin;
        // In the quiet mode a failure shows as 0 with an unmoved cursor; the next check tells it
        // apart from a parsed number.
        EXPECT_EQ(parseDecimalInteger(cursor, end, false), c.value);
        EXPECT_EQ(static_cast<size_t>(cursor - begin), c.consumed);
        // The first run has moved the cursor past the digits, so the raising run needs it back at
        // the start.
        cursor = begin;
        if (!c.message) {
            EXPECT_EQ(parseDecimalInteger(cursor, end, true), c.value);
            continue;
        }
        try {
            parseDecimalInteger(cursor, end, true);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.getCode(), sqlstate::InvalidTextRepresentation);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(BigIntRuntimeTest, Output)
// The most negative value has all its digits
{
    // The magnitude of the last row is 2^63, which int64_t cannot hold, so output that merely
    // negated the value and printed it would fail there.
    const pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {-7, "-7"},
        {1000000, "1000000"},
        {numeric_limits<int64_t>::max(), "9223372036854775807"},
        {numeric_limits<int64_t>::min(), "-9223372036854775808"},
    };
    for (auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        StringOutputTarget target;
        BigIntRuntime::output(&target, 0, value);
        EXPECT_EQ(target.str(), text);
    }
}
//---------------------------------------------------------------------------
TEST_F(BigIntRuntimeTest, RoundAndTruncate)
// Half away from zero; digits beyond either end
{
    struct Case {
        int64_t value;
        // Negative counts name places left of the point: -2 means hundreds, so 1250 rounds to 1300
        // and truncates to 1200. Zero and positive counts leave an integer unchanged.
        int32_t digits;
        int64_t rounded;
        int64_t truncated;
    };
    const Case cases[] = {
        {1250, -2, 1300, 1200},
        {-1250, -2, -1300, -1200},
        {1249, -2, 1200, 1200},
        {1299, -2, 1300, 1200},
        {-1299, -2, -1300, -1200},
        {4, -1, 0, 0},
        {5, -1, 10, 0},
        {-5, -1, -10, 0},
        {12345, 0, 12345, 12345},
        {12345, 3, 12345, 12345},
        {4999999999999999999, -19, 0, 0},
        {numeric_limits<int64_t>::max(), -30, 0, 0},
        {5000000000000000000, -18, 5000000000000000000, 5000000000000000000},
        {4999999999999999999, -18, 5000000000000000000, 4000000000000000000},
    };
    // 10^19 exceeds int64_t, but -19 is still a valid count: 4999999999999999999 lies just below
    // half of it and rounds to 0. At -18 the same value rounds up to 5 units of 10^18 and
    // truncates to 4.
    for (auto& c : cases) {
        SCOPED_TRACE(to_string(c.value) + " to " + to_string(c.digits));
        EXPECT_EQ(BigIntRuntime::round2(c.value, c.digits), c.rounded);
        EXPECT_EQ(BigIntRuntime::trunc2(c.value, c.digits), c.truncated);
    }
}
//---------------------------------------------------------------------------
/// An IN-list table built as the compile-time builder lays it out
struct InTable {
    /// Header then slots
    vector<int64_t> words;

    /// Places the values in 2^bits home slots by linear probing
    InTable(const vector<int64_t>& values, unsigned bits) {
        uint64_t homes = uint64_t(1) << bits;
        // Probing does not wrap around, so there is room behind the last home for displaced
        // values. With 5 bits and 25 values that is 32 + 25 = 57 slots. The smallest int64_t marks
        // an empty slot and therefore must not be among the values.
        vector<int64_t> slots(homes + values.size(), numeric_limits<int64_t>::min());
        uint64_t limit = 0;
        for (int64_t value : values) {
            // The home is taken from the top bits of the hash: with 5 bits the shift is 59 and
            // homes run from 0 to 31. Zero bits would shift by 64, which is undefined.
            uint64_t home = BigIntRuntime::probeHash(static_cast<uint64_t>(value)) >> (64 - bits);
            uint64_t index = home;
            while (slots[index] != numeric_limits<int64_t>::min()) ++index;
            slots[index] = value;
            // The largest distance of a value from its home bounds how far a lookup has to search.
            limit = max(limit, index - home);
        }
        // The last slot a lookup can need is homes - 1 + limit. With 32 homes and a limit of 2, 34
        // slots remain.
        slots.resize(homes + limit);
        // The header packs the limit into the upper 32 bits and the hash shift into the lower
        // ones, so a limit of 2 with 5 bits gives 2 << 32 | 59.
        words.push_back(static_cast<int64_t>((limit << 32) | (64 - bits)));
        words.insert(words.end(), slots.begin(), slots.end());
    }
};
//---------------------------------------------------------------------------
TEST_F(BigIntRuntimeTest, ProbeInTable)
// Members are found past collisions, others are not
{
    vector<int64_t> members;
    for (int64_t index = 0; index < 24; ++index) members.push_back(index * 1000003 - 7000);
    members.push_back(numeric_limits<int64_t>::max());
    // A small table forces collisions and displaced members
    InTable table(members, 5);
    // A limit of 0 would mean that every member sits in its home slot, and the lookups below would
    // then not show that probing continues past a collision.
    ASSERT_GT(table.words[0] >> 32, 0);
    for (int64_t member : members) EXPECT_TRUE(BigIntRuntime::probeInTable(table.words.data(), member)) << member;
    for (int64_t other : {int64_t(1), int64_t(-1), int64_t(999), numeric_limits<int64_t>::max() - 1}) EXPECT_FALSE(BigIntRuntime::probeInTable(table.words.data(), other)) << other;
    // The empty-slot marker is never a member and the table is not read for it
    EXPECT_FALSE(BigIntRuntime::probeInTable(nullptr, numeric_limits<int64_t>::min()));
}
//---------------------------------------------------------------------------
TEST_F(BigIntRuntimeTest, Registered)
// Each descriptor's function is registered under its key
{
    // A descriptor is checked when it is listed here, so a new function needs its own entry.
    typetest::expectRegistered("BigIntRuntime", {
        &BigIntRuntime::Descriptors::output,
        &BigIntRuntime::Descriptors::input,
        &BigIntRuntime::Descriptors::round2,
        &BigIntRuntime::Descriptors::trunc2,
        &BigIntRuntime::Descriptors::probeInTable,
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BigIntRuntimeTest, RoundingNearTheLimits)
// Every result equals exact rounding, or raises 22003 where that leaves 64 bits
{
    using boost::multiprecision::cpp_int;
    // Half of 10^19 is 5000000000000000000, so the values on and beside it decide between 0 and
    // 10^19 when 19 places are dropped.
    const int64_t values[] = {numeric_limits<int64_t>::min(), numeric_limits<int64_t>::min() + 1, -5000000000000000000, -4999999999999999999, -1, 0, 1, 4999999999999999999, 5000000000000000000, 9000000000000000000, numeric_limits<int64_t>::max() - 1, numeric_limits<int64_t>::max()};
    const cpp_int lowest(numeric_limits<int64_t>::min()), highest(numeric_limits<int64_t>::max());
    for (int64_t value : values) {
        // 10^18 is the largest power of ten in int64_t, so the counts from -19 down need a divisor
        // that the type cannot hold.
        for (int32_t digits = -21; digits <= 19; ++digits) {
            SCOPED_TRACE(to_string(value) + " to " + to_string(digits));
            unsigned places = digits < 0 ? static_cast<unsigned>(-digits) : 0;
            for (auto rounding : {typetest::ExactRounding::HalfAwayFromZero, typetest::ExactRounding::TowardZero}) {
                // Rounding 5000000000000000000 to -19 places gives exactly 10^19, above the
                // highest value, so an error is required there. Truncation moves towards zero and
                // stays in range.
                typetest::expectExactOrOutOfRange(typetest::roundExactly(cpp_int(value), places, rounding), lowest, highest, [&] {
                    return cpp_int(rounding == typetest::ExactRounding::TowardZero ? BigIntRuntime::trunc2(value, digits) : BigIntRuntime::round2(value, digits));
                });
            }
        }
    }
    // The exact result is 9223372036854775810, three above the largest value. The loop checks that
    // such calls raise; this one also fixes the message.
    try {
        BigIntRuntime::round2(numeric_limits<int64_t>::max(), -1);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.what(), "bigint out of range");
    }
    // The extreme digit counts of the argument type
    EXPECT_EQ(BigIntRuntime::round2(numeric_limits<int64_t>::max(), numeric_limits<int32_t>::min()), 0);
    // The loop above could not take this count, because its -digits would overflow int32_t.
    EXPECT_EQ(BigIntRuntime::trunc2(numeric_limits<int64_t>::min(), numeric_limits<int32_t>::min()), 0);
    EXPECT_EQ(BigIntRuntime::round2(numeric_limits<int64_t>::min(), numeric_limits<int32_t>::max()), numeric_limits<int64_t>::min());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
