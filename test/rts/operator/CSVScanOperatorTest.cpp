/*
 * Feeds csv and text input to a scan operator and compares the rows, or the SQLSTATE and message
 * of the error, with fixed expectations. Each scan goes from options to a serialized descriptor,
 * to an operator initialized in raw storage, to a job that hands out morsels and a reader that
 * turns them into rows. The fixture picks every morsel before it reads the first, then runs them
 * in order on one reader, so rows can be compared in input order. Reader, job and operator are
 * taken down in that order, also after an exception. The text morsel size is a static setting
 * outside the options, so tests that change it put the old value back.
 */
#include "rts/operator/CSVScanOperator.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/operator/CSVScanTestSupport.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace csvscanoperatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A row: one entry per column, nullopt for NULL
using Row = vector<optional<string>>;
//---------------------------------------------------------------------------
/// The options of a scan
struct Options {
    /// csv or text
    bool csv = true;
    /// The number of columns
    uint32_t columns = 2;
    /// Are the columns nullable?
    bool nullable = true;
    /// The null string
    string nullString = "";
    /// The delimiter
    char delimiter = ',';
    /// The quote
    char quote = '"';
    /// The escape
    char escape = '"';
    /// Skip a header line?
    bool header = false;
};
//---------------------------------------------------------------------------
/// A scan over input or a file, driven as generated code drives it
struct CSVScanOperatorTest : operatortest::OperatorTest {
    /// The operator's storage
    alignas(CSVScanOperator) uint8_t storage[sizeof(CSVScanOperator)];

    /// Builds the operator through its descriptor
    CSVScanOperator* build(const Options& options, const string& fileName, CSVScanOperator::DataSource* source) {
        // The descriptor lives only until build returns, while the operator is used long after
        // that, so init must leave nothing in the operator that points into this vector. One
        // nullable flag is repeated for every column; a mix of nullable and non-nullable columns
        // is not covered.
        vector<uint8_t> descriptor;
        CSVScanOperator::serializeDescriptor(descriptor, fileName, options.nullString, vector<bool>(options.columns, options.nullable), options.delimiter, options.quote, options.escape, options.csv,
                                             options.header);
        // The storage is plain bytes that init turns into an operator, so no destructor runs on
        // its own: the caller has to call destroy. The fixture has room for one operator, which
        // must be destroyed before the next build.
        auto* op = reinterpret_cast<CSVScanOperator*>(storage);
        // With a source the input comes from it and the file name is empty; with a null source the
        // operator opens the named file itself.
        CSVScanOperator::init(op, descriptor.data(), source);
        return op;
    }

    /// Every row of the scan, morsel after morsel on one reader
    vector<Row> scanSource(const Options& options, const string& fileName, CSVScanOperator::DataSource* source, uint32_t* morselCount = nullptr) {
        // Stays outside the try block, so destroy runs only for an operator whose init came back.
        // When init throws, the exception passes straight to the caller.
        CSVScanOperator* op = build(options, fileName, source);
        vector<Row> rows;
        try {
            // Declared inside the try block so that the job is gone before either call of destroy
            // on the operator: at the end of the block on success, by unwinding before the handler
            // runs on an exception.
            operatortest::JobArea<CSVScanOperator::Job> job(op);
            alignas(CSVScanOperator::Reader) uint8_t readerStorage[sizeof(CSVScanOperator::Reader)];
            auto* reader = reinterpret_cast<CSVScanOperator::Reader*>(readerStorage);
            CSVScanOperator::Reader::init(reader, op);
            // Picks until the job has no more morsels, before a single row is read. The number of
            // morsels therefore depends on the picking alone and not on what the reader finds
            // later.
            auto morsels = operatortest::pickAll<CSVScanOperator::Morsel>(job.job());
            // Written before the rows are read, so the count is set even if a row throws.
            if (morselCount) *morselCount = static_cast<uint32_t>(morsels.size());
            try {
                for (auto& morsel : morsels) {
                    // The same reader is set up anew for each morsel. Whatever it keeps from one
                    // morsel must not leak into the next, or rows would be lost or doubled at the
                    // borders.
                    CSVScanOperator::Reader::setup(reader, &morsel);
                    // Each call that returns true leaves one row in values and nulls; false means
                    // that this morsel has no more rows, not that the scan is over. A morsel may
                    // give no row at all, for example one that lies inside a long line.
                    while (options.csv ? CSVScanOperator::Reader::nextCsv(reader) : CSVScanOperator::Reader::nextText(reader)) {
                        Row row;
                        // The null flag is looked at first, which keeps NULL and the empty string
                        // apart in the result. Values are copied into strings of their own, so the
                        // next call may reuse the reader's memory.
                        for (uint32_t column = 0; column < options.columns; ++column)
                            row.push_back(reader->nulls[column] ? nullopt : optional<string>(string(reader->values[column].view())));
                        rows.push_back(row);
                    }
                }
            } catch (...) {
                // The reader is destroyed while the operator it was initialized with still exists;
                // rethrowing then lets the outer handler destroy the operator.
                CSVScanOperator::Reader::destroy(reader);
                throw;
            }
            CSVScanOperator::Reader::destroy(reader);
        } catch (...) {
            CSVScanOperator::destroy(op);
            throw;
        }
        CSVScanOperator::destroy(op);
        return rows;
    }

