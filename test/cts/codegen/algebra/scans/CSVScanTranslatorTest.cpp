/*
 * Checks scans of delimited data by running CSVScan plans over small inputs and comparing the rows
 * or the SQLSTATE. TempFile keeps the input on disk for the length of a scope, makeScan builds the
 * operator and hands out its IUs, and runCollected executes the plan. The STDIN test goes another
 * way: StdinAcceptor holds the input in memory, and the plan is compiled and run against it by
 * hand. Expected rows are written in sorted order with NULL first, whatever their order in the
 * input.
 */
#include "cts/codegen/algebra/scans/CSVScanTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/scans/CSVScan.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "rts/operator/CSVScanOperator.hpp"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace csvscantranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
using std::nullopt;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A file in the temporary directory, removed at the end
struct TempFile {
    /// The path
    std::string path;
    /// Constructor; writes the contents
    TempFile(const std::string& name, const std::string& contents)
        : path((std::filesystem::temp_directory_path() / ("csvscantranslatortest-" + std::to_string(::getpid()) + "-" + name)).string()) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // a scan started afterwards sees the whole file. Binary mode keeps the line ends exactly
        // as the test wrote them.
        std::ofstream(path, std::ios::binary) << contents;
    }
    /// Destructor
    ~TempFile() { std::filesystem::remove(path); }
};
//---------------------------------------------------------------------------
/// csv options with a comma and double quotes
CSVOptions csvOptions()
// NULL is the empty field
{
    CSVOptions options;
    options.format = CSVFormat::CSV;
    options.delimiter = ',';
    options.quote = '"';
    // With the escape equal to the quote, a quote inside a quoted field is written twice.
    options.escape = '"';
    return options;
}
//---------------------------------------------------------------------------
/// text options with tabs and backslashes
CSVOptions textOptions()
// NULL is \N
{
    CSVOptions options;
    // The format is left as CSVOptions initialises it, unlike in csvOptions, which sets it to CSV.
    options.delimiter = '\t';
    options.escape = '\\';
    options.null = "\\N";
    return options;
}
//---------------------------------------------------------------------------
/// A scan of columns of the given types; their IUs go to ius
std::unique_ptr<CSVScan> makeScan(const std::string& fileName, const std::vector<TypeWord>& types, const CSVOptions& options, std::vector<IU*>& ius)
// Columns c0, c1, ...
{
    // Owns the IUs until they move into the scan; ius gets plain pointers that are good for as
    // long as the IUs live there.
    std::vector<NamedIU> attributes;
    for (size_t column = 0; column < types.size(); ++column) {
        attributes.push_back(NamedIU{"c" + std::to_string(column), std::make_unique<IU>(types[column], "c" + std::to_string(column))});
        // Growth of attributes moves the unique_ptr but not the IU behind it, so the pointers
        // taken in earlier rounds stay valid. The pointers are appended, so callers pass an empty
        // vector.
        ius.push_back(attributes.back().iu.get());
    }
    return std::make_unique<CSVScan>(fileName, std::move(attributes), options);
}
//---------------------------------------------------------------------------
/// An acceptor that reads COPY ... FROM STDIN from a string
class StdinAcceptor : public CollectingAcceptor {
    /// The data source over the input
    struct Source : CSVScanOperator::DataSource {
        /// The input
        std::string input;
    } source;
    /// The input bytes
    static CSVScanOperator::Bytes readInput(CSVScanOperator::DataSource* source) {
        // The downcast holds because stdinStream hands out the Source member of this class. The
        // result is built from a pointer into input and its length, so the string must stay
        // unchanged while the scan reads.
        auto& self = *static_cast<Source*>(source);
        return {self.input.data(), self.input.size()};
    }

