/*
 * Checks text input, text output, factorial and the table probe of the integer and smallint
 * runtimes at the edges of their ranges. One table of input cases is run twice: in raise mode,
 * where a bad text throws, and in flag mode, where it sets a bool. The probe test builds its own
 * hash table by the rules that the probe has to follow, so the two must change together. The
 * fixture keeps a transaction current while a test body runs.
 */
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/IntegerRuntime.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/SmallIntRuntime.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace integerruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const char* const outsideRange = "invalid number format: value outside range";
// A fraction is refused for its value, not its form: "3.5" gives this message, while " +3.0 " and
// "-0." are read as 3 and 0.
const char* const nonInteger = "invalid number format: non-integer value not allowed";
const char* const invalidCharacters = "invalid number format: invalid characters";
//---------------------------------------------------------------------------
/// A current transaction for temporary texts
struct IntegerRuntimeTest : ::testing::Test {
    Transaction transaction{nullptr};
    // Declared after the transaction whose address it takes: members are destroyed in reverse
    // order, so the scope ends while the transaction still exists.
    TransactionContextScope scope{&transaction};

    /// A borrowed text
    static RuntimeString borrowed(const char* text) { return RuntimeString::create(text, static_cast<uint32_t>(strlen(text)), RuntimeString::Borrowed); }
};
//---------------------------------------------------------------------------
/// One input text, the type it is read as, and its value or message
struct InputCase {
    const char* text;
    // Selects the range as well as the runtime: 32768 is outside range as a smallint but would be
    // an ordinary integer.
    bool smallInt;
    // Held in 32 bits for both types. Cases with a message have 0 here, the value that flag mode
    // must return beside the flag.
    int32_t value;
    // Null marks a text that must be read. "65536" is among the refused ones because its low 16
    // bits are zero: a range check made after narrowing would see a valid 0. "9223372036854775808"
    // is 2^63, too large even for int64_t, and must give the same message as 2147483648.
    const char* message;
};
//---------------------------------------------------------------------------
const InputCase inputCases[] = {
    {"2147483647", false, numeric_limits<int32_t>::max(), nullptr},
    {"-2147483648", false, numeric_limits<int32_t>::min(), nullptr},
    {" +3.0 ", false, 3, nullptr},
    {"2147483648", false, 0, outsideRange},
    {"-2147483649", false, 0, outsideRange},
    {"9223372036854775808", false, 0, outsideRange},
    {"3.5", false, 0, nonInteger},
    {"3x", false, 0, invalidCharacters},
    {"32767", true, numeric_limits<int16_t>::max(), nullptr},
    {"-32768", true, numeric_limits<int16_t>::min(), nullptr},
    {"-0.", true, 0, nullptr},
    {"32768", true, 0, outsideRange},
    {"-32769", true, 0, outsideRange},
    {"65536", true, 0, outsideRange},
    {"1.5", true, 0, nonInteger},
};
//---------------------------------------------------------------------------
/// Reads with the runtime of the case's type
int32_t readInput(const InputCase& c, RuntimeString text, bool* error) {
    // A null error selects raise mode and a non-null one flag mode, so both input tests share this
    // choice of runtime.
    return c.smallInt ? SmallIntRuntime::input(text, 0, error) : IntegerRuntime::input(text, 0, error);
}
//---------------------------------------------------------------------------
TEST_F(IntegerRuntimeTest, InputRaises)
// Range errors and errors of the 64-bit parser raise 22P02
{
    for (auto& c : inputCases) {
        SCOPED_TRACE(string(c.smallInt ? "smallint '" : "integer '") + c.text + "'");
        if (!c.message) {
            // Valid texts are read outside the try block: an unexpected exception then fails the
            // test instead of being compared with a null message.
            EXPECT_EQ(readInput(c, borrowed(c.text), nullptr), c.value);
            continue;
        }
        try {
            readInput(c, borrowed(c.text), nullptr);
            // Reached when a bad text is accepted. This failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.getCode(), sqlstate::InvalidTextRepresentation);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(IntegerRuntimeTest, InputSetsFlag)
// In flag mode every error sets the flag and gives 0
{
    for (auto& c : inputCases) {
        SCOPED_TRACE(string(c.smallInt ? "smallint '" : "integer '") + c.text + "'");
        // Starts as the opposite of the expected flag. A valid text must therefore clear it and a
        // bad one set it; an input that left the flag alone would fail in both cases.
        bool error = !c.message;
        EXPECT_EQ(readInput(c, borrowed(c.text), &error), c.value);
        EXPECT_EQ(error, c.message != nullptr);
    }
}
//---------------------------------------------------------------------------
TEST_F(IntegerRuntimeTest, Output)
// Sign-extended, so the most negative values keep their sign
{
    // Printed as unsigned, -1 would become 4294967295. The minimum has no positive counterpart in
    // 32 bits, so it also covers output that negates before widening.
    const pair<int32_t, const char*> integerCases[] = {{0, "0"}, {-1, "-1"}, {numeric_limits<int32_t>::max(), "2147483647"}, {numeric_limits<int32_t>::min(), "-2147483648"}};
    for (auto& [value, text] : integerCases) {
        SCOPED_TRACE(text);
        // A new target for each value, so that str() holds the text of this value alone.
        StringOutputTarget target;
        IntegerRuntime::output(&target, 0, value);
        EXPECT_EQ(target.str(), text);
    }
    const pair<int16_t, const char*> smallIntCases[] = {{0, "0"}, {-1, "-1"}, {numeric_limits<int16_t>::max(), "32767"}, {numeric_limits<int16_t>::min(), "-32768"}};
    for (auto& [value, text] : smallIntCases) {
        SCOPED_TRACE(text);
        StringOutputTarget target;
        SmallIntRuntime::output(&target, 0, value);
        EXPECT_EQ(target.str(), text);
    }
}
//---------------------------------------------------------------------------
TEST_F(IntegerRuntimeTest, Factorial)
// 1 below 2, 20! the largest, 21 raises 22003
{
    const pair<int32_t, int64_t> cases[] = {{numeric_limits<int32_t>::min(), 1}, {-5, 1}, {0, 1}, {1, 1}, {2, 2}, {5, 120}, {20, 2432902008176640000}};
    for (auto& [n, result] : cases) EXPECT_EQ(IntegerRuntime::factorial(n), result) << n;
    // 21! is 51090942171709440000, above the int64_t maximum of 9223372036854775807. The largest
    // int32_t checks that the refusal also holds far beyond that first failing argument.
    for (int32_t n : {21, numeric_limits<int32_t>::max()}) {
        SCOPED_TRACE(n);
        try {
            IntegerRuntime::factorial(n);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.getCode(), sqlstate::NumericValueOutOfRange);
            EXPECT_STREQ(e.what(), "value overflows bigint format");
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(IntegerRuntimeTest, ProbeInTable)
// The 32-bit layout: two u32 header words, 4-byte slots, the zero-extended hash
{
    // Marks a free slot, so this value can't be stored as a member.
    constexpr int32_t empty = numeric_limits<int32_t>::min();
    constexpr unsigned bits = 4;
    vector<int32_t> members;
    for (int32_t index = 0; index < 12; ++index) members.push_back(index * 7919 - 40000);
    members.push_back(numeric_limits<int32_t>::max());
    // 16 home slots plus one spare per member. With 13 members the last possible index is 15 + 12
    // = 27 of 29 slots, so the search below finds a free slot without wrapping around.
    vector<int32_t> slots((1u << bits) + members.size(), empty);
    uint32_t limit = 0;
    for (int32_t value : members) {
        // The top 4 bits of the hash give a home from 0 to 15. The cast to uint32_t comes first,
        // so that -40000 is hashed as 4294927296 and not as a sign-extended 64-bit value.
        uint64_t home = BigIntRuntime::probeHash(static_cast<uint32_t>(value)) >> (64 - bits);
        uint64_t index = home;
        while (slots[index] != empty) ++index;
        slots[index] = value;
        // The greatest distance of a member from its home, which bounds how far a probe has to
        // look.
        limit = max(limit, static_cast<uint32_t>(index - home));
    }
    // A probe from the last home, 15, ends at 15 + limit, so this size still covers the longest
    // search.
    slots.resize((1u << bits) + limit);
    // Without a collision no member would lie beyond its home slot, and the search past it would
    // go untested.
    ASSERT_GT(limit, 0u);
    // The header holds the shift that turns a hash into a home, here 60, and then the limit; the
    // slots follow directly.
    vector<int32_t> table = {64 - bits, static_cast<int32_t>(limit)};
    table.insert(table.end(), slots.begin(), slots.end());
    for (int32_t member : members) EXPECT_TRUE(IntegerRuntime::probeInTable(table.data(), member)) << member;
    // The computed members run from -40000 to 47109 in steps of 7919 and miss 0, 1 and -1. The
    // last value is the neighbour of a stored one.
    for (int32_t other : {0, 1, -1, numeric_limits<int32_t>::max() - 1}) EXPECT_FALSE(IntegerRuntime::probeInTable(table.data(), other)) << other;
    // The free-slot marker must be answered without reading the table, which is null here;
    // compared with the slots, it would match a free one.
    EXPECT_FALSE(IntegerRuntime::probeInTable(nullptr, empty));
}
//---------------------------------------------------------------------------
TEST_F(IntegerRuntimeTest, Registered)
// Each descriptor's function is registered under its key
{
    typetest::expectRegistered("IntegerRuntime", {
        &IntegerRuntime::Descriptors::output,
        &IntegerRuntime::Descriptors::input,
        &IntegerRuntime::Descriptors::probeInTable,
        &IntegerRuntime::Descriptors::factorial,
    });
    typetest::expectRegistered("SmallIntRuntime", {
        &SmallIntRuntime::Descriptors::output,
        &SmallIntRuntime::Descriptors::input,
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
