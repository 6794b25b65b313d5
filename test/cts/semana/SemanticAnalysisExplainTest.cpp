/*
 * Checks what EXPLAIN answers in each of its modes: a listing of the result columns, the plan as
 * JSON, a plan drawing, or a plan wrapped for measurement. The first three are finished during
 * analysis and come back as constants in an inline table, which the tests read directly; the
 * measured mode keeps an operator tree that is still to be run. Explaining temporarily changes
 * state shared through the fixture, namely the explaining flag and the cardinality store in the
 * options. Several tests therefore check that the former values are back, after errors too.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "cts/semana/StatementTestSupport.hpp"
#include "rts/statement/TransactionStatement.hpp"
#include "cts/algebra/plan/AnalyzePlan.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/optimizer/CardinalityOracle.hpp"
#include "cts/optimizer/ExactCardinalityStore.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisexplaintest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::describeExpression;
using talvo::semanatest::describePlan;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The query catalog with EXPLAIN answers described
class ExplainAnalysis : public semanatest::SemanaQueryTest {
    protected:
    /// The rows of an inline-table answer, values separated by "|", rows by "; "; or the error
    std::string rows(const char* text) {
        return outcome([&] {
            auto statement = analyzeQuery(text);
            EXPECT_EQ(statement->getKind(), statementkind::Explain);
            EXPECT_TRUE(statement->returnsRows());
            auto* table = dynamic_cast<InlineTable*>(statement->planRoot.get());
            // A measured plan has no rows to read yet, so its description is returned instead.
            // OptionArgumentsAreBooleans recognises the analyze mode by exactly this text.
            if (!table) return "plan " + describePlan(statement->planRoot.get());
            size_t width = statement->output.size();
            std::string result;
            auto& values = table->getValues();
            // The values are one flat list, row after row, so their number must be the width times
            // the row count.
            EXPECT_EQ(values.size(), width * table->getCount());
            // With a width of 4, index 0 gets no separator, 1 to 3 get "|", and 4 starts the
            // second row with "; ".
            for (size_t index = 0; index < values.size(); ++index) result += std::string(index == 0 ? "" : index % width ? "|" : "; ") + describeExpression(*values[index]);
            return result;
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ExplainAnalysis, SchemaAnswersOneRowPerResultColumn)
{
    // The question mark stands for a nullable column: only collate can be NULL, when a column has
    // no explicit collation.
    EXPECT_EQ(columns("EXPLAIN (schema) SELECT id FROM r"), "column:text,type:text,collate:text?,nullable:boolean");
    // Each cell reads value:type, so "t:boolean" at the end of a row says that the described
    // column is nullable. The schema option wins over analyze and verbose in either order. A query
    // without result columns gives no rows, hence the empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"EXPLAIN (schema) SELECT n, name FROM r", "n:text|integer:text|NULL:text?|t:boolean; name:text|text:text|NULL:text?|f:boolean"},
        {"EXPLAIN (schema, analyze) SELECT id AS \"My Id\" FROM r", "My Id:text|integer:text|NULL:text?|f:boolean"},
        {"EXPLAIN (verbose, schema) SELECT 1.5 AS x", "x:text|numeric(2,1):text|NULL:text?|f:boolean"},
        {"EXPLAIN (schema) SELECT FROM r", ""},
        {"EXPLAIN (schema) SELECT name COLLATE \"en_US\" AS c FROM r", "c:text|text:text|en_US:text|f:boolean"},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(rows(text), expected) << text;
    // The IUs of the answer carry the column names
    auto statement = analyzeQuery("EXPLAIN (schema) SELECT id FROM r");
    auto* table = static_cast<InlineTable*>(statement->planRoot.get());
    // Index 2 is the third of column, type, collate and nullable.
    EXPECT_EQ(table->getAttributes()[2].name, "collate");
    EXPECT_EQ(table->getAttributes()[2].iu->name, "collate");
}
//---------------------------------------------------------------------------
TEST_F(ExplainAnalysis, VerboseAnswersThePlanJson)
{
    auto statement = analyzeQuery("EXPLAIN VERBOSE SELECT id FROM r WHERE n > 1");
    EXPECT_EQ(columns("EXPLAIN VERBOSE SELECT id FROM r"), "plan:text");
    auto* table = dynamic_cast<InlineTable*>(statement->planRoot.get());
    // This has to stop the test, as the lines below dereference the table.
    ASSERT_TRUE(table);
    ASSERT_EQ(table->getCount(), 1u);
    std::string plan = static_cast<ConstExpression&>(*table->getValues()[0]).getValue().toText();
    // The inner statement's JSON, with the scanned columns named while explaining
    EXPECT_EQ(plan.rfind("{\n \"plan\":{", 0), 0u) << plan;
    // The WHERE condition shows up as a select operator of its own.
    EXPECT_NE(plan.find("\"operator\":\"select\""), std::string::npos) << plan;
    EXPECT_NE(plan.find("\"iu\":\"id\""), std::string::npos) << plan;
    // Line breaks and indentation are part of the match, so a change of the JSON layout fails here
    // too.
    EXPECT_NE(plan.find("\"type\":23,\n \"query\":true\n}"), std::string::npos) << plan;
    EXPECT_EQ(table->getAttributes()[0].iu->name, "plan");
    EXPECT_FALSE(analysis->explaining);
}
//---------------------------------------------------------------------------
TEST_F(ExplainAnalysis, PlainAnswersThePlanDrawing)
{
    // The drawing's settings as by default, uncoloured; predicates are cut
    // at 10 characters or the name's length
    struct DrawingSettings {
        // The settings are found by name and do not belong to the fixture, so values left behind
        // would reach later tests. Resetting them in a destructor also covers an ASSERT that
        // leaves the test early.
        DrawingSettings() {
            EXPECT_TRUE(findSetting("printpredicates")->set("10"));
            EXPECT_TRUE(findSetting("usecolor")->set("0"));
        }
        ~DrawingSettings() {
            findSetting("printpredicates")->reset();
            findSetting("usecolor")->reset();
        }
    } settingsScope;
    EXPECT_EQ(columns("EXPLAIN SELECT r.id FROM r JOIN q ON r.id = q.id"), "plan:text");
    // The limit counts the three dots. "n > 1 &..." is 10 characters, the setting's value, since
    // "select" is shorter than that. "id = id7 & ..." may take 14, the length of "leftouter join".
    // "id = id7" has 8 and is not cut.
    const std::pair<const char*, const char*> cases[] = {
        {"EXPLAIN SELECT r.id FROM r JOIN q ON r.id = q.id", "     join\n"
                                                              "     id = id7\n"
                                                              "\n"
                                                              "tablescan tablescan\n"
                                                              "r         q"},
        {"EXPLAIN SELECT r.id FROM r LEFT JOIN q ON r.id = q.id AND q.k > 10", "  leftouter join\n"
                                                                                 "  id = id7 & ...\n"
                                                                                 "\n"
                                                                                 "tablescan tablescan\n"
                                                                                 "r         q"},
        {"EXPLAIN SELECT id FROM r WHERE n > 1 AND name = 'abcdefghijkl'", "select\n"
                                                                             "n > 1 &...\n"
                                                                             "\n"
                                                                             "tablescan\n"
                                                                             "r"},
    };
    for (auto& [text, expected] : cases) {
        auto statement = analyzeQuery(text);
        auto* table = dynamic_cast<InlineTable*>(statement->planRoot.get());
        ASSERT_TRUE(table) << text;
        // The whole drawing is one text value with line breaks in it, not one row per line.
        ASSERT_EQ(table->getCount(), 1u);
        EXPECT_EQ(static_cast<ConstExpression&>(*table->getValues()[0]).getValue().toText(), expected) << text;
    }
    EXPECT_FALSE(analysis->explaining);
}
//---------------------------------------------------------------------------
TEST_F(ExplainAnalysis, AnalyzeWrapsThePlanForMeasurement)
{
    // The bare keyword, the option with an argument and the spelling ANALYSE must all lead to the
    // same plan.
    for (const char* text : {"EXPLAIN ANALYZE SELECT id, name FROM r", "EXPLAIN (analyze true) SELECT id, name FROM r", "EXPLAIN ANALYSE VERBOSE SELECT id, name FROM r"}) {
        auto statement = analyzeQuery(text);
        EXPECT_EQ(statement->getKind(), statementkind::Explain) << text;
        EXPECT_TRUE(statement->returnsRows());
        // The unchecked cast to AnalyzePlan below relies on this, so a mismatch ends the test.
        ASSERT_EQ(describePlan(statement->planRoot.get()), "analyzeplan(tablescan)") << text;
        ASSERT_EQ(statement->output.size(), 1u);
        EXPECT_EQ(statement->output[0].name, "plan");
        auto& root = static_cast<AnalyzePlan&>(*statement->planRoot);
        // The single result column reads the IU of the root itself, so the answer is what that
        // operator produces when it runs.
        EXPECT_EQ(statement->output[0].expression->getIU(), root.getIU());
        EXPECT_EQ(root.isVerbose(), std::string(text).find("VERBOSE") != std::string::npos) << text;
        // The former outputs are kept for evaluation; the reference points behind the scan's id
        EXPECT_EQ(root.getExpressions().size(), 2u);
        ASSERT_EQ(root.getReferences().size(), 1u);
        // The reference names the very operator below the root, not a copy, so that what is
        // measured there can be matched to its place in the plan text.
        EXPECT_EQ(root.getReferences()[0].op.get(), root.getInput(0));
        const std::string& plan = root.getPlan();
        uint32_t offset = root.getReferences()[0].offset;
        // substr throws when its start lies beyond the end of the text, so the offset is bounded
        // first.
        ASSERT_LE(offset, plan.size());
        // The text before the offset must end in "operatorId":1, which is 14 characters with its
        // quotes. The offset thus points directly behind the number, still inside the scan's JSON
        // object.
        EXPECT_EQ(plan.substr(0, offset).substr(plan.substr(0, offset).size() - 14), "\"operatorId\":1") << plan;
        EXPECT_NE(plan.find("\"name\":\"name\""), std::string::npos) << plan;
    }
}
//---------------------------------------------------------------------------
TEST_F(ExplainAnalysis, OptionArgumentsAreBooleans)
{
    // A false argument switches an option off: nothing is run or measured
    const std::pair<const char*, const char*> modes[] = {
        {"EXPLAIN (analyze false) SELECT id FROM r", "drawing"},
        {"EXPLAIN (analyze off, verbose) SELECT id FROM r", "json"},
        {"EXPLAIN (analyze, analyze 'no') SELECT id FROM r", "drawing"},
        {"EXPLAIN (analyze 'on') SELECT id FROM r", "analyze"},
        {"EXPLAIN (analyze 1, schema false) SELECT id FROM r", "analyze"},
        {"EXPLAIN (analyze true, verbose false) SELECT id FROM r", "analyze"},
        {"EXPLAIN (schema true) SELECT id FROM r", "schema"},
        {"EXPLAIN (schema, schema f) SELECT id FROM r", "drawing"},
    };
    for (auto& [text, mode] : modes) {
        std::string answer = rows(text);
        // The order of the tests matters. The search for "tablescan" comes last because the word
        // may also occur in the JSON. An answer that fits no mode is kept as it is, so that the
        // failure shows it. Among the cases, a repeated option takes its last value: "analyze,
        // analyze 'no'" ends as a drawing.
        std::string seen = answer == "plan analyzeplan(tablescan)" ? "analyze"
            : answer.rfind("id:text|integer:text", 0) == 0   ? "schema"
            : answer.find("\"plan\":{") != std::string::npos ? "json"
            : answer.find("tablescan") != std::string::npos   ? "drawing"
                                                               : answer;
        EXPECT_EQ(seen, mode) << text << ": " << answer;
    }
    // The mode alone does not tell whether verbose was switched off, so the operator is asked.
    auto measured = analyzeQuery("EXPLAIN (analyze, verbose false) SELECT id FROM r");
    EXPECT_FALSE(static_cast<AnalyzePlan&>(*measured->planRoot).isVerbose());
    // Of the numbers tried, 1 is accepted above, while 2 and -1 are no Booleans.
    for (const char* text : {"EXPLAIN (analyze maybe) SELECT id FROM r", "EXPLAIN (analyze 2) SELECT id FROM r", "EXPLAIN (analyze -1) SELECT id FROM r"})
        EXPECT_EQ(error(text), "error 42601 analyze requires a Boolean value") << text;
    // The unknown column would raise 42703; getting 42601 shows that the options are checked
    // before the inner query is analysed.
    EXPECT_EQ(error("EXPLAIN (verbose '') SELECT nothing FROM r"), "error 42601 verbose requires a Boolean value");
    EXPECT_FALSE(analysis->explaining);
}
//---------------------------------------------------------------------------
TEST_F(ExplainAnalysis, Errors)
{
    // Option names are compared with their case: the quoted "Verbose" is unknown even though
    // verbose exists. Errors of the explained statement come through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"EXPLAIN (costs) SELECT nothing FROM r", "error 42601 unknown explain option \"costs\""},
        {"EXPLAIN (schema, \"Verbose\") SELECT 1", "error 42601 unknown explain option \"Verbose\""},
        {"EXPLAIN SELECT nothing FROM r", "error 42703 column nothing does not exist"},
        {"EXPLAIN CREATE TABLE n AS SELECT 1", "error 0A000 CREATE TABLE AS not implemented yet"},
    };
    for (auto& [text, expected] : cases) {
        EXPECT_EQ(error(text), expected) << text;
        // The same analysis object serves the next case, so an error must not leave the flag set.
        EXPECT_FALSE(analysis->explaining) << text;
    }
}
//---------------------------------------------------------------------------
TEST_F(ExplainAnalysis, RestoresAFormerFlag)
{
    // Starting from true tells restoring apart from clearing: code that simply set the flag to
    // false on the way out would pass the other tests but fail here.
    analysis->explaining = true;
    EXPECT_EQ(error("EXPLAIN (nothing) SELECT 1"), "error 42601 unknown explain option \"nothing\"");
    EXPECT_TRUE(analysis->explaining);
}
//---------------------------------------------------------------------------
/// An exact-cardinality store that has no count and asks for every one
struct CountingStore final : ExactCardinalityStore {
    /// The counts recorded
    uint32_t recorded = 0;
    void prepare() override {}
    // Together with shouldCompute this makes the oracle want a subplan run for each count it
    // needs, so any use of the store becomes visible in the executor's runs.
    int64_t lookup(uint64_t) override { return -1; }
    bool shouldCompute() override { return true; }
    void store(uint64_t, uint64_t) override { ++recorded; }
};
//---------------------------------------------------------------------------
/// Counts the subplans it is asked to run, each of 7 rows
struct CountingExecutor final : SubplanExecutor {
    /// The runs
    uint32_t runs = 0;
    uint64_t execute(OperatorPtr) override {
        ++runs;
        return 7;
    }
};
//---------------------------------------------------------------------------
TEST_F(ExplainAnalysis, NoModeRunsSubplansForExactCardinalities)
{
    CountingStore store;
    CountingExecutor executor;
    options.enabled = true;
    // The options hold plain pointers to the two locals, which is why they are cleared again at
    // the end of the test.
    options.cardinalityProvider = &store;
    options.subplanExecutor = &executor;
    const char* query = "SELECT a.x FROM (VALUES (1), (2)) a(x) JOIN (VALUES (1), (3)) b(y) ON a.x = b.y";
    // The statement itself asks the oracle, which shows that the joins reach it
    analyzeQuery(query);
    // Without this the comparisons below could hold as 0 equals 0 and prove nothing.
    ASSERT_GT(executor.runs, 0u);
    uint32_t before = executor.runs;
    for (const char* prefix : {"EXPLAIN ", "EXPLAIN VERBOSE ", "EXPLAIN (schema) ", "EXPLAIN ANALYZE "}) {
        std::string text = std::string(prefix) + query;
        // "EXPLAIN " has 8 characters, so prefix[8] is the first one after it: 'A' for ANALYZE,
        // 'V' or '(' for two others, and the terminating zero for the plain form. Both expected
        // operator names are 11 letters long, which cuts off the inputs in the description.
        EXPECT_EQ(outcome([&] { return describePlan(analyzeQuery(text.c_str())->planRoot.get()).substr(0, 11); }), prefix[8] == 'A' ? "analyzeplan" : "inlinetable") << text;
        EXPECT_EQ(executor.runs, before) << text;
        EXPECT_EQ(options.cardinalityProvider, &store) << "the options' store is back after " << text;
    }
    // Also after a failing explained statement
    EXPECT_EQ(error("EXPLAIN SELECT nothing FROM (VALUES (1)) a(x) JOIN (VALUES (1)) b(y) ON a.x = b.y"), "error 42703 column nothing does not exist");
    EXPECT_EQ(options.cardinalityProvider, &store);
    // Both locals die at the end of this body, before the fixture is torn down, so the options
    // must not point to them any longer.
    options.cardinalityProvider = nullptr;
    options.subplanExecutor = nullptr;
}
//---------------------------------------------------------------------------
/// The statement fixture with a session holding the prepared statement p
using ExplainStatementAnalysis = semanatest::StatementCatalogTest;
//---------------------------------------------------------------------------
TEST_F(ExplainStatementAnalysis, OnlyQueryStatementsAreExplained)
{
    // p holds a COMMIT, which has no query plan. EXECUTE itself can be parsed under EXPLAIN, so
    // the refusal has to come from the kind of the prepared statement.
    session.addPreparedStatement("p", PreparedStatement(std::make_unique<TransactionStatement>(TransactionStatement::Commit, ""), {}));
    EXPECT_EQ(failure("EXPLAIN EXECUTE p"), "error XX000 cannot explain statement");
    // The schema mode refuses it as well, although it would only list result columns.
    EXPECT_EQ(failure("EXPLAIN (schema) EXECUTE p"), "error XX000 cannot explain statement");
    EXPECT_FALSE(analysis->explaining);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
