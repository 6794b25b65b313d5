/*
 * Prints rows with the csv writer and compares the bytes with expected text, or reads them back
 * with the csv scan and compares the values. The fixture owns one buffer for the header and one
 * for the rows; print clears both, runs an operator and a printer over them and returns the header
 * followed by the rows. The buffers keep their content until the next print, so a test can still
 * look at them afterwards. The reading side takes the same options as the writer, which is what
 * makes the round trip meaningful.
 */
#include "rts/operator/CSVWriterOperator.hpp"
#include "rts/operator/CSVScanOperator.hpp"
#include "rts/operator/CSVScanTestSupport.hpp"
#include "rts/operator/ChunkedBuffer.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace csvwriteroperatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The options of a writer
struct Options {
    /// csv or text
    bool csv = true;
    /// The null string
    string nullString = "";
    /// The delimiter
    char delimiter = ',';
    /// The quote
    char quote = '"';
    /// The escape
    char escape = '"';
    /// Print a header?
    bool header = false;
};
//---------------------------------------------------------------------------
/// A value to print: its text (nullopt = NULL) and its type
struct Value {
    /// The text
    optional<string> text;
    /// The type
    TypeWord type = typeword::make(SqlTypeId::Text);
};
//---------------------------------------------------------------------------
/// A writer printing into buffers of the transaction's pool
struct CSVWriterOperatorTest : operatortest::OperatorTest {
    /// The operator's buffer, for the header
    ChunkedBuffer headerBuffer{&transaction.memoryPool};
    /// The printer's buffer
    ChunkedBuffer rowBuffer{&transaction.memoryPool};

    /// Destructor; returns the chunks
    ~CSVWriterOperatorTest() override {
        // The chunks come from the transaction's pool, so they go back here, before the base class
        // is destroyed.
        headerBuffer.clear();
        rowBuffer.clear();
    }

    /// All bytes of a buffer in reading order
    static string contents(const ChunkedBuffer& buffer) {
        string result;
        // Only the bytes up to the write position are output; the rest of a chunk is unused space.
        for (auto* chunk = buffer.getHead(); chunk; chunk = chunk->next) result.append(chunk->data(), chunk->writePosition);
        return result;
    }

