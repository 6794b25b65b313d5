#include "tools/server/QueryResultAcceptor.hpp"
#include "ResultTestSupport.hpp"
#include "cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "tools/server/PgQueryResultCollector.hpp"
#include "tools/server/QueryResponse.hpp"
#include "tools/server/QueryTarget.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace queryresultacceptortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::resulttestsupport;
using talvo::planruntestsupport::Cell;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A statement over an inline table of integer columns, compiled against a
/// QueryTarget whose queue records the chunks written
class QueryResultAcceptorTest : public ::testing::Test {
    protected:
    unique_ptr<RecordingQueue> recording = make_unique<RecordingQueue>();
    unique_ptr<QueryResponse> response = make_unique<QueryResponse>(&recording->pool, QueryResponse::Mode::ReadyOnly);
    QueryTarget target{&recording->queue, response.get()};
    unique_ptr<QueryStatement> statement;

    /// A statement whose output columns are the first outputs columns of
    /// an inline table of the rows, nullable or not
    void makeStatement(const vector<vector<Cell>>& rows, uint32_t columns, uint32_t outputs, bool nullable = true, bool returnsRows = true) {
        TypeWord type = typeword::make(SqlTypeId::Integer, 0, 0, nullable);
        vector<NamedIU> attributes;
        for (uint32_t column = 0; column < columns; ++column) attributes.push_back(NamedIU{"c" + to_string(column), make_unique<IU>(type, "c" + to_string(column))});
        vector<ExpressionPtr> values;
        for (auto& row : rows)
            for (Cell cell : row) values.emplace_back(ExpressionParent(), make_unique<ConstExpression>(cell ? Value::makeInt32(type, *cell) : Value::makeNull(type)));
        vector<QueryOutputColumn> output;
        for (uint32_t column = 0; column < outputs; ++column) output.emplace_back("c" + to_string(column), make_unique<IURefExpression>(attributes[column].iu.get()), Collation{});
        auto table = make_unique<InlineTable>(std::move(attributes), rows.size(), std::move(values));
        statement = make_unique<QueryStatement>(OperatorPtr(table.release()), std::move(output), statementkind::Select, returnsRows);
    }
    /// A new queue and response in the same places for the next execution, as
    /// the executor keeps them; the direct write armed when asked
    void nextExecution(bool armDirectWrite) {
        recording->restart();
        *response = QueryResponse(&recording->pool, QueryResponse::Mode::ReadyOnly);
        if (armDirectWrite) recording->queue.armDirectWrite();
    }
    /// Compiles the statement against the target
    void compile() { compilePlan(target, *statement, false, nullptr, CompilationMode::Interpreted); }
    /// Runs the compiled plan; the messages the client would receive
    vector<Message> run(uint32_t workers) {
        auto error = pipelinetestsupport::runPlan(*statement->plan, workers);
        EXPECT_FALSE(error) << (error ? error->what() : "");
        return decodeMessages(recording->written() + bytesOf(response->pendingOutput));
    }
    /// The DataRows of the messages, checking that there is a RowDescription first exactly when expected
    vector<vector<Field>> rowsOf(const vector<Message>& messages, bool withDescription) {
        vector<vector<Field>> rows;
        size_t descriptions = 0;
        for (size_t index = 0; index < messages.size(); ++index) {
            if (messages[index].type == 'T') {
                ++descriptions;
                EXPECT_EQ(index, 0u) << "RowDescription after a DataRow";
                continue;
            }
            EXPECT_EQ(messages[index].type, 'D');
            rows.push_back(decodeDataRow(messages[index].body));
        }
        EXPECT_EQ(descriptions, withDescription ? 1u : 0u);
        return rows;
    }
};
//---------------------------------------------------------------------------
/// The field of an integer
Field integerField(int value) { return to_string(value); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(QueryResultAcceptorTest, SerialRowsWithNulls) {
    makeStatement({{1, 22, nullopt}, {nullopt, 0, -7}}, 3, 3);
    compile();
    auto messages = run(1);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ((vector<pair<string, int32_t>>{{"c0", 23}, {"c1", 23}, {"c2", 23}}), decodeRowDescription(messages[0].body));
    EXPECT_EQ((vector<vector<Field>>{{"1", "22", nullopt}, {nullopt, "0", "-7"}}), rowsOf(messages, true));
    // The whole result fits one buffer: it waits in the response
    EXPECT_TRUE(recording->chunks.empty());
    EXPECT_EQ(response->rowCount, 2);
    // The encoding of the first row, byte by byte
    auto bytes = bytesOf(response->pendingOutput);
    EXPECT_NE(bytes.find(string("D\0\0\0\x15\0\x03\0\0\0\x01" "1\0\0\0\x02" "22\xFF\xFF\xFF\xFF", 22)), string::npos);
}
//---------------------------------------------------------------------------
TEST_F(QueryResultAcceptorTest, OnePlanWithAndWithoutRowDescription) {
    for (uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        vector<vector<Cell>> rows;
        for (int value = 0; value < 500; ++value) rows.push_back({value});
        makeStatement(rows, 1, 1);
        nextExecution(false);
        compile();
        auto first = rowsOf(run(workers), true);
        EXPECT_EQ(first.size(), 500u);
        EXPECT_EQ(response->rowCount, 500);
        // The same compiled plan without the RowDescription
        nextExecution(true);
        target.includeRowDescription = 0;
        auto second = rowsOf(run(workers), false);
        EXPECT_EQ(second.size(), 500u);
        EXPECT_EQ(response->rowCount, 500);
        target.includeRowDescription = 1;
        vector<vector<Field>> expected;
        for (int value = 0; value < 500; ++value) expected.push_back({integerField(value)});
        EXPECT_EQ(first, expected);
        EXPECT_EQ(second, expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(QueryResultAcceptorTest, ParallelOutputInMorselOrder) {
    // Many rows per morsel on 8 workers: the rows of each morsel leave
    // together, the morsels in the order the job handed them out, the
    // RowDescription before all of them
    vector<vector<Cell>> rows;
    for (int value = 0; value < 1000; ++value) rows.push_back({value, value % 7 ? Cell(value * 3) : Cell()});
    makeStatement(rows, 2, 2);
    compile();
    auto result = rowsOf(run(8), true);
    ASSERT_EQ(result.size(), 1000u);
    EXPECT_EQ(recording->completions, 1);
    EXPECT_TRUE(bytesOf(response->pendingOutput).empty());
    EXPECT_EQ(response->rowCount, 1000);
    vector<int> seen;
    for (auto& row : result) {
        ASSERT_EQ(row.size(), 2u);
        int value = stoi(*row[0]);
        seen.push_back(value);
        EXPECT_EQ(row[1], value % 7 ? integerField(value * 3) : Field()) << value;
    }
    // The job hands out the rows in order, so the morsel order is the row order
    for (int value = 0; value < 1000; ++value) EXPECT_EQ(seen[value], value);
}
//---------------------------------------------------------------------------
TEST_F(QueryResultAcceptorTest, ZeroRowsAndZeroColumns) {
    // No rows: the RowDescription alone, in the response
    makeStatement({}, 1, 1);
    compile();
    auto messages = run(1);
    EXPECT_TRUE(rowsOf(messages, true).empty());
    EXPECT_TRUE(recording->chunks.empty());
    EXPECT_EQ(response->rowCount, 0);
    // No output columns: rows with a column count of 0
    nextExecution(false);
    makeStatement({{1}, {2}, {3}}, 1, 0);
    compile();
    messages = run(1);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].body, string("\0\0", 2));
    for (size_t index = 1; index < 4; ++index) EXPECT_EQ(messages[index].body, string("\0\0", 2));
}
//---------------------------------------------------------------------------
TEST_F(QueryResultAcceptorTest, NullTestsOnlyForNullableColumns) {
    for (bool nullable : {false, true}) {
        makeStatement({{1}, {2}}, 1, 1, nullable);
        StringOutputStream program;
        dumpPlan(target, *statement, false, program, false);
        EXPECT_EQ(program.str().find("writeNull") != string::npos, nullable) << nullable;
        compile();
        nextExecution(false);
        EXPECT_EQ((vector<vector<Field>>{{"1"}, {"2"}}), rowsOf(run(1), true));
    }
}
//---------------------------------------------------------------------------
TEST_F(QueryResultAcceptorTest, RefusedCompilations) {
    struct Case {
        const char* name;
        bool returnsRows;
        bool refusing;
        const char* message;
    };
    const Case cases[] = {{"non-query", false, false, "can't consume non-query"}, {"refusing acceptor", true, true, "unsupported query type"}};
    for (const Case& c : cases) {
        makeStatement({{1}}, 1, 1, true, c.returnsRows);
        RefusingResultAcceptor refusing;
        try {
            if (c.refusing)
                compilePlan(refusing, *statement, false, nullptr, CompilationMode::Interpreted);
            else
                compile();
            ADD_FAILURE() << c.name << " compiled";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "XX000") << c.name;
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    EXPECT_THROW(target.stdinStream(), RuntimeException);
}
//---------------------------------------------------------------------------
TEST_F(QueryResultAcceptorTest, CountingAcceptorSendsNothing) {
    makeStatement({{1}, {2}, {3}}, 1, 1);
    CountingResultAcceptor counting;
    compilePlan(counting, *statement, false, nullptr, CompilationMode::Interpreted);
    EXPECT_FALSE(pipelinetestsupport::runPlan(*statement->plan, 1));
    EXPECT_TRUE(recording->chunks.empty());
    EXPECT_EQ(response->rowCount, 0);
}
//---------------------------------------------------------------------------
TEST_F(QueryResultAcceptorTest, ServerRuntimeFunctionsAreRegistered) {
    for (const char* name : {"talvo::PgQueryResultCollector::init", "talvo::PgQueryResultCollector::newRow", "talvo::PgQueryResultCollector::finishQueryResult", "talvo::ResultQueue::setOrdered"})
        EXPECT_NE(RuntimeFunctionRegistry::lookup(strlen(name), name), nullptr) << name;
    EXPECT_EQ(irTypeOfQueryTarget().aggregateSize(), 64u);
    EXPECT_EQ(irTypeOfPgQueryResultCollector().aggregateSize(), 112u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
