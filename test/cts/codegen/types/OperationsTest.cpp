/*
 * Checks a table of operation codes both ways: a code must give its name and property word through
 * operationName, and the name must give the same code back through lookupOperation. A code and
 * names that must fail, and a name shared by two codes, follow after the table.
 */
#include "cts/codegen/types/Operations.hpp"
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
// Lookup gives the code back; the property word has the arity class and the bits
{
    using namespace operationproperty;
    struct Case {
        uint32_t code;
        const char* name;
        uint32_t arity;
        uint32_t bits;
    };
    Case cases[] = {
        {14, "exp", 0, 0},
        {37, "falseornull", 0, 0},
        {40, "isnotnull", 0, NotNullPropagating},
        {41, "isnull", 0, NotNullPropagating},
        {50, "not", 0, 0},
        {59, "trueornull", 0, 0},
        {62, "add", 1, Combinable},
        {71, "div", 1, 0},
        {82, "trunc2", 1, 0},
        {87, "accessnumeric", 2, ExplicitResultType},
        {90, "and", 2, NotNullPropagating | Combinable},
        {95, "arraypositions", 2, NotNullPropagating},
        {101, "arraytrim", 1, NotNullPropagating},
        {102, "arrayupper", 1, NotNullPropagating},
        {104, "between", 2, NotNullPropagating | UsesCollation},
        {109, "clocktimestamp", 2, Volatile},
        {110, "concat", 2, 0},
        {125, "like", 2, UsesCollation},
        {133, "or", 2, NotNullPropagating | Combinable},
        {145, "random", 2, Volatile},
        {168, "widthbucket", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OperationInfo info = operationName(c.code);
        // An unknown code gives a null name, so the string comparison below must not run on one.
        ASSERT_NE(info.name, nullptr);
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(arityClass(info.properties), c.arity);
        // Clearing the two arity bits leaves the other property bits, which must match exactly, so
        // one bit too many fails just as one too few does.
        EXPECT_EQ(info.properties & ~(3u << ArityShift), c.bits);
        uint32_t code = 0;
        EXPECT_TRUE(lookupOperation(c.name, code));
        EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(operationName(169).name, nullptr);
    // Code 159 has the same name as code 110, and the loop has shown that looking up "concat"
    // gives 110, so a code does not always survive the way through its name.
    EXPECT_STREQ(operationName(159).name, "concat");
    // The 7 shows that a failed lookup leaves the output as it was; "Add" fails because case
    // counts.
    uint32_t code = 7;
    EXPECT_FALSE(lookupOperation("Add", code));
    EXPECT_FALSE(lookupOperation("", code));
    EXPECT_EQ(code, 7u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
