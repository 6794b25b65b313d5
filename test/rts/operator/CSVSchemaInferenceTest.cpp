/*
 * Writes small files to the temporary directory and checks what schema inference takes from their
 * first line: the fields, the column names, and the error for header bytes that are no UTF-8. A
 * file exists only as long as its CSVFile object, so the inference call has to run while that
 * object lives. Two of the tests run over tables of cases and print the input bytes on a failure
 * to tell the cases apart.
 */
#include "rts/operator/CSVSchemaInference.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace csvschemainferencetest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
/// A file in the temporary directory, removed at the end
class CSVFile {
    /// The path
    std::string path;

    public:
    /// Constructor; writes the bytes
    CSVFile(const std::string& name, const std::string& bytes) : path((std::filesystem::temp_directory_path() / ("talvo_csvschema_" + name)).string()) {
        // Binary mode keeps "\r\n" and zero bytes as given; the stream closes at the end of the
        // constructor, so a reader sees the complete file.
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    /// Destructor
    ~CSVFile() { std::filesystem::remove(path); }
    /// The path
    const std::string& getPath() const { return path; }
};
//---------------------------------------------------------------------------
/// The fields joined by "|", or "unreadable"
std::string firstLine(const std::string& bytes, const CSVLineSyntax& syntax) {
    CSVFile file("firstline", bytes);
    std::vector<std::string> fields;
    if (!readCSVFirstLine(file.getPath(), syntax, fields)) return "unreadable";
    std::string text;
    // The separator goes before every field but the first, so no field at all and one empty field
    // both give "".
    for (size_t i = 0; i < fields.size(); ++i) text += (i ? "|" : "") + fields[i];
    return text;
}
//---------------------------------------------------------------------------
TEST(CSVSchemaInference, FirstLineFields)
// Delimiters, quotes, escapes and line ends by format
{
    const CSVLineSyntax csv{',', '"', '"', true}, backslashEscape{',', '"', '\\', true}, text{'\t', 0, 0, false};
    struct Case {
        const char* bytes;
        const CSVLineSyntax* syntax;
        const char* expected;
    };
    // The line end is no part of the last field: "a,,\r\nx" gives "a" and two empty fields. Inside
    // quotes a line break is data and the line goes on. The text format has no quotes, so they
    // stay in the field, while a backslash followed by t becomes a tab.
    const Case cases[] = {
        {"a,b,c\n1,2,3\n", &csv, "a|b|c"},
        {"a,b,c", &csv, "a|b|c"},
        {"a,,\r\nx", &csv, "a||"},
        {"\"x,y\",\"say \"\"hi\"\"\",z\n", &csv, "x,y|say \"hi\"|z"},
        {"\"two\nlines\",b\nc\n", &csv, "two\nlines|b"},
        {"\"a\\\"b\",\"c\\\\d\"\n", &backslashEscape, "a\"b|c\\d"},
        {"x\ty\\tz\t\\\\\n", &text, "x|y\tz|\\"},
        {"\"q\"\tw\n", &text, "\"q\"|w"},
        {"\n", &csv, ""},
        {"", &csv, ""},
    };
    for (auto& c : cases) EXPECT_EQ(firstLine(c.bytes, *c.syntax), c.expected) << c.bytes;
    std::vector<std::string> fields;
    EXPECT_FALSE(readCSVFirstLine("/no/such/dir/file.csv", csv, fields));
}
//---------------------------------------------------------------------------
TEST(CSVSchemaInference, ColumnNames)
// Header texts, or base-26 names with "a" as the zero digit
{
    EXPECT_EQ(generatedCSVColumnName(0), "a");
    EXPECT_EQ(generatedCSVColumnName(25), "z");
    // After "z" comes "ba", not "aa", because "a" is zero: 26 is 1 * 26 + 0, and 26 * 26 is the
    // digits 1, 0, 0.
    EXPECT_EQ(generatedCSVColumnName(26), "ba");
    EXPECT_EQ(generatedCSVColumnName(27), "bb");
    EXPECT_EQ(generatedCSVColumnName(26 * 26), "baa");

    CSVFile file("names", "id,\"full name\"\n1,x\n");
    const CSVLineSyntax csv{',', '"', '"', true};
    std::vector<std::string> names;
    ASSERT_TRUE(inferCSVColumnNames(file.getPath(), csv, true, names));
    EXPECT_EQ(names, (std::vector<std::string>{"id", "full name"}));
    // Without a header the first line only tells the number of columns. The vector still holds the
    // header names here and must be replaced, not extended.
    ASSERT_TRUE(inferCSVColumnNames(file.getPath(), csv, false, names));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(inferCSVColumnNames("/no/such/file", csv, false, names));
}
//---------------------------------------------------------------------------
TEST(CSVSchemaInference, HeaderNamesAreUtf8)
// A header name becomes a column name that reaches the client: bytes that
// are no UTF-8 fail as the file's data would; generated names never do
{
    const CSVLineSyntax csv{',', '"', '"', true};
    struct Case {
        std::string bytes;
        bool header;
        const char* error;
    };
    // The second input needs its length of 10, as a plain literal would end at the zero byte. In
    // the third the closing quote follows a lone lead byte, so only 0xc3 is reported. The last
    // repeats the first without a header, where the bytes never become a name.
    const Case cases[] = {
        {"\xff\xfe,x\n1,2\n", true, "invalid byte sequence for encoding \"UTF8\": 0xff"},
        {std::string("a\0b,c\n1,2\n", 10), true, "invalid byte sequence for encoding \"UTF8\": 0x00"},
        {"x,\"q\xc3\"\n1,2\n", true, "invalid byte sequence for encoding \"UTF8\": 0xc3"},
        {"\xc3\xa9t\xc3\xa9,x\n1,2\n", true, nullptr},
        {"\xff\xfe,x\n1,2\n", false, nullptr},
    };
    for (auto& c : cases) {
        CSVFile file("utf8names", c.bytes);
        std::vector<std::string> names;
        try {
            EXPECT_TRUE(inferCSVColumnNames(file.getPath(), csv, c.header, names)) << c.bytes;
            // Reached only when nothing was thrown, so a case that expects an error fails here.
            EXPECT_EQ(c.error, nullptr) << c.bytes;
        } catch (const RuntimeException& error) {
            ASSERT_NE(c.error, nullptr) << c.bytes << ": " << error.what();
            EXPECT_STREQ(error.what(), c.error) << c.bytes;
            EXPECT_EQ(error.sqlState(), "22021") << c.bytes;
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
