/*
 * Checks the operation lookups in both directions, from code to name and property word and from
 * name back to code. The first test pins chosen rows by literal number, so renumbering an
 * operation fails here. The second sends the codes up to operation::Last through operationJsonName
 * and operationCode, and the third feeds near misses to operationCode. A code has two names that
 * may differ, as operation::Concat shows.
 */
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace operationstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(OperationsTest, NamesCodesAndProperties)
// The property word has the arity class and the bits
{
    using namespace operationproperty;
    struct Case {
        uint32_t code;
        const char* name;
        uint32_t arity;
        // The expected flags without the arity class, which has its own field; 0 where no flag is
        // set.
        uint32_t bits;
    };
    Case cases[] = {
        {0, "abs", 0, 0},
        {14, "exp", 0, 0},
        {37, "falseornull", 0, 0},
        {40, "isnotnull", 0, NotNullPropagating},
        {41, "isnull", 0, NotNullPropagating},
        {50, "not", 0, 0},
        {61, "upper", 0, 0},
        {62, "add", 1, Combinable},
        {67, "bitand", 1, Combinable},
        {71, "div", 1, 0},
        {82, "trunc2", 1, 0},
        {83, "access", 2, 0},
        {87, "accessnumeric", 2, ExplicitResultType},
        {90, "and", 2, NotNullPropagating | Combinable},
        {91, "arrayaccess", 2, NotNullPropagating},
        {95, "arraypositions", 2, NotNullPropagating},
        {101, "arraytrim", 1, NotNullPropagating},
        {102, "arrayupper", 1, NotNullPropagating},
        {103, "ascii", 2, 0},
        {104, "between", 2, NotNullPropagating | UsesCollation},
        {105, "betweensymmetric", 2, Combinable | UsesCollation},
        {109, "clocktimestamp", 2, Volatile},
        {110, "concat", 2, 0},
        {111, "concat_ws", 2, NotNullPropagating},
        {119, "format", 2, NotNullPropagating},
        {122, "ilike", 2, UsesCollation},
        {133, "or", 2, NotNullPropagating | Combinable},
        {145, "random", 2, Volatile},
        {147, "regex-i", 2, 0},
        {158, "startswith", 2, UsesCollation},
        {141, "plottuple", 2, NotNullPropagating},
        {144, "quote_nullable", 2, NotNullPropagating},
        {159, "concat", 2, NotNullPropagating},
        {160, "stringToArray", 2, NotNullPropagating},
        {168, "widthbucket", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OperationInfo info = operationName(c.code);
        ASSERT_NE(info.name, nullptr);
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(arityClass(info.properties), c.arity);
        // The arity class takes two bits at ArityShift. Masking them out leaves the flags,
        // compared as a whole, so an extra flag fails like a missing one: code 104 must leave
        // exactly NotNullPropagating | UsesCollation.
        EXPECT_EQ(info.properties & ~(3u << ArityShift), c.bits);
    }
    // 169 directly follows the highest code in the table above, so a new operation with that code
    // has to change this list.
    for (uint32_t code : {169u, 170u, 1000u, ~0u}) {
        EXPECT_EQ(operationName(code).name, nullptr);
        EXPECT_EQ(operationName(code).properties, 0u);
        EXPECT_EQ(operationJsonName(code), nullptr);
    }
}
//---------------------------------------------------------------------------
TEST(OperationsTest, EveryCodeRoundTripsThroughItsJsonName)
// Both concatenations keep their codes; every name is distinct
{
    for (uint32_t code = 0; code <= operation::Last; ++code) {
        const char* name = operationJsonName(code);
        ASSERT_NE(name, nullptr) << code;
        // Starts at a value that is no operation code, so a lookup that returns true without
        // writing is caught. Two codes sharing a JSON name fail too, since the name can lead back
        // to only one of them.
        uint32_t read = ~0u;
        EXPECT_TRUE(operationCode(name, read)) << name;
        EXPECT_EQ(read, code) << name;
    }
    uint32_t code = 0;
    EXPECT_TRUE(operationCode("concat", code));
    EXPECT_EQ(code, operation::ConcatValues);
    EXPECT_TRUE(operationCode("concatoperator", code));
    EXPECT_EQ(code, operation::Concat);
    EXPECT_STREQ(operationName(operation::Concat).name, "concat");
}
//---------------------------------------------------------------------------
TEST(OperationsTest, LookupIsExact)
// Case, length and unknown names fail and leave the code alone
{
    // A marker that each failed lookup below must leave in place.
    uint32_t code = 7;
    for (const char* name : {"Add", "", "add ", "ad", "regex_i", "concatOperator"}) {
        EXPECT_FALSE(operationCode(name, code)) << name;
        EXPECT_EQ(code, 7u);
    }
    // The view covers only "add" and no terminator follows it, so the lookup must respect the
    // given length instead of reading on to "addition".
    EXPECT_TRUE(operationCode(std::string_view("addition", 3), code));
    EXPECT_EQ(code, operation::Add);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
