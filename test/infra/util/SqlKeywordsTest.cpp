#include "infra/util/SqlKeywords.hpp"
#include <gtest/gtest.h>
#include <string_view>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sqlkeywordstest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(SqlKeywords, IdentifierNeedsQuotesUnlessItReadsBackAsItself) {
    struct Case {
        std::string_view name;
        bool quoted;
    };
    const Case cases[] = {
        {"s1", false},
        {"public", false},
        {"_x", false},
        {"a_1_", false},
        {"action", false}, // unreserved keyword
        {"semantics", false}, // taken by the grammar as an unreserved keyword
        {"", true},
        {"1a", true},
        {"S1", true},
        {"my schema", true},
        {"we\"ird", true},
        {"caf\xc3\xa9", true},
        {"order", true}, // reserved
        {"user", true},
        {"between", true}, // column-name keyword
        {"authorization", true}, // type or function name keyword
    };
    for (auto& c : cases) EXPECT_EQ(identifierNeedsQuotes(c.name.size(), c.name.data()), c.quoted) << c.name;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
