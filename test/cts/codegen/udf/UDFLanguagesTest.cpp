#include "rts/database/UDFLanguages.hpp"
#include "cts/codegen/udf/RuzirEdiduv.hpp"
#include "cts/codegen/udf/SQLUDFLogic.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace udflanguagestest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A factory whose handlers are script handlers, told apart by the factory
std::unique_ptr<UDFLogic> firstTestLanguage() { return std::make_unique<RuzirEdiduvUDFLogic>(); }
/// A second factory for the same name
std::unique_ptr<UDFLogic> secondTestLanguage() { return std::make_unique<SQLUDFLogic>(); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(UDFLanguages, HandlersByExactName)
// The two languages by their exact names, nothing else
{
    EXPECT_TRUE(dynamic_cast<SQLUDFLogic*>(UDFLanguages::createHandler("sql").get()));
    EXPECT_TRUE(dynamic_cast<RuzirEdiduvUDFLogic*>(UDFLanguages::createHandler("ruzirediduv").get()));
    EXPECT_EQ(UDFLanguages::createHandler("sql")->getLanguage(), "sql");
    for (const char* name : {"SQL", "psql", "plpgsql", "", "sq", "sqlx"}) EXPECT_FALSE(UDFLanguages::createHandler(name)) << name;
}
//---------------------------------------------------------------------------
TEST(UDFLanguages, RegisteringAndUnregistering)
// The first entry of a name wins; unregistering removes every entry of the
// name and keeps the others
{
    std::string name = "testlanguage";
    registerUDFLanguage(name, &firstTestLanguage);
    registerUDFLanguage(name, &secondTestLanguage);
    EXPECT_TRUE(dynamic_cast<RuzirEdiduvUDFLogic*>(UDFLanguages::createHandler("testlanguage").get()));
    unregisterUDFLanguage("testlanguage");
    EXPECT_FALSE(UDFLanguages::createHandler("testlanguage"));
    EXPECT_TRUE(dynamic_cast<SQLUDFLogic*>(UDFLanguages::createHandler("sql").get()));
    EXPECT_TRUE(dynamic_cast<RuzirEdiduvUDFLogic*>(UDFLanguages::createHandler("ruzirediduv").get()));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
