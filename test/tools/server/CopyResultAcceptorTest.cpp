/*
 * Compiles COPY TO STDOUT plans against a CopyAcceptor in process and checks the messages a client
 * would receive. makeStatement builds the plan; run compiles and executes it, then decodes the
 * chunks recorded by the queue together with the output still pending in the response. The
 * fixture's queue and response collect state across runs, so a test that runs several plans resets
 * both before each one. The remaining tests check a rejected plan, the acceptor's input stream for
 * COPY FROM STDIN, and the registration of the collector's runtime functions.
 */
#include "tools/server/CopyResultAcceptor.hpp"
#include "ResultTestSupport.hpp"
#include "cts/algebra/writes/CSVWriter.hpp"
#include "cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "tools/server/CopyAcceptor.hpp"
#include "tools/server/CopyResultCollector.hpp"
#include "tools/server/QueryResponse.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace copyresultacceptortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::resulttestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A COPY TO STDOUT statement (a CSV writer over an inline table of
/// integers) compiled against a CopyAcceptor whose queue records the chunks
class CopyResultAcceptorTest : public ::testing::Test {
    protected:
    // The declaration order matters: the response is built on the recording's pool and the
    // acceptor gets pointers to both, so each must be constructed after, and destroyed before,
    // what it points to.
    unique_ptr<RecordingQueue> recording = make_unique<RecordingQueue>();
    unique_ptr<QueryResponse> response = make_unique<QueryResponse>(&recording->pool, QueryResponse::Mode::ReadyOnly);
    // Gets the response's address once, so a test that needs a fresh response assigns to the
    // existing object instead of replacing the pointer.
    CopyAcceptor acceptor{&recording->queue, response.get()};
    unique_ptr<QueryStatement> statement;

