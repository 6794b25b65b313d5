/*
 * Runs CSV writer plans and compares the text they produce. An acceptor creates an output that
 * doubles as the writer's stream provider: it reserves one stream in the global state and one in
 * each worker's local state, and emits calls that construct them and later hand their text over.
 * The texts meet in one mutex-guarded collection, from which runWriter builds an outcome with the
 * header, the workers' parts and an SQLSTATE. The tests feed inline tables or a scanned file
 * through this path with one and eight workers. Rows are compared as sorted lines, because workers
 * finish in no fixed order.
 */
#include "cts/codegen/algebra/writes/CSVWriterTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/scans/CSVScan.hpp"
#include "cts/algebra/writes/CSVWriter.hpp"
#include "cts/codegen/algebra/writes/OutputStreamProvider.hpp"
#include "rts/operator/ChunkedBuffer.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace csvwritertranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
using std::nullopt;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The text the streams received
struct CollectedText {
    /// Guards the members
    std::mutex mutex;
    /// The global stream's text
    std::string global;
    /// The workers' texts, one per worker
    std::vector<std::string> parts;
};
//---------------------------------------------------------------------------
/// Constructs an empty stream over the current transaction's pool
void initStream(uint8_t* storage) { new (storage) ChunkedBuffer(&currentTransaction()->memoryPool); }
/// Hands a stream's text over and empties it
void collectStream(CollectedText* collected, uint8_t* storage, bool global) {
    // The state memory holds a stream that initStream constructed there, so the emitted
    // construction must have run before this call.
    auto& buffer = *reinterpret_cast<ChunkedBuffer*>(storage);
    std::string text;
    // Chunks are linked from the oldest on, and just the part up to the write position holds text.
    for (auto* chunk = buffer.getHead(); chunk; chunk = chunk->next) text.append(chunk->data(), chunk->writePosition);
    buffer.clear();
    // Workers can hand over at the same time, so the shared text is changed under the lock. The
    // copying above touches the worker's own stream and needs none.
    std::lock_guard lock(collected->mutex);
    if (global)
        collected->global += text;
    else
        collected->parts.push_back(text);
}
// Generated code calls the two functions through these descriptors, so the arguments emitted in
// initialize and collect must match the signatures in number and order.
const RuntimeFunctionDescriptor initStreamDescriptor = RuntimeFunctionDescriptor::describe("initStream", &initStream, 0);
const RuntimeFunctionDescriptor collectStreamDescriptor = RuntimeFunctionDescriptor::describe("collectStream", &collectStream, 0);
//---------------------------------------------------------------------------
/// The output of a CSV writer plan: streams in the global state and per worker
class StreamOutput : public OutputTranslator, public OutputStreamProvider {
    /// The collected text
    CollectedText* collected;
    /// The global stream's offset
    uint32_t globalOffset;
    /// The worker stream's offset
    uint32_t localOffset;

