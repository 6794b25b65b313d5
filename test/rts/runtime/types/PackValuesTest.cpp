/*
 * Checks packValues, which reduces a tuple of values to one 64-bit word, by comparing results with
 * each other and never with fixed numbers. The first test asks which tuples must agree or differ,
 * the second when the variant flag changes the result. Both go through the pack helper, which
 * builds the entry array.
 */
#include "rts/runtime/types/PackValues.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace packvaluestest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord doubleType = typeword::make(SqlTypeId::Double);
constexpr TypeWord textType = typeword::make(SqlTypeId::Text);
constexpr TypeWord boolType = typeword::make(SqlTypeId::Bool);
//---------------------------------------------------------------------------
uint64_t pack(std::vector<Value> values, bool variant = false) {
    std::vector<PackValueEntry> entries;
    // The second member of each entry stays value-initialized; the tests vary only the values,
    // their order and the variant.
    for (auto& value : values) entries.push_back({value, {}});
    return packValues(entries.data(), entries.size(), variant);
}
}
//---------------------------------------------------------------------------
TEST(PackValues, EqualTuplesPackEqually) {
    struct Case {
        const char* name;
        std::vector<Value> a;
        std::vector<Value> b;
        bool equal;
    };
    // Equality here is that of SQL values, not of bits: 0.0 and -0.0 differ in their sign bit yet
    // must pack alike, and a bool payload of 2 counts as true. "NULL and zero" uses the same type
    // word on both sides, so only the null state can tell them apart.
    const Case cases[] = {
        {"integers", {Value::makeInt32(integerType, 7)}, {Value::makeInt32(integerType, 7)}, true},
        {"other integers", {Value::makeInt32(integerType, 7)}, {Value::makeInt32(integerType, 8)}, false},
        {"signed zeros", {Value::makeDouble(doubleType, 0.0)}, {Value::makeDouble(doubleType, -0.0)}, true},
        {"texts", {Value::makeText(textType, "abc")}, {Value::makeText(textType, "abc")}, true},
        {"other texts", {Value::makeText(textType, "abc")}, {Value::makeText(textType, "abd")}, false},
        {"NULLs", {Value::makeNull(integerType | 1)}, {Value::makeNull(integerType | 1)}, true},
        {"NULL and zero", {Value::makeNull(integerType | 1)}, {Value::makeInt32(integerType | 1, 0)}, false},
        {"true bytes", {Value::makeBool(boolType, true)}, {Value::makePayload(boolType, 2)}, true},
        {"order matters", {Value::makeInt32(integerType, 1), Value::makeInt32(integerType, 2)}, {Value::makeInt32(integerType, 2), Value::makeInt32(integerType, 1)}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows marked false demand different words. That holds for these chosen values, not in
        // general: two bigints already carry 128 bits, so some unequal tuples must share a 64-bit
        // result.
        EXPECT_EQ(pack(c.a) == pack(c.b), c.equal);
        // Both sides take the same variant, as a tuple of one word packs differently under each.
        EXPECT_EQ(pack(c.a, true) == pack(c.b, true), c.equal);
    }
}
//---------------------------------------------------------------------------
TEST(PackValues, VariantChangesOnlySingleWordTuples) {
    std::vector<Value> one{Value::makeInt32(integerType, 3)};
    // Two integers and a text pack into one word; two bigints into two
    std::vector<Value> paired{Value::makeText(textType, "x"), Value::makeInt32(integerType, 3), Value::makeInt32(integerType, 4)};
    std::vector<Value> two{Value::makeInt64(typeword::make(SqlTypeId::BigInt), 3), Value::makeInt64(typeword::make(SqlTypeId::BigInt), 4)};
    EXPECT_NE(pack(one, false), pack(one, true));
    EXPECT_NE(pack(paired, false), pack(paired, true));
    // Beyond one word the flag must have no effect.
    EXPECT_EQ(pack(two, false), pack(two, true));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
