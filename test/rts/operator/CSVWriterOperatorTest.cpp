#include "rts/operator/CSVWriterOperator.hpp"
#include "rts/operator/ChunkedBuffer.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <gtest/gtest.h>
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
        headerBuffer.clear();
        rowBuffer.clear();
    }

    /// All bytes of a buffer in reading order
    static string contents(const ChunkedBuffer& buffer) {
        string result;
        for (auto* chunk = buffer.getHead(); chunk; chunk = chunk->next) result.append(chunk->data(), chunk->writePosition);
        return result;
    }

    /// The text printed for rows, with the header before them when asked for
    string print(const Options& options, const vector<vector<Value>>& rows, const vector<string>& names = {}) {
        headerBuffer.clear();
        rowBuffer.clear();
        vector<uint8_t> descriptor;
        uint32_t columns = rows.empty() ? static_cast<uint32_t>(names.size()) : static_cast<uint32_t>(rows[0].size());
        CSVWriterOperator::serializeDescriptor(descriptor, names, options.nullString, vector<bool>(columns, true), options.delimiter, options.quote, options.escape, options.csv, options.header);
        alignas(CSVWriterOperator) uint8_t storage[sizeof(CSVWriterOperator)];
        auto* op = reinterpret_cast<CSVWriterOperator*>(storage);
        CSVWriterOperator::init(op, descriptor.data(), &headerBuffer);
        if (options.header) CSVWriterOperator::printHeader(op);
        CSVWriterOperator::Printer printer;
        CSVWriterOperator::Printer::init(&printer, op, &rowBuffer);
        for (auto& row : rows) {
            vector<RuntimeString> values;
            vector<TypeWord> types;
            vector<uint8_t> nulls;
            for (auto& value : row) {
                values.push_back(value.text ? RuntimeString::createCopy(value.text->data(), static_cast<uint32_t>(value.text->size()), RuntimeString::Persistent) : RuntimeString::nullMarker);
                types.push_back(value.type);
                nulls.push_back(!value.text);
            }
            CSVWriterOperator::Printer::printTuple(&printer, values.data(), types.data(), nulls.data(), static_cast<uint32_t>(row.size()));
            for (auto& value : values) EXPECT_EQ(value.length(), 0u);
        }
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
    options.quote = 0;
    options.escape = 0;
    options.nullString = "\\N";
    return options;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CSVWriterOperatorTest, QuotesEscapesAndPads) {
    const TypeWord integer = typeword::make(SqlTypeId::Integer), dbl = typeword::make(SqlTypeId::Double), char5 = typeword::make(SqlTypeId::Char, 5);
    const TypeWord intArray = typeword::arrayOf(integer), char5Array = typeword::arrayOf(char5);
    struct Case {
        const char* name;
        Options options;
        vector<Value> row;
        string text;
    };
    const Case cases[] = {
        {"plain values", csvWith('"'), {{"a"}, {"b"}}, "a,b\n"},
        {"delimiter quotes", csvWith('"'), {{"a,b"}}, "\"a,b\"\n"},
        {"quote doubled", csvWith('"'), {{"a\"b"}}, "\"a\"\"b\"\n"},
        {"quote with backslash escape", csvWith('\\'), {{"a\"b\\c"}}, "\"a\\\"b\\\\c\"\n"},
        {"line breaks quote", csvWith('"'), {{"a\nb"}, {"c\rd"}}, "\"a\nb\",\"c\rd\"\n"},
        {"numbers never quoted", csvWith('"'), {{"1,5", integer}, {"", dbl}}, "1,5,\n"},
        {"NULL and empty string differ", csvWith('"'), {{nullopt}, {""}}, ",\"\"\n"},
        {"value equal to null string quoted", [] { auto o = csvWith('"'); o.nullString = "NA"; return o; }(), {{"NA"}, {nullopt}}, "\"NA\",NA\n"},
        {"char padded", csvWith('"'), {{"abc", char5}}, "abc  \n"},
        {"char padded and quoted with space delimiter", csvWith('"', ' '), {{"abc", char5}}, "\"abc  \"\n"},
        {"quoted char padded inside quotes", csvWith('"'), {{"a,c", char5}}, "\"a,c  \"\n"},
        {"array quoted, not padded", csvWith('"'), {{"{1,2}", intArray}, {"{a}", char5Array}}, "\"{1,2}\",{a}\n"},
        {"text escapes", textOptions(), {{"a\tb"}, {"c\nd\\e\rf"}, {nullopt}}, "a\\\tb\tc\\\nd\\\\e\\\rf\t\\N\n"},
        {"text never quotes", textOptions(), {{"a,\"b"}}, "a,\"b\n"},
        {"no columns", csvWith('"'), {}, "\n"},
    };
    for (auto& c : cases) EXPECT_EQ(print(c.options, {c.row}), c.text) << c.name;
}
//---------------------------------------------------------------------------
TEST_F(CSVWriterOperatorTest, PrintsHeader) {
    Options options = csvWith('"');
    options.header = true;
    EXPECT_EQ(print(options, {{{"1"}, {"2"}}}, {"x", "y,z"}), "x,\"y,z\"\n1,2\n");
    // Without rows the header stays
    EXPECT_EQ(print(options, {}, {"x", "y"}), "x,y\n");
}
//---------------------------------------------------------------------------
TEST_F(CSVWriterOperatorTest, ReleasesLongTemporaries) {
    operatortest::expectSteadyPool(transaction.memoryPool, [&] {
        string text(100, 'x');
        CSVWriterOperator op({}, &headerBuffer, "", {true}, ',', '"', '"', true, false);
        CSVWriterOperator::Printer printer{&op, &rowBuffer};
        RuntimeString value = RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary);
        TypeWord type = typeword::make(SqlTypeId::Text);
        uint8_t null = 0;
        CSVWriterOperator::Printer::printTuple(&printer, &value, &type, &null, 1);
        EXPECT_EQ(value.length(), 0u);
        rowBuffer.clear();
    });
}
//---------------------------------------------------------------------------
TEST_F(CSVWriterOperatorTest, LongOutputSpansChunks) {
    vector<vector<Value>> rows;
    string expected;
    for (unsigned index = 0; index < 2000; ++index) {
        string text = "value number " + to_string(index);
        rows.push_back({{text}, {to_string(index), typeword::make(SqlTypeId::Integer)}});
        expected += text + "," + to_string(index) + "\n";
    }
    EXPECT_EQ(print(csvWith('"'), rows), expected);
    EXPECT_GT(rowBuffer.getChunkCount(), 1u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