    /// Every row of input
    vector<Row> scan(const Options& options, const string& input, uint32_t* morselCount = nullptr) {
        // The source is a local that outlives the whole scan, since scanSource destroys the
        // operator before it returns.
        operatortest::StringDataSource source(input);
        return scanSource(options, "", &source, morselCount);
    }
};
//---------------------------------------------------------------------------
/// A parse case: input, expected rows
struct RowsCase {
    /// What the case shows
    const char* name;
    /// The options
    Options options;
    /// The input
    string input;
    /// The rows
    vector<Row> rows;
};
//---------------------------------------------------------------------------
/// An error case: input, expected message
struct ErrorCase {
    /// What the case shows
    const char* name;
    /// The options
    Options options;
    /// The input
    string input;
    /// The message
    string message;
};
//---------------------------------------------------------------------------
Options csvWith(char escape, uint32_t columns = 2, bool nullable = true)
// csv options with an escape and a column count
{
    // Delimiter, quote and null string keep their defaults. With '"' as the escape a quote is
    // written doubled; with '\\' a doubled quote is an error, as the cases below show.
    Options options;
    options.escape = escape;
    options.columns = columns;
    options.nullable = nullable;
    return options;
}
//---------------------------------------------------------------------------
Options textOptions(uint32_t columns = 2)
// The text format with its usual options
{
    // Text has no quoting, hence the zero quote; delimiters and line breaks inside a value are
    // escaped instead. The null string is the two bytes backslash and N, compared with the raw
    // field before escapes are resolved: \N alone is NULL, while \Nx is the value Nx.
    Options options;
    options.csv = false;
    options.columns = columns;
    options.delimiter = '\t';
    options.quote = 0;
    options.escape = '\\';
    options.nullString = "\\N";
    return options;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CSVScanOperatorTest, ParsesRows) {
    const auto n = nullopt;
    // Some cases show less obvious rules. Quotes may open in the middle of a field: ab"c,d"ef is
    // the one value abc,def. One delimiter behind the last column is accepted. An empty line is
    // skipped with two columns but is a row with one, where it may stand for a value. In text,
    // \x41 and \101 are both 65, the letter A, a backslash before a line feed keeps the line feed
    // as data, and \x4g takes one hex digit and gives byte 4 followed by g.
    const RowsCase cases[] = {
        {"plain rows", csvWith('"'), "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"last row without line break", csvWith('"'), "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"doubled quote", csvWith('"', 1), "\"a\"\"b\"\n", {{"a\"b"}}},
        {"bytes around quotes", csvWith('"', 1), "ab\"c,d\"ef\n", {{"abc,def"}}},
        {"quoted delimiter and line breaks", csvWith('"'), "\"x,\ny\r\",z\n", {{"x,\ny\r", "z"}}},
        {"backslash escape", csvWith('\\', 1), "\"a\\\"b\\\\c\"\n", {{"a\"b\\c"}}},
        {"escape outside quotes", csvWith('\\', 1), "a\\b\n", {{"a\\b"}}},
        {"empty unquoted is NULL, quoted empty is empty", csvWith('"'), ",\"\"\n", {{n, ""}}},
        {"not nullable: both empty", csvWith('"', 2, false), ",\"\"\n", {{"", ""}}},
        {"trailing delimiter", csvWith('"'), "a,b,\nc,d,", {{"a", "b"}, {"c", "d"}}},
        {"line ends LF, CRLF, CR, LFCR", csvWith('"'), "a,b\nc,d\r\ne,f\rg,h\n\ri,j", {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}, {"i", "j"}}},
        {"empty lines skipped with two columns", csvWith('"'), "a,b\n\n\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"empty line is a row with one column", csvWith('"', 1), "a\n\nb\n", {{"a"}, {n}, {"b"}}},
        {"12 and 13 bytes", csvWith('"'), "abcdefghijkl,abcdefghijklm\n", {{"abcdefghijkl", "abcdefghijklm"}}},
        {"long quoted", csvWith('"', 1), "\"abcdefghijklmnopqrstuvwxyz\"\n", {{"abcdefghijklmnopqrstuvwxyz"}}},
        {"utf-8", csvWith('"'), "gr\xc3\xbc\xc3\x9f,\"\xc3\xa9t\xc3\xa9\"\n", {{"gr\xc3\xbc\xc3\x9f", "\xc3\xa9t\xc3\xa9"}}},
        {"text: escapes", textOptions(1), "a\\tb\\x41\\101\\\nc\\.d\n", {{"a\tbAA\nc.d"}}},
        {"text: null string", textOptions(3), "\\N\t\\Nx\tN\n", {{n, "Nx", "N"}}},
        {"text: escaped delimiter", textOptions(2), "a\\\tb\tc\n", {{"a\tb", "c"}}},
        {"text: end-of-data marker", textOptions(1), "a\n\\.\nb\n", {{"a"}}},
        {"text: hex with one digit", textOptions(1), "\\x4g\n", {{"\x04g"}}},
    };
    for (auto& c : cases) EXPECT_EQ(scan(c.options, c.input), c.rows) << c.name;
}
//---------------------------------------------------------------------------
TEST_F(CSVScanOperatorTest, RejectsMalformedInput) {
    // Offsets count bytes from 0 at the start of the input, but what they point at depends on the
    // error. In "a"b"c" offset 3 is the b behind the closing quote; an unterminated quote reports
    // the first byte behind the opening one. Too many columns points at the start of the surplus
    // field, here 4 for c in a,b,c. Too few columns points behind the line break, so a,b and its
    // line feed give 4. An invalid text escape points at its backslash.
    const ErrorCase cases[] = {
        {"quote after closing quote", csvWith('"', 1), "\"a\"b\"c\"\n", "closing quote already consumed and no new delimiter / line at offset 3"},
        {"doubled quote with another escape", csvWith('\\', 1), "\"a\"\"b\"\n", "closing quote already consumed and no new delimiter / line at offset 1"},
        {"unterminated quote", csvWith('"', 1), "\"abc\n", "unterminated quote offset 1"},
        {"trailing escape", csvWith('\\', 1), "\"ab\\", "trailing escape offset 1"},
        {"too many columns", csvWith('"'), "a,b,c\n", "too many columns in input file at offset 4"},
        {"too many quoted columns", csvWith('"'), "a,b,\"c\"\n", "too many columns in input file at offset 4"},
        {"too few columns", csvWith('"', 3), "a,b\nc,d,e\n", "too few columns in input file at offset 4"},
        {"text: invalid hex escape", textOptions(1), "ab\\xz\n", "invalid escape sequence at offset 2"},
        {"text: escape at the end", textOptions(1), "ab\\", "invalid escape sequence at offset 2"},
        {"text: too many columns", textOptions(1), "a\tb\n", "too many columns in input file at offset 2"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::expectRuntimeError([&] { scan(c.options, c.input); }, "22P02", c.message);
    }
}
//---------------------------------------------------------------------------
TEST_F(CSVScanOperatorTest, ValidatesUtf8) {
    // 0xff can never occur in UTF-8, and 0xc3 announces a second byte that the closing quote cuts
    // off. The first input has its bad bytes in a plain field, the second in a quoted one.
    for (const char* input : {"a,\xff\xfe\n", "a,\"\xc3\"\n"}) EXPECT_THROW(scan(csvWith('"'), input), RuntimeException) << input;
    // An octal escape above 127 makes a byte that is no UTF-8 on its own
    EXPECT_THROW(scan(textOptions(1), "a\\777\n"), RuntimeException);
}
//---------------------------------------------------------------------------
TEST_F(CSVScanOperatorTest, SkipsHeader) {
    Options options = csvWith('"');
    options.header = true;
    // The header is read as a csv row, not just up to the first line feed. Its quoted field holds
    // a line break, so stopping there would leave y",z behind as a false first row.
    EXPECT_EQ(scan(options, "\"x,\ny\",z\na,b\n"), (vector<Row>{{"a", "b"}}));
    EXPECT_EQ(scan(options, "x,y"), vector<Row>{});
    EXPECT_EQ(scan(options, ""), vector<Row>{});
    // Skipping a header still checks its quotes: offset 3 is the y behind the closing quote of
    // "x".
    test::expectRuntimeError([&] { scan(options, "\"x\"y\"\na,b\n"); }, "22P02", "closing quote already consumed and no new delimiter / line at offset 3");
}
//---------------------------------------------------------------------------
TEST_F(CSVScanOperatorTest, CsvInputIsOneMorsel) {
    uint32_t morsels = 0;
    // Four bytes is exactly one line of the input, so cutting by size would give three morsels for
    // its 12 bytes. Csv must ignore the size, because a line break found in the middle may lie
    // inside quotes, which shows only when reading from the start.
    uint32_t previous = CSVScanOperator::exchangeCsvTextMorselSize(4);
    EXPECT_EQ(scan(csvWith('"'), "a,b\nc,d\ne,f\n", &morsels).size(), 3u);
    EXPECT_EQ(morsels, 1u);
    // Empty input gives no morsel at all, rather than one empty morsel.
    EXPECT_EQ(scan(csvWith('"'), "", &morsels).size(), 0u);
    EXPECT_EQ(morsels, 0u);
    CSVScanOperator::setCsvTextMorselSize(previous);
}
//---------------------------------------------------------------------------
TEST_F(CSVScanOperatorTest, TextMorselsProduceEveryLineOnce) {
    // Lines of varying lengths with every kind of line end; every morsel size
    // puts borders after line breaks, between CR and LF and inside lines
    string input;
    vector<Row> expected;
    for (unsigned line = 0; line < 40; ++line) {
        string value = string(line % 7 + 1, static_cast<char>('a' + line % 26)) + to_string(line);
        input += value + "\t" + to_string(line) + (line % 3 == 0 ? "\r\n" : "\n");
        expected.push_back({value, to_string(line)});
    }
    for (uint32_t size = 1; size <= 40; ++size) {
        uint32_t previous = CSVScanOperator::exchangeCsvTextMorselSize(size);
        uint32_t morsels = 0;
        EXPECT_EQ(scan(textOptions(2), input, &morsels), expected) << "morsel size " << size;
        // The input is cut by bytes without regard to lines, so the count is the size divided by
        // the morsel size, rounded up: 10 bytes in morsels of 4 would be (10 + 3) / 4 = 3. At size
        // 1 each byte is a morsel, and far more morsels than rows exist.
        EXPECT_EQ(morsels, (input.size() + size - 1) / size);
        CSVScanOperator::setCsvTextMorselSize(previous);
    }
}
//---------------------------------------------------------------------------
TEST_F(CSVScanOperatorTest, TextMorselBordersAnywhere) {
    // Every morsel size puts a border on every byte of the input: each input
    // gives its rows once, in order, however the borders fall
    const auto n = nullopt;
    // Null string and escape are the same single backslash here. At the end of the input a lone
    // backslash is then NULL instead of an invalid escape, while a backslash before a line feed
    // still escapes it.
    Options nullEscape = textOptions(1);
    nullEscape.nullString = "\\";
    Options header = textOptions(2);
    header.header = true;
    // Not nullable, so an empty line must come out as an empty string and not as NULL.
    Options oneColumn = textOptions(1);
    oneColumn.nullable = false;
    const RowsCase cases[] = {
        {"escaped line feed", textOptions(2), "r0\tplain\nx\\\nfoo\tbar\nr2\tp\n", {{"r0", "plain"}, {"x\nfoo", "bar"}, {"r2", "p"}}},
        {"escaped CR and CR LF", textOptions(2), "a\\\rb\tc\\\r\nd\te\r\n", {{"a\rb", "c\r"}, {"d", "e"}}},
        {"escaped escape before a line feed", textOptions(1), "a\\\\\nb\\\\\\\nc\n", {{"a\\"}, {"b\\\nc"}}},
        {"escaped line feeds in a row", textOptions(1), "\\\n\\\n\\\nz\ny\n", {{"\n\n\nz"}, {"y"}}},
        {"end marker", textOptions(1), "a\nb\n\\.\nc\nd\n", {{"a"}, {"b"}}},
        {"end marker at the start", textOptions(1), "\\.\nc\nd\n", {}},
        {"end marker after CR LF", textOptions(1), "a\r\n\\.\r\nc\r\n", {{"a"}}},
        {"end marker at the end without line break", textOptions(1), "a\nb\n\\.", {{"a"}, {"b"}}},
        {"end marker behind an escaped line feed is data", textOptions(1), "a\\\n\\.\nb\n", {{"a\n."}, {"b"}}},
        {"end marker behind an escaped escape", textOptions(1), "a\\\\\n\\.\nb\n", {{"a\\"}}},
        {"end marker inside a row is data", textOptions(2), "a\t\\.\nb\tc\n", {{"a", "."}, {"b", "c"}}},
        {"end marker behind a header", header, "h1\th2\na\tb\n\\.\nc\td\n", {{"a", "b"}}},
        {"carriage returns with one line feed", textOptions(1), "a\rb\rc\nd\re\rf", {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}}},
        {"empty lines of every kind, one column", oneColumn, "a\r\n\r\n\n\r\n\nb\r\r\nc\n\n", {{"a"}, {""}, {""}, {""}, {""}, {"b"}, {""}, {"c"}, {""}}},
        {"null string ending in the escape", nullEscape, "\\\nx\n\\", {{"\nx"}, {n}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Size 1 puts a border before each byte. The last two sizes, the length of the input and
        // one more, take it as a single morsel, so split and unsplit scans are held to the same
        // rows.
        for (uint32_t size = 1; size <= c.input.size() + 1; ++size) {
            uint32_t previous = CSVScanOperator::exchangeCsvTextMorselSize(size);
            vector<Row> rows;
            // The exception is caught here so that the old morsel size is put back and the other
            // sizes still run. The rows stay empty then, and the comparison below usually fails as
            // well.
            try {
                rows = scan(c.options, c.input);
            } catch (const RuntimeException& error) {
                ADD_FAILURE() << "morsel size " << size << ": " << error.what();
            }
            CSVScanOperator::setCsvTextMorselSize(previous);
            EXPECT_EQ(rows, c.rows) << "morsel size " << size;
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(CSVScanOperatorTest, NoMorselBehindTheEndMarker) {
    // The marker starts at byte 6, so morsels of 2 bytes give three before it. Without the marker
    // the 15 bytes would make eight. Since all morsels are picked before reading starts, the
    // picking itself has to stop at the marker.
    uint32_t previous = CSVScanOperator::exchangeCsvTextMorselSize(2);
    uint32_t morsels = 0;
    EXPECT_EQ(scan(textOptions(1), "ab\ncd\n\\.\nef\ngh\n", &morsels), (vector<Row>{{"ab"}, {"cd"}}));
    EXPECT_EQ(morsels, 3u);
    CSVScanOperator::setCsvTextMorselSize(previous);
}
//---------------------------------------------------------------------------
TEST_F(CSVScanOperatorTest, TextMorselsSplitAtCarriageReturns) {
    // Each line is two letters and a CR, so with size 3 the borders fall right behind the carriage
    // returns, and no line feed exists to look for. A search for line feeds alone would find no
    // row start in the later morsels.
    uint32_t previous = CSVScanOperator::exchangeCsvTextMorselSize(3);
    EXPECT_EQ(scan(textOptions(1), "ab\rcd\ref\rgh"), (vector<Row>{{"ab"}, {"cd"}, {"ef"}, {"gh"}}));
    Options header = textOptions(1);
    header.header = true;
    // The header line takes 5 bytes, more than one morsel of 3. It has to be skipped as a whole,
    // and the row behind it must still come out once.
    EXPECT_EQ(scan(header, "head\nab\ncd\n"), (vector<Row>{{"ab"}, {"cd"}}));
    CSVScanOperator::setCsvTextMorselSize(previous);
}
//---------------------------------------------------------------------------
TEST_F(CSVScanOperatorTest, ReadsFiles) {
    // The process id keeps test processes that run at the same time from using the same file.
    auto path = filesystem::temp_directory_path() / ("csvscanoperatortest-" + to_string(::getpid()) + ".csv");
    // The temporary stream is closed at the end of this statement, so the content is written out
    // before the scan opens the file.
    ofstream(path) << "1,x\n2,\"y\"\n";
    EXPECT_EQ(scanSource(csvWith('"'), path.string(), nullptr), (vector<Row>{{"1", "x"}, {"2", "y"}}));
    filesystem::remove(path);
    // The file was just removed, so the same scan must now fail to open it, with the SQLSTATE for
    // an undefined file.
    test::expectRuntimeError([&] { scanSource(csvWith('"'), path.string(), nullptr); }, "58P01", "unable to open " + path.string());
}
//---------------------------------------------------------------------------
TEST_F(CSVScanOperatorTest, HardInputs) {
    // Either rows or an error: the SQLSTATE and the start of the message
    struct HardCase {
        const char* name;
        Options options;
        string input;
        vector<Row> rows;
        // Empty means that the scan must succeed and give the rows. Otherwise the rows are ignored
        // and the error text must start with this.
        string message;
    };
    const auto n = nullopt;
    // The length is passed explicitly because a string built from the literal alone would end at
    // the NUL. The long one has its NUL at byte 20 of 41, well inside the field.
    const string nul("a\0b", 3), longNul = string(20, 'x') + string(1, '\0') + string(20, 'y');
    // Also serves as the mark by which the check below tells encoding errors from syntax errors.
    const string invalidUtf8 = "invalid byte sequence for encoding \"UTF8\": ";
    // An octal escape keeps its low eight bits: \501 is 321, and 321 - 256 = 65 is A. One surplus
    // delimiter is accepted, but in a,b,, the second one makes a third column, reported at offset
    // 4. Text is checked for NUL and UTF-8 after escapes are resolved, so bytes written as
    // \xf4\x90\x80\x80 fail like raw ones. The message lists only the bytes at fault that exist: a
    // sequence cut off by the end of the input shows two.
    const HardCase cases[] = {
        // Quotes and escapes
        {"quote inside unquoted field", csvWith('"', 1), "a\"b\"c\n", {{"abc"}}, ""},
        {"only a doubled quote", csvWith('"', 1), "\"\"\"\"\n", {{"\""}}, ""},
        {"escape pair of escapes", csvWith('\\', 1), "\"a\\\\\"\n", {{"a\\"}}, ""},
        {"escape before an ordinary byte", csvWith('\\', 1), "\"a\\bc\"\n", {{"abc"}}, ""},
        {"quote then garbage", csvWith('"'), "\"a\"x\"y,b\n", {}, "closing quote already consumed and no new delimiter / line at offset 3"},
        {"unterminated at end of input", csvWith('"'), "a,\"b\nc,d\n", {}, "unterminated quote offset 3"},
        {"text: backslash at the end of a line", textOptions(1), "a\\\n", {{"a\n"}}, ""},
        {"text: octal overflow wraps", textOptions(1), "\\501x\n", {{"Ax"}}, ""},
        {"text: end-of-data marker inside a row", textOptions(2), "a\t\\.\n", {{"a", "."}}, ""},
        {"text: end-of-data marker with CRLF", textOptions(1), "a\r\n\\.\r\nb\n", {{"a"}}, ""},
        // Line ends and embedded line breaks
        {"CR CR is an empty line between rows", csvWith('"'), "a,b\r\rc,d\r", {{"a", "b"}, {"c", "d"}}, ""},
        {"quoted CRLF kept", csvWith('"'), "\"x\r\ny\",z\r\n", {{"x\r\ny", "z"}}, ""},
        {"quoted field ends at CR", csvWith('"'), "\"x\",\"y\"\r\"u\",v", {{"x", "y"}, {"u", "v"}}, ""},
        {"text: escaped CR and LF", textOptions(2), "a\\\rb\\\nc\td\n", {{"a\rb\nc", "d"}}, ""},
        {"LF LF with one column is an empty row", csvWith('"', 1, false), "a\n\nb\n", {{"a"}, {""}, {"b"}}, ""},
        // NUL bytes are no text, also where the block search stops at them
        {"NUL in plain field", csvWith('"'), nul + ",c\n", {}, invalidUtf8 + "0x00"},
        {"NUL in a long field", csvWith('"'), "a," + longNul + "\n", {}, invalidUtf8 + "0x00"},
        {"delimiter behind a NUL in the same block", csvWith('"', 3), string("a\0,b,c\n", 7), {}, invalidUtf8 + "0x00"},
        {"NUL in quoted field", csvWith('"', 1), "\"" + longNul + "\"\n", {}, invalidUtf8 + "0x00"},
        {"text: NUL made by an escape", textOptions(1), "a\\000\n", {}, invalidUtf8 + "0x00"},
        {"text: NUL after an escape", textOptions(2), "x\t\\t" + nul + "\n", {}, invalidUtf8 + "0x00"},
        // Invalid UTF-8 in every kind of field
        {"invalid UTF-8 plain", csvWith('"'), "a,b\xc3(\n", {}, invalidUtf8 + "0xc3 0x28"},
        {"truncated UTF-8 at the end", csvWith('"'), "a,b\xe2\x82", {}, invalidUtf8 + "0xe2 0x82"},
        {"overlong encoding", csvWith('"'), "a,\xc0\xaf\n", {}, invalidUtf8 + "0xc0 0xaf"},
        {"surrogate", csvWith('"'), "a,\xed\xa0\x80\n", {}, invalidUtf8 + "0xed 0xa0 0x80"},
        {"invalid UTF-8 quoted", csvWith('"'), "a,\"\xff\"\n", {}, invalidUtf8 + "0xff"},
        {"text: invalid UTF-8 made by an escape", textOptions(1), "\\xff\n", {}, invalidUtf8 + "0xff"},
        {"above U+10FFFF", csvWith('"'), "a,\xf4\x90\x80\x80\n", {}, invalidUtf8 + "0xf4 0x90 0x80 0x80"},
        {"text: escapes above U+10FFFF", textOptions(1), "\\xf4\\x90\\x80\\x80\n", {}, invalidUtf8 + "0xf4 0x90 0x80 0x80"},
        {"valid four-byte sequence", csvWith('"'), "\xf0\x9f\x98\x80,x\n", {{"\xf0\x9f\x98\x80", "x"}}, ""},
        // Wrong column counts
        {"too many after a trailing delimiter", csvWith('"'), "a,b,,\n", {}, "too many columns in input file at offset 4"},
        {"too few with CRLF", csvWith('"', 3), "a,b\r\n", {}, "too few columns in input file at offset 5"},
        {"too few at the end without line break", csvWith('"', 3), "a,b", {}, "too few columns in input file at offset 3"},
        {"too few in the second row", csvWith('"', 2), "a,b\nc\n", {}, "too few columns in input file at offset 6"},
        {"text: too many escaped", textOptions(1), "a\t\\tb\n", {}, "too many columns in input file at offset 2"},
        {"text: too few", textOptions(3), "a\tb\n", {}, "too few columns in input file at offset 4"},
        {"text: NULL then too few", textOptions(2), "\\N\n", {}, "too few columns in input file at offset 3"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.message.empty()) {
            EXPECT_EQ(scan(c.options, c.input), c.rows);
            continue;
        }
        try {
            scan(c.options, c.input);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& error) {
            // Bad encoding has its own SQLSTATE, 22021; every other error in this table is a
            // malformed input with 22P02.
            EXPECT_EQ(error.sqlState(), c.message.starts_with(invalidUtf8) ? "22021" : "22P02");
            // Only as many characters as expected are compared, so the message may go on behind
            // them.
            EXPECT_EQ(string(error.what()).substr(0, c.message.size()), c.message) << error.what();
        }
    }
    (void)n;
}
//---------------------------------------------------------------------------
TEST_F(CSVScanOperatorTest, HugeFields) {
    // Fields of several MiB, plain, quoted and escaped; the text input spans morsels
    string big(5 << 20, 'x');
    // These two bytes are one two-byte UTF-8 character, placed 1 MiB into 5 MiB of x. The field is
    // thus not plain ASCII, and the UTF-8 check has to get through a multi-byte sequence deep
    // inside it.
    big[1 << 20] = '\xc3';
    big[(1 << 20) + 1] = '\xa9';
    EXPECT_EQ(scan(csvWith('"'), "a," + big + "\nb,c\n"), (vector<Row>{{"a", big}, {"b", "c"}}));
    EXPECT_EQ(scan(csvWith('"'), "\"" + big + "\",\"q\"\"\"\n"), (vector<Row>{{big, "q\""}}));
    // This is the value expected back, with a real tab at 3 MiB. The input form below has
    // backslash and t in its place and so is one byte longer. The short rows before and after show
    // that the huge line neither swallows nor repeats its neighbours.
    string escaped = big;
    escaped[3 << 20] = '\t';
    string written = big;
    written.replace(3 << 20, 1, "\\t");
    vector<Row> rows = scan(textOptions(2), "first\t1\n" + written + "\t2\nlast\t3\n");
    EXPECT_EQ(rows, (vector<Row>{{"first", "1"}, {escaped, "2"}, {"last", "3"}}));
}
//---------------------------------------------------------------------------
TEST_F(CSVScanOperatorTest, FileTruncatedWhileRead) {
    // Another process shortens the file after a row was read: the rest of
    // the scan fails with an error, and the process keeps running
    struct Case {
        const char* name;
        Options options;
        /// Negative: counted back from the end
        off_t keptBytes;
    };
    // The file has 557780 bytes, so the cuts range from nothing left to one byte missing. The last
    // two keep the number of 4096-byte pages. For a memory-mapped file such a cut makes no page
    // inaccessible and the missing tail reads as zeros, so the shorter size itself has to be
    // noticed.
    const Case cases[] = {
        {"csv, emptied", csvWith('"'), 0},
        {"csv, cut in the first page", csvWith('"'), 100},
        {"csv, cut behind the first pages", csvWith('"'), 3 * 4096 + 7},
        {"text, emptied", textOptions(2), 0},
        {"text, cut in a line", textOptions(2), 5000},
        {"csv, cut within the last page", csvWith('"'), -10},
        {"text, cut within the last page", textOptions(2), -1},
    };
    auto path = filesystem::temp_directory_path() / ("csvscanoperatortest-" + to_string(::getpid()) + "-truncated.csv");
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Written anew for each case, because the previous one left the file shortened. The
            // enclosing block closes the stream, so all rows are in the file before the operator
            // opens it.
            ofstream out(path);
            char delimiter = c.options.csv ? ',' : '\t';
            for (int row = 0; row < 20000; ++row) out << row << delimiter << "some text of row " << row << '\n';
        }
        CSVScanOperator* op = build(c.options, path.string(), nullptr);
        {
            operatortest::JobArea<CSVScanOperator::Job> job(op);
            alignas(CSVScanOperator::Reader) uint8_t readerStorage[sizeof(CSVScanOperator::Reader)];
            auto* reader = reinterpret_cast<CSVScanOperator::Reader*>(readerStorage);
            CSVScanOperator::Reader::init(reader, op);
            // Picked while the file still has its full length, so the morsels cover bytes that are
            // gone later and the failure has to come from the reader.
            auto morsels = operatortest::pickAll<CSVScanOperator::Morsel>(job.job());
            ASSERT_FALSE(morsels.empty());
            auto next = [&] { return c.options.csv ? CSVScanOperator::Reader::nextCsv(reader) : CSVScanOperator::Reader::nextText(reader); };
            CSVScanOperator::Reader::setup(reader, &morsels[0]);
            // One row is read first, which proves that the scan was working before the file
            // shrinks.
            ASSERT_TRUE(next());
            EXPECT_EQ(reader->values[0].view(), "0");
            // The size is taken before the cut. With -10 the file keeps 557770 bytes and ends
            // inside its last row, which is 29 bytes long.
            off_t kept = c.keptBytes >= 0 ? c.keptBytes : static_cast<off_t>(filesystem::file_size(path)) + c.keptBytes;
            ASSERT_EQ(::truncate(path.c_str(), kept), 0);
            test::expectRuntimeError(
                [&] {
                    // Starts over with the first morsel and runs through all of them, dropping the
                    // rows. Where the error appears is left open: rows before the cut may still
                    // come out, but the scan must not reach its end without failing.
                    for (auto& morsel : morsels) {
                        CSVScanOperator::Reader::setup(reader, &morsel);
                        while (next()) {
                        }
                    }
                },
                "58030", "file " + path.string() + " was truncated while it was read");
            // The reader has thrown by now and must still be fit to be destroyed, as in
            // scanSource. The block then ends the job before the operator goes.
            CSVScanOperator::Reader::destroy(reader);
        }
        CSVScanOperator::destroy(op);
    }
    filesystem::remove(path);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
