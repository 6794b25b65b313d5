#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class JSONValue;
class JSONWriter;
//---------------------------------------------------------------------------
/// The format of a CSV file
enum class CSVFormat : uint8_t {
    /// Plain text
    Text = 0,
    /// Comma-separated values
    CSV = 1
};
/// The plan name of a CSV format ("csv"), null past the last format
const char* csvFormatName(uint32_t format);
//---------------------------------------------------------------------------
/// The format and syntax of a CSV file read by a CSV scan or written by a
/// CSV writer. The algebra only carries, compares and serialises it; what
/// each option does is the run-time reader's and writer's.
struct CSVOptions {
    /// The format
    CSVFormat format = CSVFormat::Text;
    /// The field separator; 0 when none is set
    char delimiter = 0;
    /// The quote character; 0 when none is set
    char quote = 0;
    /// The escape character; 0 when none is set
    char escape = 0;
    /// The text that stands for NULL
    std::string null;
    /// Does the file start with a header line?
    bool header = false;

    /// Same options, the texts byte for byte?
    bool operator==(const CSVOptions& other) const = default;
};
//---------------------------------------------------------------------------
/// Reads the options from their object (a JSONSerializer read function);
/// an absent "null" gives the empty text
void readJsonCSVOptions(void* readContext, const JSONValue& value, void* field);
/// Writes the options as a single-line object (a JSONSerializer write function)
void writeJsonCSVOptions(JSONWriter& writer, const void* field);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
