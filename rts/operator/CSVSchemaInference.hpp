#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The syntax of a CSV or text file as the first-line reader needs it
struct CSVLineSyntax {
    /// The field delimiter
    char delimiter = '\t';
    /// The quote character; 0 for none (CSV format only)
    char quote = 0;
    /// The escape character inside quotes; 0 for none (CSV format only)
    char escape = 0;
    /// CSV format rather than text (whose backslash escapes apply)?
    bool csv = false;
};
//---------------------------------------------------------------------------
/// The fields of the first line of a file, quotes and escapes removed (a
/// quoted CSV field is the text between its quotes); a quoted CSV field may
/// span line ends. False when the file cannot be
/// opened or holds no byte to read.
bool readCSVFirstLine(const std::string& fileName, const CSVLineSyntax& syntax, std::vector<std::string>& fields);
/// The name of the column at a 0-based position when the file has no
/// header: base-26 letters with "a" as the zero digit ("a" ... "z", "ba", ...)
std::string generatedCSVColumnName(uint64_t position);
/// The column names a file implies: one per field of its first line, the
/// field texts with a header, generated names without one. False when the
/// file cannot be read; a header text that is no UTF-8 (or holds byte 0)
/// throws the error of checkUtf8.
bool inferCSVColumnNames(const std::string& fileName, const CSVLineSyntax& syntax, bool header, std::vector<std::string>& names);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
