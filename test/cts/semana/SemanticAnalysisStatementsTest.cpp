/*
 * Checks what happens to a whole statement: refused by its keywords, passed to the analysis
 * registered for its parse node kind, or turned into an AnalyzedStatement with parameter types and
 * a query plan. The failure helper returns "ok" or the error text, while analyze hands back the
 * result for closer checks. Analyses are registered through free functions rather than the
 * fixture, so a test that replaces one has to put it back.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/StatementAnalyzer.hpp"
#include "cts/semana/StatementTestSupport.hpp"
#include "rts/statement/StatementAnalysis.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisstatementstest {
//---------------------------------------------------------------------------
using namespace talvo;
using StatementDispatch = talvo::semanatest::StatementCatalogTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Records the texts it sees
class RecordingObserver : public StatementObserver {
    public:
    /// The texts in order
    std::vector<std::string> texts;

    // Copies the text, because a string_view does not own its characters and the test reads them
    // after the analysis has returned.
    void observeStatement(std::string_view text) override { texts.emplace_back(text); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(StatementDispatch, RefusedKindsCarryTheirKeywords)
{
    // The message carries as many keywords as it takes to tell the kind: ALTER TYPE rather than
    // ALTER. RESET SESSION AUTHORIZATION is refused here, although RESET of a setting has an
    // analysis.
    const std::pair<const char*, const char*> cases[] = {
        {"CHECKPOINT", "error 0A000 CHECKPOINT not implemented yet"},
        {"ALTER TYPE e ADD VALUE 'x'", "error 0A000 ALTER TYPE not implemented yet"},
        {"SET CONSTRAINTS ALL DEFERRED", "error 0A000 SET CONSTRAINTS not implemented yet"},
        {"TRUNCATE t", "error 0A000 TRUNCATE not implemented yet"},
        {"RESET SESSION AUTHORIZATION", "error 0A000 RESET SESSION AUTHORIZATION not implemented yet"},
        {"GRANT SELECT ON t TO alice", "error 0A000 GRANT not implemented yet"},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(failure(text), expected) << text;
}
//---------------------------------------------------------------------------
TEST_F(StatementDispatch, RefusalInsideABlockAbortsIt)
{
    // The block has to be open before the refusal, as the error aborts it. SELECT 1, valid by
    // itself, is then rejected with 25P02, while ROLLBACK is still accepted because it is the way
    // out of an aborted block.
    transaction->beginBlock();
    EXPECT_EQ(failure("CHECKPOINT"), "error 0A000 CHECKPOINT not implemented yet");
    EXPECT_EQ(failure("SELECT 1"), "error 25P02 current transaction is aborted, commands ignored until end of transaction block");
    EXPECT_EQ(failure("ROLLBACK"), "ok");
    transaction->abortStatement();
}
//---------------------------------------------------------------------------
TEST_F(StatementDispatch, StatementLayerKindsGoThroughItsAnalyses)
{
    // One statement of every kind the statement layer analyses: each finds
    // its analysis once the layer registered them
    const char* texts[] = {
        "BEGIN", "VACUUM", "CREATE SCHEMA n", "DROP TABLE t", "PREPARE p AS SELECT 1", "EXECUTE nosuch", "DEALLOCATE ALL",
        "ALTER ROLE alice LOGIN", "CREATE ROLE bob", "COPY t TO STDOUT", "CREATE FUNCTION f() RETURNS int AS 'select 1' LANGUAGE sql",
        "CREATE TABLE n (a int)", "CREATE INDEX ON t (a)", "CREATE VIEW w AS SELECT 1", "CREATE FOREIGN TABLE s (a int) SERVER stream", "SET datestyle TO iso", "RESET datestyle",
    };
    // Has to run before the loop, which looks for the error a kind without an entry gives.
    registerStatementAnalyses();
    // Only the "no analysis" message counts as a failure here; a statement may still fail for
    // reasons of its own. The second call to failure runs only when the check fails, to show the
    // full message.
    for (const char* text : texts) EXPECT_EQ(failure(text).find("no analysis"), std::string::npos) << text << ": " << failure(text);
}
//---------------------------------------------------------------------------
TEST_F(StatementDispatch, KindWithoutRegisteredAnalysisFailsAsInternalError)
{
    // The statement fails clearly; other kinds are analysed as before
    StatementAnalyzer saved = registerStatementAnalyzer(ParseNodeKind::Vacuum, nullptr);
    EXPECT_EQ(failure("VACUUM"), "error XX000 no analysis is registered for statements of kind Vacuum");
    EXPECT_EQ(failure("SELECT 1"), "ok");
    // Registering returns the entry it replaces, here the nullptr set above, and restores the
    // saved analysis in the same step. The "ok" below also shows that saved held a real analysis.
    EXPECT_EQ(registerStatementAnalyzer(ParseNodeKind::Vacuum, saved), nullptr);
    EXPECT_EQ(failure("VACUUM"), "ok");
}
//---------------------------------------------------------------------------
TEST_F(StatementDispatch, ParameterTypesMustBeKnown)
{
    // The message names the first unknown parameter, counted from 1
    EXPECT_EQ(failure("SELECT $1"), "error 42P18 unable to infer the data type for parameter $1");
    // $2 gets its type from being a condition, but its number implies a $1 that is used nowhere
    // and so has no type; $1 is the one reported.
    EXPECT_EQ(failure("SELECT 1 WHERE $2"), "error 42P18 unable to infer the data type for parameter $1");
    // A failed statement leaves nothing for the next one
    EXPECT_TRUE(analysis->parameterTypes.empty());
    AnalyzedStatement analyzed = analyze("SELECT 1 WHERE $1");
    // Stops the test before element 0 of an empty vector could be read.
    ASSERT_EQ(analyzed.parameterTypes.size(), 1u);
    EXPECT_EQ(typeword::id(analyzed.parameterTypes[0]), static_cast<uint8_t>(SqlTypeId::Bool));
    // The condition makes $1 boolean, and nullable since a NULL may be passed for it.
    EXPECT_TRUE(typeword::isNullable(analyzed.parameterTypes[0]));
    // The types now belong to the analysed statement; the list in analysis is empty again, so the
    // next $1 starts without a type.
    EXPECT_TRUE(analysis->parameterTypes.empty());
}
//---------------------------------------------------------------------------
TEST_F(StatementDispatch, EveryStatementNumbersItsIUsFromZeroAndIsObserved)
{
    RecordingObserver observer;
    // With the optimizer off, the plans compared below are those the semantic analysis built.
    options.enabled = false;
    options.statementObserver = &observer;
    auto first = analyze("SELECT a FROM t");
    auto second = analyze("SELECT a FROM t");
    auto* firstQuery = dynamic_cast<QueryStatement*>(first.statement.get());
    auto* secondQuery = dynamic_cast<QueryStatement*>(second.statement.get());
    // dynamic_cast gives null for another statement class, so this guards the accesses below.
    ASSERT_TRUE(firstQuery && secondQuery);
    EXPECT_EQ(firstQuery->getKind(), statementkind::Select);
    EXPECT_EQ(firstQuery->getCategory(), 1u);
    EXPECT_EQ(commandTag(firstQuery->getKind()), "SELECT");
    // Equal texts show that numbering restarts: had the second statement counted on from the
    // first, its IUs would have other numbers.
    EXPECT_EQ(firstQuery->toJsonText(), secondQuery->toJsonText());
    EXPECT_EQ(observer.texts, (std::vector<std::string>{"SELECT a FROM t", "SELECT a FROM t"}));
    // The observer is a local of this test, so options must not keep pointing to it afterwards.
    options.statementObserver = nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
