#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace serverdeepexpressiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An ARRAY constructor of count references to a column: a chain of count
/// appends that no constant folding shortens
string columnArrayQuery(unsigned count)
// One row, one column x
{
    string sql = "SELECT cardinality(ARRAY[x";
    sql.reserve(sql.size() + 2 * count + 40);
    for (unsigned element = 1; element < count; ++element) sql += ",x";
    return sql + "]), (ARRAY[x" + string(",x") + "])[2] FROM (VALUES (7)) t(x)";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ServerDeepExpression, LongConstructorsOfColumnsCompileWithoutExhaustingTheStack)
{
    // Translating and evaluating a chain of 20,000 appends once recursed
    // per level on a worker's stack, and the server died of a stack overflow.
    // The C backend takes minutes for such a function, so it is left out
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer records no stack of more than 65,536 frames";
#endif
    PrivateServer server;
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto session = connectTo(server);
    string query = columnArrayQuery(20000);
    for (const char* mode : {"i", "d", "a"}) {
        SCOPED_TRACE(mode);
        run(session.get(), string("SET debug.compilationmode = '") + mode + "'");
        EXPECT_EQ(rowsOf(session.get(), query), vector<string>{"20000|7"});
        ASSERT_TRUE(server.alive()) << server.log();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
