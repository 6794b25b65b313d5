#include "rts/operator/CSVWriterOperator.hpp"
#include "rts/operator/ChunkedBuffer.hpp"
#include "rts/operator/OperatorDescriptor.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/CharRuntime.hpp"
#include <cstring>
#include <new>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Appends bytes to a buffer
void csvAppend(ChunkedBuffer& buffer, const char* data, uint64_t length)
// In place when the tail chunk has room, else in a new chunk
{
    if (length) memcpy(buffer.append(length), data, length);
}
//---------------------------------------------------------------------------
/// Appends one byte to a buffer
void csvAppend(ChunkedBuffer& buffer, char byte)
// The one-byte case of the bytes version
{
    *buffer.append(1) = byte;
}
//---------------------------------------------------------------------------
/// Does [data, data + length) hold a member of set?
bool csvContainsAny(const CharacterSet& set, const char* data, uint32_t length)
// The block search misses members behind a zero byte, so such values are checked byte by byte
{
    if (set.findFirst(data, data + length)) return true;
    if (!memchr(data, 0, length)) return false;
    for (uint32_t index = 0; index < length; ++index)
        if (set.contains(data[index])) return true;
    return false;
}
//---------------------------------------------------------------------------
/// Appends value, with prefix written before every byte of triggers
void csvAppendEscaped(ChunkedBuffer& buffer, const CharacterSet& triggers, char prefix, const char* data, uint32_t length)
// One piece when no byte needs the prefix
{
    if (!csvContainsAny(triggers, data, length)) {
        csvAppend(buffer, data, length);
        return;
    }
    for (uint32_t index = 0; index < length; ++index) {
        if (triggers.contains(data[index])) csvAppend(buffer, prefix);
        csvAppend(buffer, data[index]);
    }
}
//---------------------------------------------------------------------------
/// Is the type a char(n) that is not an array?
bool csvIsChar(uint64_t type)
// Type id 10
{
    return !typeword::isArray(type) && typeword::id(type) == static_cast<uint8_t>(SqlTypeId::Char);
}
//---------------------------------------------------------------------------
/// Is the value of length bytes followed by pad spaces spelled like text?
bool csvSpelledLike(std::string_view text, const char* data, uint32_t length, uint32_t pad)
// The bytes, then only spaces
{
    if (text.size() != uint64_t(length) + pad || std::string_view(data, length) != text.substr(0, length)) return false;
    return text.find_first_not_of(' ', length) == std::string_view::npos;
}
//---------------------------------------------------------------------------
/// An output target that appends to a buffer: the text format's values go
/// through the type runtimes' one escaper
class BufferTarget final : public OutputTarget {
    /// The buffer
    ChunkedBuffer& buffer;