    public:
    /// Constructor
    explicit StdinAcceptor(std::string input) { source = Source{{&readInput}, std::move(input)}; }
    // Points into the acceptor itself, which therefore has to outlive the run of the plan.
    CSVScanOperator::DataSource* stdinStream() override { return &source; }
};
//---------------------------------------------------------------------------
const TypeWord integerType = typeword::make(SqlTypeId::Integer);
// The last argument makes the type nullable. integerType is made without it, and the error test
// relies on that to have an empty field rejected.
const TypeWord textType = typeword::make(SqlTypeId::Text, 0, 0, true);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CSVScanTranslator, ReadsFilesSerialAndParallel) {
    struct Case {
        const char* name;
        CSVOptions options;
        std::string contents;
        std::vector<Row> rows;
    };
    // In the first case the quoted 2 converts like a plain one, the empty field after 3 is NULL,
    // the blank line gives no row, and the last line counts although no newline ends it. In the
    // header case the line a,b must be skipped, as its fields would fail the conversion to
    // integer. In the text case the row with the leading NULL comes second in the input but first
    // in the sorted result.
    const Case cases[] = {
        {"csv", csvOptions(), "1,\"2\"\n3,\n\n5,6", {{1, 2}, {3, nullopt}, {5, 6}}},
        {"csv with header", [] { auto o = csvOptions(); o.header = true; return o; }(), "a,b\n1,2\n", {{1, 2}}},
        {"text", textOptions(), "1\t\\N\n\\N\t4\n", {{nullopt, 4}, {1, nullopt}}},
        {"empty", csvOptions(), "", {}},
    };
    for (auto& c : cases) {
        TempFile file("rows", c.contents);
        for (uint32_t workers : {1u, 8u}) {
            // The run takes over the scan, so every worker count needs a new scan and new IUs.
            std::vector<IU*> ius;
            auto scan = makeScan(file.path, {nullableIntegerType, nullableIntegerType}, c.options, ius);
            RunOutcome outcome = runCollected(OperatorPtr(scan.release()), ius, workers);
            EXPECT_EQ(outcome.sqlState, "") << c.name << " " << workers;
            EXPECT_EQ(outcome.rows, c.rows) << c.name << " " << workers;
        }
    }
}
//---------------------------------------------------------------------------
TEST(CSVScanTranslator, TextMorselsReadEveryLineOnce) {
    std::string contents;
    std::vector<Row> expected;
    for (int32_t value = 0; value < 3000; ++value) {
        contents += std::to_string(value) + "\t" + std::to_string(value * 2) + "\n";
        expected.push_back({value, value * 2});
    }
    TempFile file("lines", contents);
    // The 3000 lines come to 28335 bytes, so the input exceeds this size by either count and is
    // split into several morsels. A line lost or read twice at a border would change the rows. The
    // call returns the old size, which is kept because the setting is static and shared with other
    // tests.
    uint32_t previous = CSVScanOperator::exchangeCsvTextMorselSize(1000);
    for (uint32_t workers : {1u, 8u}) {
        std::vector<IU*> ius;
        auto scan = makeScan(file.path, {integerType, integerType}, textOptions(), ius);
        RunOutcome outcome = runCollected(OperatorPtr(scan.release()), ius, workers);
        EXPECT_EQ(outcome.sqlState, "") << workers;
        EXPECT_EQ(outcome.rows, expected) << workers;
    }
    // Failed EXPECT checks do not leave the test, so the old size is put back after a mismatch
    // too.
    CSVScanOperator::setCsvTextMorselSize(previous);
}
//---------------------------------------------------------------------------
TEST(CSVScanTranslator, UnusedColumnsAreNotConverted) {
    // The second column is no integer but nobody asks for it
    TempFile file("unused", "1,x\n2,y\n");
    std::vector<IU*> ius;
    auto scan = makeScan(file.path, {integerType, integerType}, csvOptions(), ius);
    std::string program;
    // Asking for c0 alone is the point: converting x or y to integer would end the run with 22P02,
    // as the error test shows.
    RunOutcome outcome = runCollected(OperatorPtr(scan.release()), {ius[0]}, 1, &program);
    EXPECT_EQ(outcome.sqlState, "");
    EXPECT_EQ(outcome.rows, (std::vector<Row>{{1}, {2}}));
    // The generated program names the reader for its format, so the choice between csv and text is
    // made when the plan is compiled.
    EXPECT_NE(program.find("nextCsv"), std::string::npos);
    EXPECT_EQ(program.find("nextText"), std::string::npos);
}
//---------------------------------------------------------------------------
TEST(CSVScanTranslator, RestrictionsSkipRows) {
    TempFile file("filter", "1,keep\n2,drop\n3,keep\n4,\n");
    for (uint32_t workers : {1u, 8u}) {
        std::vector<IU*> ius;
        auto scan = makeScan(file.path, {integerType, textType}, csvOptions(), ius);
        // The filter needs c1 although the output has just c0. In row 4 the empty field is NULL,
        // so the comparison is not true and the row is dropped along with row 2.
        auto condition = std::make_unique<ComparisonExpression>(reference(ius[1]), std::make_unique<ConstExpression>(Value::makeText(textType, "keep")), ComparisonMode::Equal);
        RunOutcome outcome = runCollected(OperatorPtr(new Select(OperatorPtr(scan.release()), std::move(condition))), {ius[0]}, workers);
        EXPECT_EQ(outcome.sqlState, "") << workers;
        EXPECT_EQ(outcome.rows, (std::vector<Row>{{1}, {3}})) << workers;
    }
}
//---------------------------------------------------------------------------
TEST(CSVScanTranslator, ErrorsReachTheCaller) {
    struct Case {
        const char* name;
        std::string contents;
        const char* sqlState;
    };
    // Both columns are integers that are not nullable. Wrong field counts, broken quoting and
    // values that do not convert are all reported with the same SQLSTATE.
    const Case cases[] = {
        {"too many columns", "1,2,3\n", "22P02"},
        {"too few columns", "1\n", "22P02"},
        {"unterminated quote", "1,\"2\n", "22P02"},
        {"no integer", "1,x\n", "22P02"},
        {"NULL in a column that is not nullable", "1,\n", "22P02"},
    };
    for (auto& c : cases) {
        TempFile file("errors", c.contents);
        for (uint32_t workers : {1u, 8u}) {
            std::vector<IU*> ius;
            auto scan = makeScan(file.path, {integerType, integerType}, csvOptions(), ius);
            EXPECT_EQ(runCollected(OperatorPtr(scan.release()), ius, workers).sqlState, c.sqlState) << c.name << " " << workers;
        }
    }
    // A file that does not exist has its own SQLSTATE, distinct from that of bad contents.
    std::vector<IU*> ius;
    auto scan = makeScan("/nonexistent/csvscantranslatortest.csv", {integerType}, csvOptions(), ius);
    EXPECT_EQ(runCollected(OperatorPtr(scan.release()), ius, 1).sqlState, "58P01");
}
//---------------------------------------------------------------------------
TEST(CSVScanTranslator, StdinReadsTheAcceptorsData) {
    for (uint32_t workers : {1u, 8u}) {
        std::vector<IU*> ius;
        auto scan = makeScan("", {nullableIntegerType, nullableIntegerType}, textOptions(), ius);
        std::vector<QueryOutputColumn> output;
        // The output refers to the scan's IUs, so these references have to be made while ius
        // points at live IUs; the statement built next takes over the scan.
        for (IU* iu : ius) output.emplace_back("c", std::make_unique<IURefExpression>(iu), Collation{});
        QueryStatement statement(OperatorPtr(scan.release()), std::move(output), 0, true);
        // The last line is the end marker of the text format and gives no row, so two rows are
        // expected from three lines.
        StdinAcceptor acceptor("1\t2\n\\N\t4\n\\.\n");
        // Called directly so that this acceptor supplies the input and collects the output. The
        // acceptor and the statement both stay in scope until the plan has run.
        compilePlan(acceptor, statement, false, nullptr, CompilationMode::Interpreted);
        EXPECT_FALSE(pipelinetestsupport::runPlan(*statement.plan, workers)) << workers;
        // Several workers may deliver the rows in any order, so they are sorted before the
        // comparison; nullopt orders before every value.
        std::sort(acceptor.rows.rows.begin(), acceptor.rows.rows.end());
        EXPECT_EQ(acceptor.rows.rows, (std::vector<Row>{{nullopt, 4}, {1, 2}})) << workers;
    }
    // Without client data the plan is refused at compile time
    std::vector<IU*> ius;
    auto scan = makeScan("", {integerType}, textOptions(), ius);
    EXPECT_EQ(runCollected(OperatorPtr(scan.release()), ius, 1).sqlState, "XX000");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
