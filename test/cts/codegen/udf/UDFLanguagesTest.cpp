#include "cts/codegen/udf/UDFLanguages.hpp"
#include "cts/codegen/udf/UDFTableCall.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace udflanguagestest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(UDFLanguages, HandlersByExactName)
// The two languages by their exact names, nothing else
{
    EXPECT_EQ(UDFLanguages::createHandler("sql")->getLanguage(), "sql");
    EXPECT_EQ(UDFLanguages::createHandler("ruzirediduv")->getLanguage(), "ruzirediduv");
    EXPECT_FALSE(UDFLanguages::createHandler("SQL"));
    EXPECT_FALSE(UDFLanguages::createHandler(""));
}
//---------------------------------------------------------------------------
TEST(UDFLanguages, TableCallBuilders)
// The sql language refuses table calls until its bodies are compiled; the
// script language supplies no builder
{
    CatalogFunction function(2, 1, "f");
    try {
        UDFLanguages::createHandler("sql")->createTableCall(0, function);
        ADD_FAILURE() << "a table call of a sql function was built";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "0A000");
        EXPECT_STREQ(e.what(), "table functions in language sql not implemented yet");
    }
    EXPECT_FALSE(UDFLanguages::createHandler("ruzirediduv")->createTableCall(0, function));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