    public:
    /// Constructor
    explicit BufferTarget(ChunkedBuffer& buffer) : buffer(buffer) {}
    /// Nothing to reserve: the buffer grows by chunks
    void prepare(uint64_t /*length*/) override {}
    /// Appends the bytes
    void write(const char* data, uint64_t length) override { csvAppend(buffer, data, length); }
};
//---------------------------------------------------------------------------
/// Appends count spaces, each behind prefix when escaped
void csvAppendPadding(ChunkedBuffer& buffer, uint32_t count, bool escaped, char prefix)
// One byte or pair at a time
{
    for (uint32_t index = 0; index < count; ++index) {
        if (escaped) csvAppend(buffer, prefix);
        csvAppend(buffer, ' ');
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CSVWriterOperator::CSVWriterOperator(std::vector<std::string> columnNames, ChunkedBuffer* output, std::string nullString, std::vector<bool> nullable, char delimiter, char quote, char escape, bool csvFormat,
                                     bool header)
    : columnNames(std::move(columnNames)), output(output), nullString(std::move(nullString)), delimiter(delimiter), quote(quote), escape(escape), header(header), csvFormat(csvFormat),
      nullable(std::move(nullable)), quoteTriggers(delimiter, quote, '\n', '\r'), escapeTriggers(quote, escape)
// Constructor; zero bytes are left out of the character sets
{
}
//---------------------------------------------------------------------------
void CSVWriterOperator::init(CSVWriterOperator* op, const uint8_t* descriptor, ChunkedBuffer* output)
// Reads the fields in descriptor order
{
    OperatorDescriptorReader reader{descriptor};
    bool csvFormat = reader.readByte() & 1;
    auto delimiter = static_cast<char>(reader.readByte()), quote = static_cast<char>(reader.readByte()), escape = static_cast<char>(reader.readByte());
    bool header = reader.readByte();
    std::string nullString = reader.readString();
    std::vector<bool> nullable = reader.readFlags();
    std::vector<std::string> columnNames(reader.readU32());
    for (auto& name : columnNames) name = reader.readString();
    new (op) CSVWriterOperator(std::move(columnNames), output, std::move(nullString), std::move(nullable), delimiter, quote, escape, csvFormat, header);
}
//---------------------------------------------------------------------------
void CSVWriterOperator::printHeader(CSVWriterOperator* op)
// A name is quoted or escaped as a text value is, so that a name holding
// the delimiter, a quote or a line break stays one field of one line
{
    ChunkedBuffer& buffer = *op->output;
    bool first = true;
    for (auto& name : op->columnNames) {
        if (!first) csvAppend(buffer, op->delimiter);
        first = false;
        auto length = static_cast<uint32_t>(name.size());
        if (!op->csvFormat) {
            BufferTarget target(buffer);
            CharRuntime::writeEscaped(&target, name.data(), length, 0, op->delimiter);
            continue;
        }
        // The lone name \. of a one-column header would read back as the end of
        // data, and a name spelled like the null string as a NULL field
        bool endMarker = op->columnNames.size() == 1 && name == "\\.";
        bool nullString = name == op->nullString;
        if (!endMarker && !nullString && !csvContainsAny(op->quoteTriggers, name.data(), length)) {
            csvAppend(buffer, name.data(), length);
            continue;
        }
        csvAppend(buffer, op->quote);
        csvAppendEscaped(buffer, op->escapeTriggers, op->escape, name.data(), length);
        csvAppend(buffer, op->quote);
    }
    csvAppend(buffer, '\n');
}
//---------------------------------------------------------------------------
void CSVWriterOperator::destroy(CSVWriterOperator* op)
// The destructor frees names, null string and flags
{
    op->~CSVWriterOperator();
}
//---------------------------------------------------------------------------
void CSVWriterOperator::serializeDescriptor(std::vector<uint8_t>& out, const std::vector<std::string>& columnNames, const std::string& nullString, const std::vector<bool>& nullable, char delimiter,
                                            char quote, char escape, bool csvFormat, bool header)
// The layout that init decodes
{
    OperatorDescriptorWriter writer{out};
    writer.writeByte(csvFormat ? 1 : 0);
    for (char c : {delimiter, quote, escape}) writer.writeByte(static_cast<uint8_t>(c));
    writer.writeByte(header ? 1 : 0);
    writer.writeString(nullString);
    writer.writeFlags(nullable);
    writer.writeU32(columnNames.size());
    for (auto& name : columnNames) writer.writeString(name);
}
//---------------------------------------------------------------------------
void CSVWriterOperator::Printer::init(Printer* printer, CSVWriterOperator* op, ChunkedBuffer* output)
// A plain pair
{
    printer->op = op;
    printer->output = output;
}
//---------------------------------------------------------------------------
void CSVWriterOperator::Printer::printTuple(Printer* printer, RuntimeString* values, const uint64_t* types, const uint8_t* nulls, uint32_t count)
// Both formats pad char values; csv quotes by content, text escapes with backslashes
{
    const CSVWriterOperator& op = *printer->op;
    ChunkedBuffer& buffer = *printer->output;
    for (uint32_t i = 0; i < count; ++i) {
        // The arrays of generated code may lie unaligned in its state
        RuntimeString value;
        std::memcpy(static_cast<void*>(&value), values + i, sizeof(value));
        RuntimeString taken = RuntimeString::create(nullptr, 0, RuntimeString::Persistent);
        std::memcpy(static_cast<void*>(values + i), &taken, sizeof(taken));
        // Released after writing, also when writing fails
        TemporaryRelease release{value};
        uint64_t type;
        std::memcpy(&type, types + i, sizeof(type));
        if (i > 0) csvAppend(buffer, op.delimiter);
        if (nulls[i]) {
            csvAppend(buffer, op.nullString.data(), op.nullString.size());
            continue;
        }
        const char* data = value.data();
        uint32_t length = value.length();
        // A char(n) value is written as printed, padded to n characters
        uint32_t pad = csvIsChar(type) ? CharRuntime::paddingOf(type, data, length) : 0;
        bool isNullString = csvSpelledLike(op.nullString, data, length, pad);
        if (!op.csvFormat) {
            // As the text format escapes: backslash and the control bytes
            // from backspace to carriage return by their letters, the
            // delimiter behind a backslash. A value spelled like the null
            // string that no escape changes gets its first byte as an octal
            // escape, which reads back as that byte whatever it is.
            BufferTarget target(buffer);
            bool escapedPad = pad && op.delimiter == ' ';
            if (isNullString && (length || pad) && !escapedPad && !CharRuntime::needsEscape(data, length, op.delimiter)) {
                auto first = static_cast<uint8_t>(length ? data[0] : ' ');
                const char octal[] = {'\\', static_cast<char>('0' + (first >> 6)), static_cast<char>('0' + ((first >> 3) & 7)), static_cast<char>('0' + (first & 7))};
                csvAppend(buffer, octal, sizeof(octal));
                if (length) {
                    ++data;
                    --length;
                } else {
                    --pad;
                }
            }
            CharRuntime::writeEscaped(&target, data, length, pad, op.delimiter);
            continue;
        }
        // Also a number spelled like the null string is quoted, or it would read back as NULL,
        // and the lone value \. of a one-column line, or it would read back as the end of data
        bool quoted = isNullString || (count == 1 && !pad && std::string_view(data, length) == "\\.");
        // A number's text holds a delimiter or quote only when one of them is a
        // digit, sign, point or letter, and is quoted then like any value
        quoted = quoted || csvContainsAny(op.quoteTriggers, data, length) || (pad && op.quoteTriggers.contains(' '));
        // The escape means something only inside quotes, so an unquoted value is written as it is
        if (quoted) {
            csvAppend(buffer, op.quote);
            csvAppendEscaped(buffer, op.escapeTriggers, op.escape, data, length);
        } else {
            csvAppend(buffer, data, length);
        }
        csvAppendPadding(buffer, pad, quoted && (op.quote == ' ' || op.escape == ' '), op.escape);
        if (quoted) csvAppend(buffer, op.quote);
    }
    csvAppend(buffer, '\n');
}
//---------------------------------------------------------------------------
void CSVWriterOperator::Printer::destroy(Printer* /*printer*/)
// A printer holds nothing
{
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor CSVWriterOperator::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &CSVWriterOperator::init, 0);
const RuntimeFunctionDescriptor CSVWriterOperator::Descriptors::printHeader = RuntimeFunctionDescriptor::describe("printHeader", &CSVWriterOperator::printHeader, 0);
const RuntimeFunctionDescriptor CSVWriterOperator::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &CSVWriterOperator::destroy, 0);
const RuntimeFunctionDescriptor CSVWriterOperator::Descriptors::printerInit = RuntimeFunctionDescriptor::describe("init", &CSVWriterOperator::Printer::init, 0);
const RuntimeFunctionDescriptor CSVWriterOperator::Descriptors::printerPrintTuple = RuntimeFunctionDescriptor::describe("printTuple", &CSVWriterOperator::Printer::printTuple, 0);
const RuntimeFunctionDescriptor CSVWriterOperator::Descriptors::printerDestroy = RuntimeFunctionDescriptor::describe("destroy", &CSVWriterOperator::Printer::destroy, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