    public:
    /// Constructor
    StreamOutput(CompilationContext& context, Pipeline* pipeline, CollectedText* collected) : OutputTranslator(context, pipeline), collected(collected) {
        // Both places are reserved while the translator is constructed, before any code that
        // addresses them is emitted. The memory is raw until the emitted initStream call builds a
        // ChunkedBuffer in it.
        globalOffset = context.allocateState(sizeof(ChunkedBuffer), 8);
        localOffset = pipeline->allocateLocalState(sizeof(ChunkedBuffer), 8);
    }
    IRPtr globalStream() override { return context->statePointer(globalOffset); }
    // The offset is the same for each worker, but the base pointer is that of the worker's own
    // state, so rows are written without locking.
    IRPtr localStream(Pipeline& target) override { return target.localStatePointer(*context, localOffset); }
    void setupGlobalState() override { initialize(globalStream()); }
    // The global text is taken at cleanup, when the plan is done with the stream. That is also why
    // finishHeader has nothing to do: the header just stays in the stream until then.
    void cleanupGlobalState() override { collect(globalStream(), true); }
    void initializeLocalState(Pipeline& target) override { initialize(localStream(target)); }
    // Called per local state, so each call adds one entry to the parts, even when the worker wrote
    // nothing.
    void destroyLocalState(Pipeline& target) override { collect(localStream(target), false); }
    // Empty because the writer puts its text into the streams itself, and nothing is left to do
    // for a row here.
    void consume(ConsumerContext&) override {}
    void finishHeader() override {}
    /// Emits the construction of a stream
    void initialize(IRPtr stream) {
        const uint32_t arguments[] = {stream.id};
        context->codegen->callRuntime(initStreamDescriptor, arguments, 1);
    }
    /// Emits the hand-over of a stream
    void collect(IRPtr stream, bool global) {
        CodeGen& codegen = *context->codegen;
        // The collection's address becomes a constant in the generated code. The acceptor that
        // holds it must therefore stay alive and in place until the plan has run.
        const uint32_t arguments[] = {IRPtr(codegen, collected).id, stream.id, IRBool(codegen, global).id};
        codegen.callRuntime(collectStreamDescriptor, arguments, 3);
    }
};
//---------------------------------------------------------------------------
/// An acceptor whose output provides the CSV writer's streams
class StreamAcceptor : public ResultAcceptor {
    public:
    /// The text
    CollectedText collected;

