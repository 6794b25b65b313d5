#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/codegen/algebra/driver/CompilePlan.hpp"
#include "cts/semana/QueryStatement.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace resultacceptortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A collecting acceptor that may fix the plan's seed
struct SeedingAcceptor : CollectingAcceptor {
    /// The seed to answer
    std::optional<uint64_t> seed;
    std::optional<uint64_t> planSeed() override { return seed; }
};
//---------------------------------------------------------------------------
/// The seed of a compiled one-row plan
uint64_t compiledSeed(std::optional<uint64_t> seed) {
    std::vector<IU*> ius;
    auto table = makeConstantColumn({1}, ius);
    std::vector<QueryOutputColumn> output;
    output.emplace_back("c", std::make_unique<IURefExpression>(ius[0]), Collation{});
    QueryStatement statement(OperatorPtr(table.release()), std::move(output), 0, true);
    SeedingAcceptor acceptor;
    acceptor.seed = seed;
    compilePlan(acceptor, statement, false, nullptr, CompilationMode::Interpreted);
    return statement.plan->seed;
}
//---------------------------------------------------------------------------
/// Puts the compiler of query statements back at the end of a test
struct QueryCompilerRestorer {
    /// The compiler to restore
    QueryCompiler saved;
    ~QueryCompilerRestorer() { registerQueryCompiler(saved); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ResultAcceptor, ASeedOfTheAcceptorReplacesTheCodeGeneratorsSeed) {
    EXPECT_EQ(compiledSeed(42), 42u);
    EXPECT_EQ(compiledSeed(0), 0u);
    EXPECT_NE(compiledSeed(std::nullopt), compiledSeed(std::nullopt));
}
//---------------------------------------------------------------------------
TEST(ResultAcceptor, TheStartUpRegistrationInstallsTheCompilerOfQueryStatements) {
    std::vector<IU*> ius;
    auto table = makeConstantColumn({1}, ius);
    std::vector<QueryOutputColumn> output;
    output.emplace_back("c", std::make_unique<IURefExpression>(ius[0]), Collation{});
    QueryStatement statement(OperatorPtr(table.release()), std::move(output), statementkind::Select, true);
    CollectingAcceptor earlier;
    QueryCompilerRestorer restorer{registerQueryCompiler(nullptr)};
    ASSERT_NE(restorer.saved, nullptr);
    // Without a compiler the statement refuses to compile and keeps no plan
    try {
        statement.compile(earlier);
        FAIL() << "compiled without a compiler";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "XX000");
        EXPECT_STREQ(e.what(), "no compiler of query statements registered");
    }
    EXPECT_FALSE(statement.plan);
    // Creating an acceptor installs nothing; the start-up registration does
    CollectingAcceptor acceptor;
    EXPECT_THROW(statement.compile(acceptor), RuntimeException);
    installQueryCompilation();
    statement.compile(acceptor);
    ASSERT_TRUE(statement.plan);
    EXPECT_EQ(statement.plan->acceptorIdentity, acceptor.identity);
}
//---------------------------------------------------------------------------
TEST(ResultAcceptor, DefaultsLetTheSettingDecideAndRefuseStdin) {
    CollectingAcceptor acceptor;
    EXPECT_EQ(acceptor.compilationModeOverride(), 0);
    EXPECT_FALSE(acceptor.planSeed());
    try {
        acceptor.stdinStream();
        FAIL() << "no stdin";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "XX000");
        EXPECT_STREQ(e.what(), "SQL stdin not supported");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
