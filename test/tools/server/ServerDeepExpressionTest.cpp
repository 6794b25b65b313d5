#include "tools/server/ServerProcessTestSupport.hpp"
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <csignal>
#include <sys/resource.h>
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
/// A projection of count columns, each a sum of terms remainders of the
/// columns a and b of table t: one generated function with many values
string wideProjectionQuery(unsigned count, unsigned terms)
// Every remainder differs, so that no two are shared
{
    string sql = "SELECT ";
    for (unsigned column = 1; column <= count; ++column) {
        if (column > 1) sql += ",";
        for (unsigned term = 0; term < terms; ++term) {
            string factor = to_string(column * terms + term);
            sql += (term ? "+((a*" : "((a*") + factor + "+b)%" + factor + ")";
        }
    }
    return sql + " FROM t";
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
TEST(ServerDeepExpression, VeryLongConstructorsAreFreedWithoutExhaustingTheStack)
{
    // Freeing an expression tree once recursed per level: the plan of an
    // ARRAY constructor of 300,000 elements, a chain of as many appends,
    // killed the server when it was dropped, after EXPLAIN as after a run.
    // The EXPLAIN text of such a plan is refused; the plan is freed either way
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer records no stack of more than 65,536 frames";
#endif
    PrivateServer server;
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto session = connectTo(server);
    tryRun(session.get(), "EXPLAIN " + columnArrayQuery(300000));
    ASSERT_TRUE(server.alive()) << server.log();
    EXPECT_EQ(rowsOf(session.get(), "SELECT 1"), vector<string>{"1"});
}
//---------------------------------------------------------------------------
TEST(ServerDeepExpression, LargeFramesFailCleanlyOnSmallThreadStacks)
{
    // Threads get the stack size of the stack resource limit (2 MiB when it
    // is unlimited). The machine-code backend once allowed frames of 4 MiB
    // whatever the stacks were, and a frame larger than the stack moved rsp
    // past the guard page: the server died of a segmentation fault. At
    // optimisation level 0 every value keeps a slot of its own.
    PrivateServer server({}, 1, {{"OPTLEVEL", "0"}});
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    server.stop(SIGKILL);
    server.childSetup = [] {
        rlimit limit;
        ::getrlimit(RLIMIT_STACK, &limit);
        limit.rlim_cur = 1 << 20;
        ::setrlimit(RLIMIT_STACK, &limit);
    };
    server.start();
    ASSERT_TRUE(server.failure.empty()) << server.failure;
    auto session = connectTo(server);
    run(session.get(), "CREATE TABLE t(a int, b int)");
    run(session.get(), "INSERT INTO t VALUES (1, 2), (3, 4)");
    string query = wideProjectionQuery(20000, 6);
    for (const char* mode : {"d", "a"}) {
        SCOPED_TRACE(mode);
        run(session.get(), string("SET debug.compilationmode = '") + mode + "'");
        EXPECT_NE(tryRun(session.get(), query).find("stack frame of generated code too large"), string::npos);
        ASSERT_TRUE(server.alive()) << server.log();
        EXPECT_EQ(rowsOf(session.get(), "SELECT sum((a*7+b)%5) FROM t"), vector<string>{"4"});
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
