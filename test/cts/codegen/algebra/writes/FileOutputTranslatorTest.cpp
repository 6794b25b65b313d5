/*
 * Writes one integer column as CSV into a temporary file and compares the file's text with the
 * rows. makeFileOutput stacks a constant table, a CSVWriter and a FileOutput, the plan is run, and
 * TempPath reads the file back and removes it. Where the order of rows is open, the lines are
 * sorted before they are compared. OrderingOutput forwards the morsel observer of the file output
 * instead, and then the lines must come in row order. Failures are checked by their SQLSTATE.
 */
#include "cts/codegen/algebra/writes/FileOutputTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/writes/CSVWriter.hpp"
#include "cts/algebra/writes/FileOutput.hpp"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace fileoutputtranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
using std::nullopt;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A temporary file path, removed at the end
struct TempPath {
    /// The path
    std::string path = (std::filesystem::temp_directory_path() / ("fileoutputtranslatortest-" + std::to_string(::getpid()))).string();
    /// Destructor
    ~TempPath() { std::filesystem::remove(path); }
    /// The contents
    std::string contents() const {
        // Binary mode keeps line ends as they were written, so the tests compare the exact bytes.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        // A missing or empty file inserts no characters, so the result is an empty string and the
        // comparison in the test fails, not this method.
        text << in.rdbuf();
        return text.str();
    }
};
//---------------------------------------------------------------------------
/// A file output of a csv writer with a header over one integer column
OperatorPtr makeFileOutput(const std::vector<Cell>& cells, const std::string& path, uint32_t streamSize) {
    std::vector<IU*> ius;
    // The call fills ius with the IU of the constant column. The reference below needs it, and the
    // IU stays alive because the table ends up inside the returned tree.
    auto table = makeConstantColumn(cells, ius);
    std::vector<ExpressionPtr> values;
    values.emplace_back(ExpressionParent(), reference(ius[0]));
    CSVOptions options;
    options.format = CSVFormat::CSV;
    options.delimiter = ',';
    options.quote = '"';
    options.escape = '"';
    // The header line is the column name "n" passed to the writer below, which is why even an
    // output without rows reads "n" and a line end.
    options.header = true;
    auto writer = std::make_unique<CSVWriter>(OperatorPtr(table.release()), std::move(values), std::vector<std::string>{"n"}, options);
    // Ownership nests: the FileOutput owns the writer and the writer owns the table, so the
    // returned pointer keeps the whole tree alive.
    return OperatorPtr(new FileOutput(OperatorPtr(writer.release()), path, streamSize));
}
//---------------------------------------------------------------------------
/// An output whose pipeline passes its morsels' numbers to the file output
/// below it, as a producer of ordered morsels does
class OrderingOutput : public OutputTranslator {
    public:
    using OutputTranslator::OutputTranslator;
    // The translator of the input operator is looked up at the time of the call, so it must be
    // known to the context by then.
    MorselObserver* morselOutput() override { return context->findTranslator(inputOperator)->morselOutput(); }
    // The tests read their result from the file, so there is nothing to do for a tuple that
    // arrives here.
    void consume(ConsumerContext&) override {}
};
//---------------------------------------------------------------------------
/// A result acceptor with an OrderingOutput
class OrderingAcceptor : public ResultAcceptor {
    public:
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement&) override { return std::make_unique<OrderingOutput>(context, rootPipeline); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(FileOutputTranslator, WritesHeaderAndLinesSerialAndParallel) {
    std::vector<Cell> cells;
    std::vector<std::string> expected;
    for (int32_t value = 0; value < 500; ++value) {
        // Multiples of nine, 0 included, are NULL and appear as empty lines: 56 of the 500 values,
        // from 0 to 495.
        cells.push_back(value % 9 == 0 ? Cell() : Cell(value));
        expected.push_back(value % 9 == 0 ? "" : std::to_string(value));
    }
    // Both sides are sorted as strings, so "10" comes before "2". That does no harm, since only
    // the content and the number of the lines matter.
    std::sort(expected.begin(), expected.end());
    // The complete file has 1738 bytes, so the size 1024 lies below it and 1048576 far above it.
    for (uint32_t streamSize : {0u, 1024u, 1048576u})
        for (uint32_t workers : {1u, 8u}) {
            // The path depends only on the process id, so each round uses the same name. Declaring
            // the object inside the loop removes the file before the next round starts.
            TempPath file;
            RunOutcome outcome = runCollected(makeFileOutput(cells, file.path, streamSize), {}, workers);
            EXPECT_EQ(outcome.sqlState, "") << streamSize << " " << workers;
            std::istringstream in(file.contents());
            std::string header;
            // The header is taken off before the other lines are sorted. If several workers wrote
            // one, the second would show up as an extra line "n".
            std::getline(in, header);
            EXPECT_EQ(header, "n") << streamSize << " " << workers;
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            std::sort(lines.begin(), lines.end());
            EXPECT_EQ(lines, expected) << streamSize << " " << workers;
        }
}
//---------------------------------------------------------------------------
TEST(FileOutputTranslator, ZeroRowsKeepTheHeader) {
    for (uint32_t workers : {1u, 8u}) {
        TempPath file;
        EXPECT_EQ(runCollected(makeFileOutput({}, file.path, 1024), {}, workers).sqlState, "") << workers;
        // The whole text is compared, so eight workers without a single row must still leave
        // exactly one header.
        EXPECT_EQ(file.contents(), "n\n") << workers;
    }
}
//---------------------------------------------------------------------------
TEST(FileOutputTranslator, NumberedMorselsReachTheFileInTheirOrder) {
    // Morsels of 500 rows from 8 workers: each writer writes its morsel in
    // its turn, so the lines keep the rows' order
    std::vector<Cell> cells;
    std::string expected = "n\n";
    for (int32_t value = 0; value < 5000; ++value) {
        cells.push_back(value);
        expected += std::to_string(value) + "\n";
    }
    for (uint32_t streamSize : {0u, 1024u})
        for (uint32_t workers : {1u, 8u}) {
            TempPath file;
            QueryStatement statement(makeFileOutput(cells, file.path, streamSize), {}, 0, true);
            // runCollected takes no acceptor, so this test compiles and runs the plan itself.
            // compilePlan has to come first, as runPlan executes the plan found in the statement.
            OrderingAcceptor acceptor;
            compilePlan(acceptor, statement, false, nullptr, CompilationMode::Interpreted);
            auto error = pipelinetestsupport::runPlan(*statement.plan, workers);
            // The message is evaluated only when the expectation fails, so error is not
            // dereferenced after a successful run.
            EXPECT_FALSE(error) << error->what();
            // Unlike the test above, nothing is sorted here: one line out of place makes the texts
            // differ.
            EXPECT_EQ(file.contents(), expected) << streamSize << " " << workers;
        }
}
//---------------------------------------------------------------------------
TEST(FileOutputTranslator, RefusesInputsOtherThanCSVWriters) {
    std::vector<IU*> ius;
    auto table = makeConstantColumn({1}, ius);
    // The constant table sits directly below the FileOutput, without a CSVWriter between them.
    // 0A000 is the SQLSTATE for a feature that is not supported.
    EXPECT_EQ(runCollected(OperatorPtr(new FileOutput(OperatorPtr(table.release()), "x", 0)), {}, 1).sqlState, "0A000");
    // A file that cannot be opened fails at run time
    EXPECT_EQ(runCollected(makeFileOutput({1}, "/nonexistent/fileoutputtranslatortest", 0), {}, 1).sqlState, "58030");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