    /// An inline table of one integer column with the values 0 .. rows-1,
    /// under a CSV writer when asked
    void makeStatement(int rows, bool header, bool withWriter = true) {
        TypeWord type = typeword::make(SqlTypeId::Integer, 0, 0, true);
        vector<NamedIU> attributes;
        attributes.push_back(NamedIU{"n", make_unique<IU>(type, "n")});
        // Taken before the attributes are moved into the table; the move transfers the unique_ptr,
        // so the IU stays at this address and the writer's expression can refer to it.
        IU* iu = attributes[0].iu.get();
        vector<ExpressionPtr> values;
        for (int row = 0; row < rows; ++row) values.emplace_back(ExpressionParent(), make_unique<ConstExpression>(Value::makeInt32(type, row)));
        auto table = make_unique<InlineTable>(std::move(attributes), static_cast<uint64_t>(rows), std::move(values));
        // The table itself becomes the root here, which is the plan that compilePlan rejects.
        if (!withWriter) {
            statement = make_unique<QueryStatement>(OperatorPtr(table.release()), vector<QueryOutputColumn>(), statementkind::Copy, true);
            return;
        }
        CSVOptions options;
        options.format = CSVFormat::CSV;
        options.delimiter = ',';
        options.quote = '"';
        options.escape = '"';
        options.header = header;
        vector<ExpressionPtr> printed;
        printed.emplace_back(ExpressionParent(), make_unique<IURefExpression>(iu));
        auto writer = make_unique<CSVWriter>(OperatorPtr(table.release()), std::move(printed), vector<string>{"n"}, options);
        statement = make_unique<QueryStatement>(OperatorPtr(writer.release()), vector<QueryOutputColumn>(), statementkind::Copy, true);
    }
    /// Compiles and runs the statement; the messages the client would receive
    vector<Message> run(uint32_t workers) {
        compilePlan(acceptor, *statement, false, nullptr, CompilationMode::Interpreted);
        auto error = pipelinetestsupport::runPlan(*statement->plan, workers);
        EXPECT_FALSE(error) << (error ? error->what() : "");
        // Queue chunks come first and the pending output last, as that is the order of the stream;
        // a short serial result may sit entirely in the pending part.
        return decodeMessages(recording->written() + bytesOf(response->pendingOutput));
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CopyResultAcceptorTest, LinesAsCopyDataBetweenCopyOutResponseAndCopyDone) {
    struct Case {
        int rows;
        bool header;
        uint32_t workers;
    };
    // Covers zero rows with and without a header, and enough rows for four workers to share.
    for (const Case& c : {Case{3, false, 1}, Case{3, true, 1}, Case{0, true, 1}, Case{0, false, 1}, Case{5000, true, 4}}) {
        SCOPED_TRACE(to_string(c.rows) + " rows, header " + to_string(c.header) + ", " + to_string(c.workers) + " workers");
        recording->restart();
        *response = QueryResponse(&recording->pool, QueryResponse::Mode::ReadyOnly);
        makeStatement(c.rows, c.header);
        auto messages = run(c.workers);
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages.front().type, 'H');
        // The explicit length keeps the zero bytes, at which a plain literal would end: format 0,
        // a two-byte column count of 1 and one two-byte format code 0.
        EXPECT_EQ(messages.front().body, string("\0\0\1\0\0", 5));
        EXPECT_EQ(messages.back().type, 'c');
        vector<int> values;
        size_t first = 1;
        if (c.header) {
            EXPECT_EQ(messages[1].body, "n\n");
            first = 2;
        }
        // Stops before the closing CopyDone. Three rows with a header give six messages, so the
        // data is at indexes 2 to 4; zero rows without a header give two messages and no
        // iteration.
        for (size_t index = first; index + 1 < messages.size(); ++index) {
            EXPECT_EQ(messages[index].type, 'd');
            values.push_back(stoi(messages[index].body));
        }
        // Several workers may deliver their lines in any order, so only the set of values is
        // compared.
        sort(values.begin(), values.end());
        vector<int> expected;
        for (int row = 0; row < c.rows; ++row) expected.push_back(row);
        EXPECT_EQ(values, expected);
        // The header line is not counted: three rows with a header still give 3.
        EXPECT_EQ(response->rowCount, c.rows);
    }
}
//---------------------------------------------------------------------------
TEST_F(CopyResultAcceptorTest, NeedsACSVWriterAtTheRoot) {
    makeStatement(1, false, false);
    // Caught by hand rather than with EXPECT_THROW, so that both the SQL state and the text can be
    // checked.
    try {
        compilePlan(acceptor, *statement, false, nullptr, CompilationMode::Interpreted);
        ADD_FAILURE() << "compiled";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "XX000");
        EXPECT_STREQ(e.what(), "copy statement should have CSV input");
    }
}
//---------------------------------------------------------------------------
TEST_F(CopyResultAcceptorTest, StdinStreamHandsOutTheCollectedInput) {
    acceptor.input.start();
    EXPECT_GE(acceptor.input.capacity(), CopyInput::initialCapacity);
    acceptor.input.append("1,2\n");
    acceptor.input.append("3,4\n");
    CSVScanOperator::DataSource* source = acceptor.stdinStream();
    // The stream is the acceptor's own input object, not a copy, so the pointer stays usable after
    // the release below.
    ASSERT_EQ(source, &acceptor.input);
    // One read returns both appended pieces joined, eight bytes in all.
    auto bytes = source->read(source);
    EXPECT_EQ(string(bytes.data, bytes.length), "1,2\n3,4\n");
    acceptor.input.release();
    EXPECT_EQ(acceptor.input.capacity(), 0u);
    // Reading after the release yields an empty result instead of the old bytes.
    EXPECT_EQ(source->read(source).length, 0u);
}
//---------------------------------------------------------------------------
TEST_F(CopyResultAcceptorTest, CollectorFunctionsAreRegistered) {
    // Lookup goes by the exact qualified name, so renaming a collector function without its
    // registration shows up here as a null result.
    for (const char* name : {"talvo::CopyResultCollector::init", "talvo::CopyResultCollector::moveInit", "talvo::CopyResultCollector::takeOver", "talvo::CopyResultCollector::finishData", "talvo::CopyResultCollector::finishHeader",
                             "talvo::CopyResultCollector::finishQueryResult", "talvo::CopyResultCollector::writeCopyDone", "talvo::CopyResultCollector::getStream", "talvo::CopyResultCollector::initHeader"})
        EXPECT_NE(RuntimeFunctionRegistry::lookup(strlen(name), name), nullptr) << name;
    // Pins the size of the collector's IR type; a layout change that alters it has to be repeated
    // here.
    EXPECT_EQ(irTypeOfCopyResultCollector().aggregateSize(), 96u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