    // Links writer and output: the writer gets a plain pointer to the provider, while ownership of
    // the output goes to the caller. A plan with another root is left as it is.
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement) override {
        auto output = std::make_unique<StreamOutput>(context, rootPipeline, &collected);
        if (auto* writer = dynamic_cast<CSVWriter*>(statement.planRoot.get())) writer->setProvider(output.get());
        return output;
    }
};
//---------------------------------------------------------------------------
/// The outcome of a writer plan
struct WriteOutcome {
    /// The global stream's text (the header)
    std::string header;
    /// The workers' texts in collection order
    std::vector<std::string> parts;
    /// The SQLSTATE of an error; empty without
    std::string sqlState;
    /// The workers' lines, sorted
    std::vector<std::string> lines() const {
        // The lines of all parts are merged and sorted bytewise, so expected lines must be in that
        // order too: a comma sorts before a minus sign, that before digits, and a backslash after
        // them. Splitting at line breaks means that values in the test rows must not contain any.
        std::vector<std::string> result;
        for (auto& part : parts) {
            std::istringstream in(part);
            for (std::string line; std::getline(in, line);) result.push_back(line);
        }
        std::sort(result.begin(), result.end());
        return result;
    }
    /// All text, header first
    std::string text() const {
        // Parts follow in the order they were collected, which is fixed just for a single worker
        // or when there are no rows.
        std::string result = header;
        for (auto& part : parts) result += part;
        return result;
    }
};
//---------------------------------------------------------------------------
/// Compiles and runs a writer over input with the given values
WriteOutcome runWriter(OperatorPtr input, std::vector<std::unique_ptr<Expression>> values, std::vector<std::string> names, const CSVOptions& options, uint32_t workers) {
    // The expressions get no parent yet, as the writer that will hold them is built from this
    // list.
    std::vector<ExpressionPtr> wrapped;
    for (auto& value : values) wrapped.emplace_back(ExpressionParent(), std::move(value));
    auto writer = std::make_unique<CSVWriter>(std::move(input), std::move(wrapped), std::move(names), options);
    QueryStatement statement(OperatorPtr(writer.release()), {}, 0, false);
    // Lives until the function returns, and so through runPlan, whose generated code writes into
    // the acceptor's collection.
    StreamAcceptor acceptor;
    WriteOutcome outcome;
    try {
        compilePlan(acceptor, statement, false, nullptr, CompilationMode::Interpreted);
    } catch (const RuntimeException& e) {
        // An error during compilation ends here with just its SQLSTATE, since no stream has been
        // filled.
        outcome.sqlState = e.sqlState();
        return outcome;
    }
    // Errors at run time come back as a value instead of an exception. The text collected up to
    // then is still copied into the outcome.
    if (auto error = pipelinetestsupport::runPlan(*statement.plan, workers)) outcome.sqlState = error->sqlState();
    outcome.header = acceptor.collected.global;
    outcome.parts = acceptor.collected.parts;
    return outcome;
}
//---------------------------------------------------------------------------
/// csv options
CSVOptions csvOptions(bool header)
// Comma, double quotes, empty NULL
{
    // The null text is not set here and keeps its default. An empty string has to be quoted to
    // differ from NULL: the all-NULL row becomes ,,,, while an empty text becomes "".
    CSVOptions options;
    options.format = CSVFormat::CSV;
    options.delimiter = ',';
    options.quote = '"';
    options.escape = '"';
    options.header = header;
    return options;
}
//---------------------------------------------------------------------------
/// text options
CSVOptions textOptions(bool header)
// Tab, backslash, \N
{
    // Format and quote keep their defaults. NULL has its own marker here, so an empty text can be
    // written as nothing at all.
    CSVOptions options;
    options.delimiter = '\t';
    options.escape = '\\';
    options.null = "\\N";
    options.header = header;
    return options;
}
//---------------------------------------------------------------------------
/// An inline table with one row per entry of rows; columns of the given types
std::unique_ptr<InlineTable> makeTable(const std::vector<TypeWord>& types, const std::vector<std::vector<Value>>& rows, std::vector<IU*>& ius) {
    // Each row needs one value per type. The rows may be empty, as the column count passed on
    // below comes from the types and not from the first row.
    std::vector<std::vector<std::unique_ptr<Expression>>> expressions;
    for (auto& row : rows) {
        expressions.emplace_back();
        for (auto& value : row) expressions.back().push_back(std::make_unique<ConstExpression>(value));
    }
    auto table = makeInlineTable(static_cast<uint32_t>(types.size()), std::move(expressions), ius);
    // The IUs made for the table get their types from the list, so a table without rows has typed
    // columns too.
    for (size_t column = 0; column < types.size(); ++column) ius[column]->type = types[column];
    return table;
}
//---------------------------------------------------------------------------
/// References to the IUs
std::vector<std::unique_ptr<Expression>> references(const std::vector<IU*>& ius) {
    std::vector<std::unique_ptr<Expression>> result;
    for (IU* iu : ius) result.push_back(reference(iu));
    return result;
}
//---------------------------------------------------------------------------
const TypeWord textType = typeword::make(SqlTypeId::Text, 0, 0, true);
const TypeWord doubleType = typeword::make(SqlTypeId::Double, 0, 0, true);
const TypeWord boolType = typeword::make(SqlTypeId::Bool, 0, 0, true);
const TypeWord bigintType = typeword::make(SqlTypeId::BigInt, 0, 0, true);
//---------------------------------------------------------------------------
/// The rows of the common types used by the tests: integer, bigint, double, bool, text
std::vector<std::vector<Value>> commonRows() {
    // Each row has its purpose: plain values, negative numbers with a comma in the text, NULL in
    // each column, an empty text, and a longer text with quotes and a tab.
    std::vector<std::vector<Value>> rows;
    rows.push_back({Value::makeInt32(nullableIntegerType, 1), Value::makeInt64(bigintType, 10000000000), Value::makeDouble(doubleType, 1.5), Value::makeBool(boolType, true), Value::makeText(textType, "plain")});
    rows.push_back({Value::makeInt32(nullableIntegerType, -2), Value::makeInt64(bigintType, -1), Value::makeDouble(doubleType, -0.25), Value::makeBool(boolType, false), Value::makeText(textType, "a,b")});
    rows.push_back({Value::makeNull(nullableIntegerType), Value::makeNull(bigintType), Value::makeNull(doubleType), Value::makeNull(boolType), Value::makeNull(textType)});
    rows.push_back({Value::makeInt32(nullableIntegerType, 4), Value::makeInt64(bigintType, 4), Value::makeDouble(doubleType, 4), Value::makeBool(boolType, true), Value::makeText(textType, "")});
    rows.push_back({Value::makeInt32(nullableIntegerType, 5), Value::makeInt64(bigintType, 5), Value::makeDouble(doubleType, 5), Value::makeBool(boolType, true), Value::makeText(textType, "say \"hi\"\tand a rather long text")});
    return rows;
}
//---------------------------------------------------------------------------
const std::vector<TypeWord> commonTypes = {nullableIntegerType, bigintType, doubleType, boolType, textType};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CSVWriterTranslator, WritesCommonTypesSerialAndParallel) {
    struct Case {
        const char* name;
        CSVOptions options;
        std::string header;
        std::vector<std::string> lines;
    };
    // The same rows meet different rules. In csv the comma and the quotes force quoting, with
    // inner quotes doubled, and the tab stays as it is. In text the tab becomes \t, while comma
    // and quotes need nothing. The double 4 is written without a fraction in both.
    const Case cases[] = {
        {"csv",
         csvOptions(true),
         "i,b,d,f,t\n",
         {",,,,", "-2,-1,-0.25,f,\"a,b\"", "1,10000000000,1.5,t,plain", "4,4,4,t,\"\"", "5,5,5,t,\"say \"\"hi\"\"\tand a rather long text\""}},
        {"text", textOptions(true), "i\tb\td\tf\tt\n", {"-2\t-1\t-0.25\tf\ta,b", "1\t10000000000\t1.5\tt\tplain", "4\t4\t4\tt\t", "5\t5\t5\tt\tsay \"hi\"\\tand a rather long text", "\\N\t\\N\t\\N\t\\N\t\\N"}},
    };
    for (auto& c : cases)
        for (uint32_t workers : {1u, 8u}) {
            std::vector<IU*> ius;
            // Built anew for each run, because release passes the table to the plan, which then
            // owns it.
            auto table = makeTable(commonTypes, commonRows(), ius);
            WriteOutcome outcome = runWriter(OperatorPtr(table.release()), references(ius), {"i", "b", "d", "f", "t"}, c.options, workers);
            EXPECT_EQ(outcome.sqlState, "") << c.name << " " << workers;
            EXPECT_EQ(outcome.header, c.header) << c.name << " " << workers;
            EXPECT_EQ(outcome.lines(), c.lines) << c.name << " " << workers;
        }
}
//---------------------------------------------------------------------------
TEST(CSVWriterTranslator, HeaderWithoutRows) {
    for (uint32_t workers : {1u, 8u}) {
        std::vector<IU*> ius;
        auto table = makeTable({nullableIntegerType}, {}, ius);
        // The column name contains the delimiter, so the header has to be quoted like a value: x,y
        // becomes "x,y".
        WriteOutcome outcome = runWriter(OperatorPtr(table.release()), references(ius), {"x,y"}, csvOptions(true), workers);
        EXPECT_EQ(outcome.sqlState, "") << workers;
        // Compares the complete text, so an extra line from a worker without rows would be noticed
        // as well.
        EXPECT_EQ(outcome.text(), "\"x,y\"\n") << workers;
    }
}
//---------------------------------------------------------------------------
TEST(CSVWriterTranslator, ManyValuesAndParallelRows) {
    // More than 16 values, and enough rows for parallel morsels
    std::vector<TypeWord> types(20, nullableIntegerType);
    std::vector<std::vector<Value>> rows;
    std::vector<std::string> expected;
    for (int32_t row = 0; row < 300; ++row) {
        rows.emplace_back();
        std::string line;
        for (int32_t column = 0; column < 20; ++column) {
            // Each value is unique in the table, since the column stays below 100: row 2, column
            // 19 gives 219. A value in the wrong row or column therefore changes a line.
            rows.back().push_back(Value::makeInt32(nullableIntegerType, row * 100 + column));
            line += (column ? "," : "") + std::to_string(row * 100 + column);
        }
        expected.push_back(line);
    }
    // Sorted as strings to match lines(), so the line starting with 1000 comes before the one
    // starting with 200.
    std::sort(expected.begin(), expected.end());
    for (uint32_t workers : {1u, 8u}) {
        std::vector<IU*> ius;
        auto table = makeTable(types, rows, ius);
        WriteOutcome outcome = runWriter(OperatorPtr(table.release()), references(ius), std::vector<std::string>(20, "c"), csvOptions(false), workers);
        EXPECT_EQ(outcome.sqlState, "") << workers;
        EXPECT_EQ(outcome.header, "") << workers;
        EXPECT_EQ(outcome.lines(), expected) << workers;
    }
}
//---------------------------------------------------------------------------
TEST(CSVWriterTranslator, RoundTripThroughAFile) {
    // Written text read back by a CSV scan and written again is the same text
    for (const CSVOptions& options : {csvOptions(false), textOptions(false)}) {
        std::vector<IU*> ius;
        auto table = makeTable(commonTypes, commonRows(), ius);
        // One worker is enough here, as this run just supplies the text for the file. The scan
        // below is what runs with both worker counts.
        WriteOutcome first = runWriter(OperatorPtr(table.release()), references(ius), {"i", "b", "d", "f", "t"}, options, 1);
        ASSERT_EQ(first.sqlState, "");
        // The process id in the name keeps test processes that run at the same time apart.
        auto path = std::filesystem::temp_directory_path() / ("csvwritertranslatortest-" + std::to_string(::getpid()));
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the scan opens it. Binary mode keeps line breaks unchanged.
        std::ofstream(path, std::ios::binary) << first.text();
        for (uint32_t workers : {1u, 8u}) {
            std::vector<NamedIU> attributes;
            std::vector<IU*> scanned;
            for (TypeWord type : commonTypes) {
                attributes.push_back(NamedIU{"c", std::make_unique<IU>(type, "c")});
                // Points to the IU itself and not into the vector, so it stays valid when the
                // vector grows and when the attributes move into the scan. The values refer to IUs
                // by this pointer, so it does no harm that all columns are named c.
                scanned.push_back(attributes.back().iu.get());
            }
            auto scan = std::make_unique<CSVScan>(path.string(), std::move(attributes), options);
            WriteOutcome second = runWriter(OperatorPtr(scan.release()), references(scanned), {"i", "b", "d", "f", "t"}, options, workers);
            EXPECT_EQ(second.sqlState, "") << workers;
            // Equal lines also show that NULL and the empty text were still told apart after
            // reading.
            EXPECT_EQ(second.lines(), first.lines()) << workers;
        }
        // Removed after both worker counts have read it. The next options write a new file under
        // the same name.
        std::filesystem::remove(path);
    }
}
//---------------------------------------------------------------------------
TEST(CSVWriterTranslator, RefusesAWriterWithoutStreams) {
    std::vector<IU*> ius;
    auto table = makeTable({nullableIntegerType}, {}, ius);
    // The plan is put together by hand, because runWriter uses an acceptor that supplies streams
    // and reports just the SQLSTATE, while this test also checks the message.
    std::vector<ExpressionPtr> values;
    values.emplace_back(ExpressionParent(), reference(ius[0]));
    auto writer = std::make_unique<CSVWriter>(OperatorPtr(table.release()), std::move(values), std::vector<std::string>{"x"}, csvOptions(false));
    QueryStatement statement(OperatorPtr(writer.release()), {}, 0, false);
    // This acceptor does not set a provider on the writer, which is the condition under test.
    CollectingAcceptor acceptor;
    try {
        // The refusal is expected while compiling, so the plan is never run.
        compilePlan(acceptor, statement, false, nullptr, CompilationMode::Interpreted);
        ADD_FAILURE() << "no exception";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "XX000");
        EXPECT_STREQ(e.what(), "CSVWriter is missing an OutputStreamProvider");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