    /// The text printed for rows, with the header before them when asked for
    string print(const Options& options, const vector<vector<Value>>& rows, const vector<string>& names = {}) {
        headerBuffer.clear();
        rowBuffer.clear();
        vector<uint8_t> descriptor;
        // The first row fixes the number of columns, so all rows need the same width. Without rows
        // the names decide, which lets a test print a header alone.
        uint32_t columns = rows.empty() ? static_cast<uint32_t>(names.size()) : static_cast<uint32_t>(rows[0].size());
        CSVWriterOperator::serializeDescriptor(descriptor, names, options.nullString, vector<bool>(columns, true), options.delimiter, options.quote, options.escape, options.csv, options.header);
        // The operator lives in raw aligned memory, so no constructor or destructor runs by
        // itself: init and destroy have to be paired by hand. The descriptor is a local of the
        // same function and stays alive until after destroy.
        alignas(CSVWriterOperator) uint8_t storage[sizeof(CSVWriterOperator)];
        auto* op = reinterpret_cast<CSVWriterOperator*>(storage);
        CSVWriterOperator::init(op, descriptor.data(), &headerBuffer);
        // The header is a separate call that writes to the operator's own buffer, while the tuples
        // go to the printer's. Joining the two at the end puts the header first.
        if (options.header) CSVWriterOperator::printHeader(op);
        CSVWriterOperator::Printer printer;
        CSVWriterOperator::Printer::init(&printer, op, &rowBuffer);
        for (auto& row : rows) {
            vector<RuntimeString> values;
            vector<TypeWord> types;
            vector<uint8_t> nulls;
            for (auto& value : row) {
                // A NULL travels twice, as the null marker and as a set flag in the parallel
                // array. The other values are copies, so the rows of the test stay untouched.
                values.push_back(value.text ? RuntimeString::createCopy(value.text->data(), static_cast<uint32_t>(value.text->size()), RuntimeString::Persistent) : RuntimeString::nullMarker);
                types.push_back(value.type);
                nulls.push_back(!value.text);
            }
            CSVWriterOperator::Printer::printTuple(&printer, values.data(), types.data(), nulls.data(), static_cast<uint32_t>(row.size()));
            // The printer consumes its input: every value must be empty after the call, which is
            // why nothing here releases the strings.
            for (auto& value : values) EXPECT_EQ(value.length(), 0u);
        }
        // The printer was set up with a pointer to the operator, so it goes first. The printed
        // text survives both, as it lies in the buffers of the fixture.
        CSVWriterOperator::Printer::destroy(&printer);
        CSVWriterOperator::destroy(op);
        return contents(headerBuffer) + contents(rowBuffer);
    }
};
//---------------------------------------------------------------------------
Options csvWith(char escape, char delimiter = ',', char quote = '"')
// csv options
{
    Options options;
    options.escape = escape;
    options.delimiter = delimiter;
    options.quote = quote;
    return options;
}
//---------------------------------------------------------------------------
Options textOptions()
// The text format with its usual options
{
    Options options;
    options.csv = false;
    options.delimiter = '\t';
    // The text format does not quote, so quote and escape are zero; its backslash escapes do not
    // depend on these options.
    options.quote = 0;
    options.escape = 0;
    options.nullString = "\\N";
    return options;
}
//---------------------------------------------------------------------------
/// The rows the scan reads from text written with options, every column nullable
vector<vector<optional<string>>> readBack(const Options& options, string text, uint32_t columns)
// One reader over all morsels
{
    operatortest::StringDataSource source(std::move(text));
    vector<uint8_t> descriptor;
    // The scan gets a backslash where the writer's options hold no escape, as in the text format.
    // All other options are passed on as the writer had them, since a different delimiter or null
    // string would change the values read.
    CSVScanOperator::serializeDescriptor(descriptor, "", options.nullString, vector<bool>(columns, true), options.delimiter, options.quote, options.escape ? options.escape : '\\', options.csv, false);
    alignas(CSVScanOperator) uint8_t storage[sizeof(CSVScanOperator)];
    auto* op = reinterpret_cast<CSVScanOperator*>(storage);
    CSVScanOperator::init(op, descriptor.data(), &source);
    vector<vector<optional<string>>> rows;
    {
        // The block ends the job before the operator it was created from is destroyed; the reader
        // is destroyed by hand at the end of the block for the same reason.
        operatortest::JobArea<CSVScanOperator::Job> job(op);
        alignas(CSVScanOperator::Reader) uint8_t readerStorage[sizeof(CSVScanOperator::Reader)];
        auto& reader = *reinterpret_cast<CSVScanOperator::Reader*>(readerStorage);
        CSVScanOperator::Reader::init(&reader, op);
        // The reader is set up anew for each morsel but initialised once, so state left over from
        // one morsel would show up in the rows of the next.
        for (auto& morsel : operatortest::pickAll<CSVScanOperator::Morsel>(job.job())) {
            CSVScanOperator::Reader::setup(&reader, &morsel);
            // The format decides between two scan methods, and the choice has to match the csv
            // flag in the descriptor.
            while (options.csv ? CSVScanOperator::Reader::nextCsv(&reader) : CSVScanOperator::Reader::nextText(&reader)) {
                vector<optional<string>> row;
                // The null flag decides, not the value, so that NULL and an empty string stay
                // distinct. The text is copied because the rows outlive the reader.
                for (uint32_t column = 0; column < columns; ++column) row.push_back(reader.nulls[column] ? nullopt : optional<string>(string(reader.values[column].view())));
                rows.push_back(std::move(row));
            }
        }
        CSVScanOperator::Reader::destroy(&reader);
    }
    CSVScanOperator::destroy(op);
    return rows;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CSVWriterOperatorTest, WrittenValuesReadBackTheSame) {
    // Every type id, also as array, with texts that hold every special byte
    // of every format, in rows with NULLs beside them
    Options csvBackslash = csvWith('\\');
    // Every null string used here is also among the values below, such as "NULL" or "0". The
    // writer must then mark the value as different from a NULL, or it would read back as one.
    csvBackslash.nullString = "NULL";
    Options csvPipe = csvWith('\'', '|', '\'');
    csvPipe.nullString = "\\N";
    Options csvTab = csvWith('"', '\t');
    csvTab.nullString = "0";
    Options textNull = textOptions();
    textNull.nullString = "NULL";
    Options textComma = textOptions();
    textComma.delimiter = ',';
    textComma.nullString = "0";
    const struct {
        const char* name;
        Options options;
    } formats[] = {{"csv", csvWith('"')}, {"csv, backslash escape", csvBackslash}, {"csv, pipe and single quote", csvPipe}, {"csv, tab", csvTab}, {"text", textOptions()}, {"text, null string NULL", textNull}, {"text, comma", textComma}};
    // The texts are not matched to the types: "t" is also printed as an integer and "NaN" as a
    // bool. The writer receives text in any case, so only quoting and escaping are at stake.
    const vector<string> numbers = {"t", "f", "0", "-32768", "42", "-9223372036854775808", "-1.50", "123456789012345678901234567890.5", "NaN", "-Infinity", "1e-300"};
    const vector<string> texts = {"", "plain", "a,b", "a|b", "a\tb", "a\"b", "\"quoted\"", "a'b", "a\\b", "\\", "\\N", "\\.", ".", "NULL", "0", "line\nbreak", "cr\ronly", "crlf\r\n", "\n", "\r", " padded ",
                                  "caf\xc3\xa9", "exactly12byt", "thirteen byte", string(40, ',') + "\"\r\n\\"};
    for (auto& format : formats) {
        // The loop runs to the highest type id, so a type added at the end is covered without a
        // change here.
        for (unsigned id = static_cast<unsigned>(SqlTypeId::Bool); id <= maxSqlTypeId; ++id) {
            for (bool array : {false, true}) {
                // Char gets the length 14, longer than "thirteen byte", so that short texts need
                // padding while the last text, with 44 characters, needs none.
                TypeWord type = typeword::make(static_cast<SqlTypeId>(id), id == static_cast<unsigned>(SqlTypeId::Char) ? 14 : 0, 0, true);
                if (array) type = typeword::arrayOf(type);
                // This relies on the order of the type ids: those from Bool to Double take the
                // numbers, all later ones and every array the texts.
                bool number = !array && id <= static_cast<unsigned>(SqlTypeId::Double);
                vector<vector<Value>> rows;
                vector<vector<optional<string>>> expected;
                for (auto& text : number ? numbers : texts) {
                    // Text cannot tell an empty value from an empty null string
                    if (!format.options.csv && text.empty() && format.options.nullString.empty()) continue;
                    // Both formats pad char(14) to 14 characters
                    string read = text;
                    // Counts all bytes except UTF-8 continuation bytes, which have the form
                    // 10xxxxxx. The word ending in \xc3\xa9 has 5 bytes but 4 characters, so it is
                    // followed by 10 blanks, not 9.
                    auto characters = static_cast<size_t>(count_if(read.begin(), read.end(), [](char byte) { return (byte & 0xC0) != 0x80; }));
                    if (!array && id == static_cast<unsigned>(SqlTypeId::Char) && characters < 14) read.append(14 - characters, ' ');
                    // Each text comes once before and once after a NULL, so both the value and the
                    // NULL stand at the start and at the end of a line.
                    rows.push_back({Value{text, type}, Value{nullopt, type}});
                    expected.push_back({read, nullopt});
                    rows.push_back({Value{nullopt, type}, Value{text, type}});
                    expected.push_back({nullopt, read});
                }
                string written = print(format.options, rows);
                EXPECT_EQ(readBack(format.options, written, 2), expected) << format.name << ", type " << id << (array ? "[]" : "") << "\n" << written;
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(CSVWriterOperatorTest, QuotesEscapesAndPads) {
    // A length of 5 keeps the padding short enough to spell out in the expected texts; the array
    // of char(5) shows that elements get no padding.
    const TypeWord integer = typeword::make(SqlTypeId::Integer), dbl = typeword::make(SqlTypeId::Double), char5 = typeword::make(SqlTypeId::Char, 5);
    const TypeWord intArray = typeword::arrayOf(integer), char5Array = typeword::arrayOf(char5);
    struct Case {
        const char* name;
        Options options;
        vector<Value> row;
        string text;
    };
    // Padding comes before the decisions on quoting and escaping: "ab" as char(5) equals the null
    // string "ab   ", and blanks are quoted or escaped where the delimiter is a blank. The text
    // format cannot quote, so a value that equals the null string has its first byte written in
    // octal: "NA" becomes \116A, as N is 116 in octal. The literal with \xac is split before "b",
    // which would otherwise count as another hex digit.
    const Case cases[] = {
        {"plain values", csvWith('"'), {{"a"}, {"b"}}, "a,b\n"},
        {"delimiter quotes", csvWith('"'), {{"a,b"}}, "\"a,b\"\n"},
        {"quote doubled", csvWith('"'), {{"a\"b"}}, "\"a\"\"b\"\n"},
        {"quote with backslash escape", csvWith('\\'), {{"a\"b\\c"}}, "\"a\\\"b\\\\c\"\n"},
        {"line breaks quote", csvWith('"'), {{"a\nb"}, {"c\rd"}}, "\"a\nb\",\"c\rd\"\n"},
        {"numbers quoted only when they hold a delimiter or quote", csvWith('"'), {{"1,5", integer}, {"-1e+300", dbl}}, "\"1,5\",-1e+300\n"},
        {"number spelled like the null string quoted", [] { auto o = csvWith('"'); o.nullString = "0"; return o; }(), {{"0", integer}, {nullopt, integer}}, "\"0\",0\n"},
        {"escape written only inside quotes", csvWith('\\'), {{"a\\b"}, {"a,\\\"b"}}, "a\\b,\"a,\\\\\\\"b\"\n"},
        {"text: value spelled like the null string", [] { auto o = textOptions(); o.nullString = "NA"; return o; }(), {{"NA"}, {nullopt}, {"\\N"}}, "\\116A\tNA\t\\\\N\n"},
        {"NULL and empty string differ", csvWith('"'), {{nullopt}, {""}}, ",\"\"\n"},
        {"value equal to null string quoted", [] { auto o = csvWith('"'); o.nullString = "NA"; return o; }(), {{"NA"}, {nullopt}}, "\"NA\",NA\n"},
        {"char padded", csvWith('"'), {{"abc", char5}}, "abc  \n"},
        {"char padded and quoted with space delimiter", csvWith('"', ' '), {{"abc", char5}}, "\"abc  \"\n"},
        {"quoted char padded inside quotes", csvWith('"'), {{"a,c", char5}}, "\"a,c  \"\n"},
        {"array quoted, not padded", csvWith('"'), {{"{1,2}", intArray}, {"{a}", char5Array}}, "\"{1,2}\",{a}\n"},
        {"char padded by characters", csvWith('"'), {{"\xc3\xa9", char5}, {"a\xe2\x82\xac" "b", char5}}, "\xc3\xa9    ,a\xe2\x82\xac" "b  \n"},
        {"empty char is blanks, not quoted", csvWith('"'), {{"", char5}, {nullopt, char5}}, "     ,\n"},
        {"char padded to the null string quoted", [] { auto o = csvWith('"'); o.nullString = "ab   "; return o; }(), {{"ab", char5}, {"abc", char5}}, "\"ab   \",abc  \n"},
        {"text: char padded", textOptions(), {{"ab", char5}, {"a\tb", char5}, {"", char5}, {"\xc3\xa9", char5}}, "ab   \ta\\tb  \t     \t\xc3\xa9    \n"},
        {"text: char padded to the null string", [] { auto o = textOptions(); o.nullString = "ab   "; return o; }(), {{"ab", char5}, {nullopt, char5}}, "\\141b   \tab   \n"},
        {"text: blank char spelled like the null string", [] { auto o = textOptions(); o.nullString = "     "; return o; }(), {{"", char5}}, "\\040    \n"},
        {"text: padding escaped with a space delimiter", [] { auto o = textOptions(); o.delimiter = ' '; return o; }(), {{"ab", char5}, {"c"}}, "ab\\ \\ \\  c\n"},
        {"text escapes", textOptions(), {{"a\tb"}, {"c\nd\\e\rf"}, {nullopt}}, "a\\tb\tc\\nd\\\\e\\rf\t\\N\n"},
        {"text escapes the other control bytes by letter", textOptions(), {{"\b\v\f\x01"}}, "\\b\\v\\f\x01\n"},
        {"text escapes another delimiter", [] { auto o = textOptions(); o.delimiter = ','; return o; }(), {{"a,b\tc"}, {"d"}}, "a\\,b\\tc,d\n"},
        {"text never quotes", textOptions(), {{"a,\"b"}}, "a,\"b\n"},
        {"no columns", csvWith('"'), {}, "\n"},
    };
    // Each case prints one row. The row without columns still ends its line, so it gives a lone
    // line break.
    for (auto& c : cases) EXPECT_EQ(print(c.options, {c.row}), c.text) << c.name;
}
//---------------------------------------------------------------------------
TEST_F(CSVWriterOperatorTest, PrintsHeader) {
    Options options = csvWith('"');
    options.header = true;
    // Names follow the quoting rules of values: only "y,z" holds the delimiter and gets quotes.
    EXPECT_EQ(print(options, {{{"1"}, {"2"}}}, {"x", "y,z"}), "x,\"y,z\"\n1,2\n");
    // Quotes and line breaks inside a name keep it one field of one line
    EXPECT_EQ(print(options, {}, {"a\"b", "c\nd", "e\rf"}), "\"a\"\"b\",\"c\nd\",\"e\rf\"\n");
    Options escaped = options;
    escaped.escape = '\\';
    // Inside quotes the escape character is escaped too: a"b\c becomes a\"b\\c between the quotes.
    EXPECT_EQ(print(escaped, {}, {"a\"b\\c"}), "\"a\\\"b\\\\c\"\n");
    // Without rows the header stays
    EXPECT_EQ(print(options, {}, {"x", "y"}), "x,y\n");
}
//---------------------------------------------------------------------------
TEST_F(CSVWriterOperatorTest, ReleasesLongTemporaries) {
    // The whole life of a long temporary string has to happen inside the function, so that
    // anything it leaves behind in the pool counts.
    operatortest::expectSteadyPool(transaction.memoryPool, [&] {
        string text(100, 'x');
        CSVWriterOperator op({}, &headerBuffer, "", {true}, ',', '"', '"', true, false);
        // Declared after the operator it points to, and therefore destroyed before it.
        CSVWriterOperator::Printer printer{&op, &rowBuffer};
        RuntimeString value = RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary);
        TypeWord type = typeword::make(SqlTypeId::Text);
        uint8_t null = 0;
        CSVWriterOperator::Printer::printTuple(&printer, &value, &type, &null, 1);
        EXPECT_EQ(value.length(), 0u);
        // The output also takes chunks from this pool. Without the clear they would remain after
        // the function and look like a leak of the string.
        rowBuffer.clear();
    });
}
//---------------------------------------------------------------------------
TEST_F(CSVWriterOperatorTest, LongOutputSpansChunks) {
    vector<vector<Value>> rows;
    string expected;
    // The rows take 17 to 23 bytes each, 43780 in total, which has to exceed one chunk for the
    // last check to hold. Larger chunks would need more rows.
    for (unsigned index = 0; index < 2000; ++index) {
        string text = "value number " + to_string(index);
        rows.push_back({{text}, {to_string(index), typeword::make(SqlTypeId::Integer)}});
        expected += text + "," + to_string(index) + "\n";
    }
    EXPECT_EQ(print(csvWith('"'), rows), expected);
    // Works after print has returned because print clears the buffers at its start, not at its
    // end.
    EXPECT_GT(rowBuffer.getChunkCount(), 1u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
