/*
 * Tests EXPLAIN ANALYZE at two levels. The first two tests build a translator by hand and check
 * the exact bytes of its plan description: little-endian words followed by the plan's text. The
 * others send statements through the query runner with one and eight workers, mask the clock
 * values, and search the answered JSON for row counts and pipelines. They also compare table
 * contents afterwards, to show that an analysed statement takes effect once and a merely explained
 * one not at all.
 */
#include "cts/codegen/algebra/driver/AnalyzePlanTranslator.hpp"
#include "rts/statement/QueryRunnerTestSupport.hpp"
#include "cts/algebra/plan/AnalyzePlan.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/ir/CodeGen.hpp"
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace analyzeplantranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::queryrunnertestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The words of a plan description
std::vector<uint32_t> descriptionWords(const std::vector<uint8_t>& bytes, size_t count)
// Little-endian
{
    // bytes must hold at least 4 * count bytes, as nothing is checked here. The bytes 144, 1, 0, 0
    // give 144 + 256 = 400. The top byte is widened to unsigned first, since shifting it as an int
    // could reach the sign bit.
    std::vector<uint32_t> words;
    for (size_t index = 0; index < count; ++index) words.push_back(bytes[4 * index] | (bytes[4 * index + 1] << 8) | (bytes[4 * index + 2] << 16) | (static_cast<uint32_t>(bytes[4 * index + 3]) << 24));
    return words;
}
//---------------------------------------------------------------------------
/// The analysed plan's JSON with the clock values masked
std::string maskClocks(const std::string& text)
// Every start, stop and duration becomes #
{
    // Only digits directly after these three keys are replaced: "start":123 becomes "start":#,
    // while counts and operator numbers stay as they are. The result is no longer valid JSON and
    // serves for text searches only. The expression is static, so it is compiled once.
    static const std::regex clocks("\"(start|stop|duration)\":[0-9]+");
    return std::regex_replace(text, clocks, "\"$1\":#");
}
//---------------------------------------------------------------------------
/// EXPLAIN ANALYZE through the runner
class AnalyzePlanTranslatorTest : public RunnerTest {
    protected:
    /// The one value that the statement answers with the workers, clocks masked
    std::string analysedPlan(const char* text, uint32_t workers) {
        // The worker count stays set on the runner, so later statements of the same test use it
        // too.
        runner.parallelism = workers;
        QueryResult result = runner.query(text);
        EXPECT_EQ(result.columnNames, (std::vector<std::string>{"plan"}));
        EXPECT_EQ(result.commandTag, "EXPLAIN 1") << text;
        // Returning a text that no test searches for makes the caller's checks fail with a
        // readable message, instead of reading a row or a value that is absent.
        if (result.rows.size() != 1 || !result.rows[0][0]) return "not one plan";
        return maskClocks(*result.rows[0][0]);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(AnalyzePlanDescription, ListsReferencesCountersAndTimedPipelines)
{
    // References 0 and 2 name the table (the later wins), 1 an operator
    // outside the plan: only reference 2 is counted, and the input pipeline,
    // whose source is the table, is timed with reference 2 as its operator
    CodeGen codegen;
    CompilationContext context{codegen, nullptr, false};
    Pipeline root{nullptr, 0, nullptr};
    // Declared before op, so it is destroyed after it and the reference to it never dangles while
    // op exists.
    Map outside;
    auto* table = new InlineTable({}, 2, {});
    std::vector<AnalyzePlan::PlanReference> references(3);
    // The raw pointer goes into the references while it is still at hand; op takes ownership of
    // the table further down.
    references[0].op.set(table);
    references[0].offset = 3;
    references[1].op.set(&outside);
    references[1].offset = 5;
    references[2].op.set(table);
    references[2].offset = 7;
    AnalyzePlan op(OperatorPtr(table), "{\"plan\"}", std::move(references), {}, std::make_unique<IU>(typeword::make(SqlTypeId::Text), ""), true);
    AnalyzePlanTranslator analyze(context, &op, &root, nullptr);
    // Constructing the translator has already added it to the end of the root pipeline's
    // translators.
    EXPECT_EQ(root.translators.back(), &analyze);
    EXPECT_EQ(root.executionMode, 0u);
    // Set by hand to a recognisable number, which has to reappear as the eighth word of the
    // description.
    analyze.startClockOffset = 400;
    // The description contains the input pipeline's clock offsets, so the state is prepared before
    // planDescription is called.
    for (Pipeline* pipeline : context.pipelines) pipeline->prepareState(context);
    // The context lists the input pipeline alone; root was made by the test and is not in the
    // list.
    ASSERT_EQ(context.pipelines.size(), 1u);
    Pipeline& input = *analyze.inputPipeline;
    ASSERT_EQ(context.pipelines[0], &input);
    ASSERT_NE(input.startClockOffset, 0u);
    // A zero offset means that a reference is not counted. Reference 0 names the same table as
    // reference 2 and still has zero, so the table's rows are counted only once.
    uint32_t counter = analyze.globalCounterOffsets[2];
    ASSERT_NE(counter, 0u);
    EXPECT_EQ(analyze.globalCounterOffsets[0], 0u);
    EXPECT_EQ(analyze.globalCounterOffsets[1], 0u);

    std::vector<uint8_t> bytes = analyze.planDescription();
    ASSERT_EQ(bytes.size(), 4u * 16 + 8);
    // The words are: 3 references; for each its offset and counter offset (3 and 0, 5 and 0, 7 and
    // counter); the start clock 400; 1 pipeline with its start offset, end offset and execution
    // mode; its 1 operator, reference 2; the flag passed last to the plan, here 1; and 8, the
    // length of the text that follows.
    EXPECT_EQ(descriptionWords(bytes, 16), (std::vector<uint32_t>{3, 3, 0, 5, 0, 7, counter, 400, 1, input.startClockOffset, input.endClockOffset, input.executionMode, 1, 2, 1, 8}));
    EXPECT_EQ(std::string(bytes.end() - 8, bytes.end()), "{\"plan\"}");
}
//---------------------------------------------------------------------------
TEST(AnalyzePlanDescription, WithoutReferencesNothingIsTimed)
{
    CodeGen codegen;
    CompilationContext context{codegen, nullptr, false};
    Pipeline root{nullptr, 0, nullptr};
    AnalyzePlan op(OperatorPtr(new InlineTable({}, 1, {})), "{}", {}, {}, std::make_unique<IU>(typeword::make(SqlTypeId::Text), ""), false);
    AnalyzePlanTranslator analyze(context, &op, &root, nullptr);
    for (Pipeline* pipeline : context.pipelines) pipeline->prepareState(context);
    std::vector<uint8_t> bytes = analyze.planDescription();
    // With no references the pipeline count is zero as well, although an input exists. The words
    // left are the reference count, the start clock, the pipeline count, the flag and the text
    // length 2, which makes 5 * 4 + 2 = 22 bytes.
    EXPECT_EQ(descriptionWords(bytes, 5), (std::vector<uint32_t>{0, 0, 0, 0, 2}));
    EXPECT_EQ(bytes.size(), 22u);
}
//---------------------------------------------------------------------------
TEST_F(AnalyzePlanTranslatorTest, VerboseAnswersTheCountedPlanSeriallyAndInParallel)
{
    createTable("t", {catalogtest::column("a", typeword::make(SqlTypeId::Integer)), catalogtest::column("b", nullable(SqlTypeId::Text))});
    std::string values = "INSERT INTO t VALUES ";
    // a runs from 0 to 2999, and b is NULL in every third row. The filter looks only at a, so a >=
    // 1000 keeps 2000 rows, those with a NULL b among them.
    for (int row = 0; row < 3000; ++row) values += (row ? ", (" : "(") + std::to_string(row) + ", " + ((row % 3) ? "'x" + std::to_string(row) + "'" : std::string("NULL")) + ")";
    runner.query(values);
    for (uint32_t workers : {1u, 8u}) {
        std::string plan = analysedPlan("EXPLAIN ANALYZE VERBOSE SELECT a, b || 'y' FROM t WHERE a >= 1000", workers);
        // The map over the scan, both counted, in one parallel pipeline
        EXPECT_NE(plan.find("\"operatorId\":1,\"analyzePlanId\":0,\"analyzePlanCardinality\":2000,"), std::string::npos) << plan;
        // The second operator reports 2000 and not 3000, so its count is taken after the filter.
        EXPECT_NE(plan.find("\"operatorId\":2,\"analyzePlanId\":1,\"analyzePlanCardinality\":2000,"), std::string::npos) << plan;
        // The numbers under "operators" are analyzePlanId values, not operatorId values. The
        // pipeline is expected to be called multi-threaded with one worker as well, so the word
        // describes the pipeline and not the workers of this run.
        EXPECT_NE(plan.find("\"analyzePlanPipelines\":[{\"start\":#,\"stop\":#,\"duration\":#,\"parallelism\":\"multi-threaded\",\"operators\":[0,1]}]\n}"), std::string::npos) << plan;
    }
}
//---------------------------------------------------------------------------
TEST_F(AnalyzePlanTranslatorTest, TheExplainedInsertRunsOnce)
{
    createTable("t", {catalogtest::column("a", typeword::make(SqlTypeId::Integer))});
    for (uint32_t workers : {1u, 8u}) {
        std::string plan = analysedPlan("EXPLAIN ANALYZE VERBOSE INSERT INTO t VALUES (1), (2), (3)", workers);
        EXPECT_NE(plan.find("\"operator\":\"insert\""), std::string::npos) << plan;
        EXPECT_NE(plan.find("\"analyzePlanCardinality\":3"), std::string::npos) << plan;
        // These two statements only explain. Had either been executed, a 4 or a 5 would appear in
        // the final contents.
        runner.query("EXPLAIN INSERT INTO t VALUES (4)");
        runner.query("EXPLAIN (schema) INSERT INTO t VALUES (5)");
    }
    // Two rounds insert 1, 2 and 3 once each, so every value is expected exactly twice; an insert
    // that ran twice per analysis would give four of each.
    EXPECT_EQ(rows("SELECT a FROM t"), (std::vector<Texts>{{"1"}, {"1"}, {"2"}, {"2"}, {"3"}, {"3"}}));
}
//---------------------------------------------------------------------------
TEST_F(AnalyzePlanTranslatorTest, AnInsertReadingItsOwnTableRunsOnceBehindItsTemp)
{
    // The rows are read into a temp before the first is written: the scan's
    // pipeline ends in the temp, the insert's starts from it
    createTable("t", {catalogtest::column("a", typeword::make(SqlTypeId::Integer))});
    runner.query("INSERT INTO t VALUES (1), (2)");
    for (uint32_t workers : {1u, 8u}) {
        // The filter keeps both rounds alike: the first adds 10 and 20, which a < 10 leaves out in
        // the second, so 1 and 2 are read each time and two rows are written.
        std::string plan = analysedPlan("EXPLAIN ANALYZE VERBOSE INSERT INTO t SELECT a * 10 FROM t WHERE a < 10", workers);
        EXPECT_NE(plan.find("\"operator\":\"temp\""), std::string::npos) << plan;
        EXPECT_NE(plan.find("\"operatorId\":2,\"analyzePlanId\":1,\"analyzePlanCardinality\":2,"), std::string::npos) << plan;
        // Number 1 is in both lists because the temp ends one pipeline and starts the other.
        EXPECT_NE(plan.find("\"analyzePlanPipelines\":[{\"start\":#,\"stop\":#,\"duration\":#,\"parallelism\":\"multi-threaded\",\"operators\":[0,1]},"
                            "{\"start\":#,\"stop\":#,\"duration\":#,\"parallelism\":\"multi-threaded\",\"operators\":[1,2]}]"),
                  std::string::npos)
            << plan;
    }
    // The expected rows are in text order, so 10 comes before 2.
    EXPECT_EQ(rows("SELECT a FROM t"), (std::vector<Texts>{{"1"}, {"10"}, {"10"}, {"2"}, {"20"}, {"20"}}));
}
//---------------------------------------------------------------------------
TEST_F(AnalyzePlanTranslatorTest, AFailingQueryAnswersItsError)
{
    createTable("t", {catalogtest::column("a", typeword::make(SqlTypeId::Integer))});
    runner.query("INSERT INTO t VALUES (0), (1)");
    // 22012 is the SQLSTATE for division by zero, raised by the row 0; the row 1 alone would give
    // 10.
    EXPECT_EQ(error("EXPLAIN ANALYZE SELECT 10 / a FROM t"), "22012");
    // Analysis answers as the query itself does
    EXPECT_EQ(error("EXPLAIN ANALYZE SELECT count(*) FROM t"), error("SELECT count(*) FROM t"));
    // Here the division sits in the filter, so the error arises while rows are selected and not
    // while the result is computed.
    EXPECT_EQ(error("EXPLAIN ANALYZE SELECT a FROM t WHERE a = 1 / a"), error("SELECT a FROM t WHERE a = 1 / a"));
    // The error ends the run before any row is answered
    EXPECT_EQ(rows("SELECT a FROM t"), (std::vector<Texts>{{"0"}, {"1"}}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
