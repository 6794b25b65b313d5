#pragma once
//---------------------------------------------------------------------------
#include "infra/util/CharacterSet.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ChunkedBuffer;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// Turns rows into csv or text lines (COPY TO, file output). Generated code
/// converts every value to its text form and hands the texts, their SQL
/// types and NULL flags to a per-worker Printer, which appends one line per
/// row to its own ChunkedBuffer; the writer decides quoting, escaping and
/// padding from the type and the bytes. Read-only after init; owns no
/// output channel.
struct CSVWriterOperator {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The per-worker printer
    struct Printer;

    /// The header names
    std::vector<std::string> columnNames;
    /// The buffer printHeader writes into
    ChunkedBuffer* output;
    /// The text written for NULL
    std::string nullString;
    /// The field delimiter; 0 = none
    char delimiter;
    /// The quote of the csv format; 0 = none
    char quote;
    /// The escape of quotes inside quoted csv values; 0 = none
    char escape;
    /// Print a header line?
    bool header;
    /// csv (true) or text (false)
    bool csvFormat;
    /// One entry per column, true = nullable; kept with the operator
    std::vector<bool> nullable;
    /// The bytes that make a csv value quoted: delimiter, quote, line feed
    /// and carriage return (the reader ends an unquoted row at either)
    CharacterSet quoteTriggers;
    /// The bytes escaped inside a quoted csv value: quote and escape
    CharacterSet escapeTriggers;

    /// Constructor; builds the character sets
    CSVWriterOperator(std::vector<std::string> columnNames, ChunkedBuffer* output, std::string nullString, std::vector<bool> nullable, char delimiter, char quote, char escape, bool csvFormat, bool header);

    /// Decodes a writer descriptor and constructs the operator in storage
    static void init(CSVWriterOperator* op, const uint8_t* descriptor, ChunkedBuffer* output);
    /// Appends the header line to the operator's output: the names between
    /// delimiters, quoted (csv) or escaped (text) as values are, then a line feed
    static void printHeader(CSVWriterOperator* op);
    /// Destroys the operator in its storage
    static void destroy(CSVWriterOperator* op);
    /// Appends the writer descriptor of the options to out: u32
    /// little-endian lengths and counts, one byte per flag or character
    static void serializeDescriptor(std::vector<uint8_t>& out, const std::vector<std::string>& columnNames, const std::string& nullString, const std::vector<bool>& nullable, char delimiter, char quote,
                                    char escape, bool csvFormat, bool header);
};
//---------------------------------------------------------------------------
/// Prints rows of one worker into that worker's buffer
struct CSVWriterOperator::Printer {
    /// The operator
    CSVWriterOperator* op;
    /// The buffer rows are appended to
    ChunkedBuffer* output;

    /// Sets up a printer in storage
    static void init(Printer* printer, CSVWriterOperator* op, ChunkedBuffer* output);
    /// Appends one line for a row of count columns: values are the texts,
    /// types the TypeWords, nulls non-zero for NULL. Takes the values over:
    /// every slot is cleared and long temporaries are released. Every value
    /// reads back the same: csv quotes any value spelled like the null
    /// string (numbers too) and escapes only inside quotes; text writes the
    /// first byte of such a value as an octal escape.
    static void printTuple(Printer* printer, RuntimeString* values, const uint64_t* types, const uint8_t* nulls, uint32_t count);
    /// Nothing to free
    static void destroy(Printer* printer);
};
static_assert(sizeof(CSVWriterOperator::Printer) == 16);
//---------------------------------------------------------------------------
/// The descriptors of the functions of CSVWriterOperator
struct CSVWriterOperator::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor printHeader;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor printerInit;
    static const RuntimeFunctionDescriptor printerPrintTuple;
    static const RuntimeFunctionDescriptor printerDestroy;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
