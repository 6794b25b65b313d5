/*
 * Compiles one-row plans with an acceptor that may supply a seed and compares the seeds stored in
 * the resulting plans. The plans are compiled but never run, so no rows are collected. A second
 * test queries an acceptor that overrides only the creation of the output translator, so the
 * answers it checks are inherited ones.
 */
#include "cts/codegen/algebra/ResultAcceptor.hpp"
#include "PlanRunTestSupport.hpp"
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
    // The column reference in output points to an IU the table owns, so the statement takes over
    // both and keeps them alive through compilation.
    QueryStatement statement(OperatorPtr(table.release()), std::move(output), 0, true);
    SeedingAcceptor acceptor;
    acceptor.seed = seed;
    compilePlan(acceptor, statement, false, nullptr, CompilationMode::Interpreted);
    return statement.plan->seed;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ResultAcceptor, ASeedOfTheAcceptorReplacesTheCodeGeneratorsSeed) {
    EXPECT_EQ(compiledSeed(42), 42u);
    // Zero is a seed like any other: an optional holding 0 must not be treated as an empty one.
    EXPECT_EQ(compiledSeed(0), 0u);
    // Without a seed from the acceptor, two compilations of the same plan must get different
    // seeds.
    EXPECT_NE(compiledSeed(std::nullopt), compiledSeed(std::nullopt));
}
//---------------------------------------------------------------------------
TEST(ResultAcceptor, DefaultsLetTheSettingDecideAndRefuseStdin) {
    CollectingAcceptor acceptor;
    EXPECT_EQ(acceptor.compilationModeOverride(), 0);
    // This tests that the optional is empty; one holding 0 would fail here.
    EXPECT_FALSE(acceptor.planSeed());
    try {
        acceptor.stdinStream();
        // Reached only if the call returns instead of throwing.
        FAIL() << "no stdin";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "XX000");
        EXPECT_STREQ(e.what(), "SQL stdin not supported");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
