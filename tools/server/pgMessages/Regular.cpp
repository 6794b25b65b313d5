#include "tools/server/pgMessages/Regular.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/ChunkedBuffer.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char regularSource[] = "tools/server/pgMessages/Regular";
//---------------------------------------------------------------------------
[[noreturn]] void malformed(const char* message)
// Raise the error of a malformed message
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(regularSource, message));
}
//---------------------------------------------------------------------------
/// Reads the fields of a message body front to back, each bound checked
/// against the message end; failures raise the message's error
class RegularFieldReader {
    /// The next unread byte
    char* position;
    /// The end of the message
    char* end;
    /// The error text
    const char* error;

    public:
    /// Constructor
    RegularFieldReader(const RegularMessage& message, const char* error) : position(message.body()), end(message.end()), error(error) {}

    /// The bytes that remain
    uint64_t remaining() const { return static_cast<uint64_t>(end - position); }
    /// The next unread byte
    char* current() const { return position; }
    /// Requires n more bytes
    void require(uint64_t n) const {
        if (remaining() < n) malformed(error);
    }
    /// Skips n bytes, which must be there
    char* skip(uint64_t n) {
        require(n);
        char* result = position;
        position += n;
        return result;
    }
    /// A string up to its NUL, which must lie before the end; the position moves behind the NUL
    std::string_view string() {
        auto nul = static_cast<char*>(memchr(position, 0, remaining()));
        if (!nul) malformed(error);
        std::string_view result(position, static_cast<size_t>(nul - position));
        position = nul + 1;
        return result;
    }
    /// A signed Int16
    int16_t int16() { return static_cast<int16_t>(loadNetwork16(skip(2))); }
    /// A signed Int32
    int32_t int32() { return static_cast<int32_t>(loadNetwork32(skip(4))); }
    /// A count of what; one beyond the signed Int16 (read as the unsigned
    /// count the client meant) fails with ValueCountError
    uint16_t count(const char* what) {
        int16_t value = int16();
        if (value < 0) throw ValueCountError(sqlstate::ProgramLimitExceeded, formatText(sourceMessage(regularSource, "too many {0}: {1}, at most 32767 are supported"), what, static_cast<uint16_t>(value)));
        return static_cast<uint16_t>(value);
    }
};
//---------------------------------------------------------------------------
std::pair<char, std::string_view> readKindAndName(RegularFieldReader& reader, const char* error)
// The kind byte 'S' or 'P', then a NUL-terminated name
{
    char kind = *reader.skip(1);
    if (kind != 'S' && kind != 'P') malformed(error);
    return {kind, reader.string()};
}
//---------------------------------------------------------------------------
void swapArray16(char* begin, uint64_t count)
// Converts an array of 16-bit integers between network and host order in place
{
    for (uint64_t index = 0; index < count; ++index) {
        char* p = begin + 2 * index;
        uint16_t value = loadNetwork16(p);
        memcpy(p, &value, 2);
    }
}
//---------------------------------------------------------------------------
void swapArray32(char* begin, uint64_t count)
// Converts an array of 32-bit integers between network and host order in place
{
    for (uint64_t index = 0; index < count; ++index) {
        char* p = begin + 4 * index;
        uint32_t value = loadNetwork32(p);
        memcpy(p, &value, 4);
    }
}
//---------------------------------------------------------------------------
char* writeHeader(char* region, char type, uint32_t length)
// The type byte and the length in network order; returns the body start
{
    region[0] = type;
    storeNetwork32(region + 1, length);
    return region + 5;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::optional<RegularMessage> readMessage(char* bytes, uint64_t available)
// Frame the message when its header and whole body are there
{
    if (available < 5) return std::nullopt;
    uint32_t length = loadNetwork32(bytes + 1);
    if (length & 0x80000000u) malformed("message too large");
    if (length > maxMessageLength) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(regularSource, "message too large"));
    if (length < 4) malformed("invalid message length");
    if (available < uint64_t(length) + 1) return std::nullopt;
    memcpy(bytes + 1, &length, 4);
    return RegularMessage{bytes, length};
}
//---------------------------------------------------------------------------
QueryMessage QueryMessage::read(const RegularMessage& message)
// The text runs to the final byte, which must be NUL
{
    if (message.length < 5) malformed("query message too short");
    if (message.end()[-1] != '\0') malformed("query not null terminated");
    return QueryMessage{std::string_view(message.body(), message.length - 5)};
}
//---------------------------------------------------------------------------
ParseMessage ParseMessage::read(const RegularMessage& message)
// Name, query and the OID array, converted after every check passed
{
    RegularFieldReader reader(message, "invalid parse message");
    ParseMessage result;
    result.statementName = reader.string();
    result.query = reader.string();
    result.parameterTypeCount = reader.count("parameters");
    char* types = reader.skip(4 * uint64_t(result.parameterTypeCount));
    if (result.parameterTypeCount) {
        swapArray32(types, result.parameterTypeCount);
        result.parameterTypes = types;
    }
    return result;
}
//---------------------------------------------------------------------------
BindMessage BindMessage::read(const RegularMessage& message)
// Names, format codes, values and result format codes; arrays converted after every check passed
{
    RegularFieldReader reader(message, "invalid bind message");
    BindMessage result;
    result.portalName = reader.string();
    result.statementName = reader.string();
    uint16_t formatCount = reader.count("parameter format codes");
    char* formats = reader.skip(2 * uint64_t(formatCount));
    uint16_t parameterCount = reader.count("parameters");
    // Each value takes at least its 4-byte length
    result.parameters.reserve(std::min<uint64_t>(parameterCount, reader.remaining() / 4));
    for (unsigned index = 0; index < parameterCount; ++index) {
        int32_t length = reader.int32();
        if (length == -1) {
            result.parameters.emplace_back(std::nullopt);
        } else {
            if (length < 0) malformed("invalid bind message");
            char* value = reader.skip(static_cast<uint64_t>(length));
            result.parameters.emplace_back(std::string_view(value, static_cast<size_t>(length)));
        }
    }
    uint16_t resultCount = reader.count("result format codes");
    char* resultFormats = reader.skip(2 * uint64_t(resultCount));

    swapArray16(formats, formatCount);
    swapArray16(resultFormats, resultCount);
    result.formatCodes = formats;
    result.formatCodesEnd = formats + 2 * formatCount;
    result.resultFormatCodes = resultFormats;
    result.resultFormatCount = resultCount;
    return result;
}
//---------------------------------------------------------------------------
DescribeMessage DescribeMessage::read(const RegularMessage& message)
// The kind, then a name whose NUL ends the message
{
    RegularFieldReader reader(message, "invalid describe message");
    auto [kind, name] = readKindAndName(reader, "invalid describe message");
    if (reader.remaining()) malformed("invalid describe message");
    return DescribeMessage{kind, name};
}
//---------------------------------------------------------------------------
CloseMessage CloseMessage::read(const RegularMessage& message)
// The kind, then a name; trailing bytes are ignored
{
    RegularFieldReader reader(message, "invalid close message");
    auto [kind, name] = readKindAndName(reader, "invalid close message");
    return CloseMessage{kind, name};
}
//---------------------------------------------------------------------------
ExecuteMessage ExecuteMessage::read(const RegularMessage& message)
// The portal name and a non-negative row limit; trailing bytes are ignored
{
    RegularFieldReader reader(message, "invalid execute message");
    ExecuteMessage result;
    result.portalName = reader.string();
    result.maxRows = reader.int32();
    if (result.maxRows < 0) malformed("invalid execute message");
    return result;
}
//---------------------------------------------------------------------------
std::string_view readTextBody(const RegularMessage& message)
// The body without its last byte
{
    uint32_t size = message.bodyLength();
    return std::string_view(message.body(), size ? size - 1 : 0);
}
//---------------------------------------------------------------------------
void checkBackendMessageSize(const char* kind, uint64_t size)
// The length field counts all but the type byte
{
    if (size <= maxBackendMessageSize) [[likely]]
        return;
    throw RuntimeException(sqlstate::ProgramLimitExceeded, formatText(sourceMessage(regularSource, "{0} message of {1} bytes exceeds the protocol's limit of {2} bytes"), kind, size - 1, maxBackendMessageSize - 1));
}
//---------------------------------------------------------------------------
char* writeTextField(char* out, std::string_view text)
// The text and a NUL unless it ends in one
{
    memcpy(out, text.data(), text.size());
    out += text.size();
    if (text.empty() || text.back() != '\0') *(out++) = '\0';
    return out;
}
//---------------------------------------------------------------------------
char* reserveMessage(ChunkedBuffer& buffer, uint64_t size)
// The buffer's append: the current chunk when the region ends strictly before its end
{
    return buffer.append(size);
}
//---------------------------------------------------------------------------
void finishMessage(ChunkedBuffer& buffer, char* end)
// The last reserved region lies in the last chunk
{
    buffer.getTail()->writePosition = end;
}
//---------------------------------------------------------------------------
uint64_t writeEmptyMessage(char* region, char type)
// Type and length 4
{
    writeHeader(region, type, 4);
    return 5;
}
//---------------------------------------------------------------------------
uint64_t writeReadyForQuery(char* region, char status)
// 'Z', length 5, the status
{
    writeHeader(region, 'Z', 5)[0] = status;
    return 6;
}
//---------------------------------------------------------------------------
uint64_t writeAuthenticationRequest(char* region, uint32_t code)
// 'R', length 8, the code
{
    storeNetwork32(writeHeader(region, 'R', 8), code);
    return 9;
}
//---------------------------------------------------------------------------
uint64_t writeAuthenticationMD5Password(char* region, const unsigned char salt[4])
// 'R', length 12, code 5, the salt bytes unchanged
{
    char* body = writeHeader(region, 'R', 12);
    storeNetwork32(body, 5);
    memcpy(body + 4, salt, 4);
    return 13;
}
//---------------------------------------------------------------------------
uint64_t writeBackendKeyData(char* region, int32_t processId, int32_t secretKey)
// 'K', length 12, process id and key
{
    char* body = writeHeader(region, 'K', 12);
    storeNetwork32(body, static_cast<uint32_t>(processId));
    storeNetwork32(body + 4, static_cast<uint32_t>(secretKey));
    return 13;
}
//---------------------------------------------------------------------------
uint64_t writeParameterStatus(char* region, std::string_view name, std::string_view value)
// 'S', name and value
{
    uint64_t size = parameterStatusSize(name, value);
    writeTextField(writeTextField(writeHeader(region, 'S', static_cast<uint32_t>(size - 1)), name), value);
    return size;
}
//---------------------------------------------------------------------------
uint64_t writeCommandComplete(char* region, std::string_view tag)
// 'C' and the tag
{
    uint64_t size = commandCompleteSize(tag);
    writeTextField(writeHeader(region, 'C', static_cast<uint32_t>(size - 1)), tag);
    return size;
}
//---------------------------------------------------------------------------
uint64_t writeCopyResponse(char* region, char type, uint16_t columnCount)
// Overall format 0, the count, one format 0 per column
{
    uint64_t size = copyResponseSize(columnCount);
    char* body = writeHeader(region, type, static_cast<uint32_t>(size - 1));
    body[0] = 0;
    storeNetwork16(body + 1, columnCount);
    memset(body + 3, 0, 2 * uint64_t(columnCount));
    return size;
}
//---------------------------------------------------------------------------
uint64_t writeParameterDescription(char* region, const uint32_t* typeOids, uint16_t count)
// 't', the count and the OIDs
{
    uint64_t size = parameterDescriptionSize(count);
    char* body = writeHeader(region, 't', static_cast<uint32_t>(size - 1));
    storeNetwork16(body, count);
    for (unsigned index = 0; index < count; ++index) storeNetwork32(body + 2 + 4 * index, typeOids[index]);
    return size;
}
//---------------------------------------------------------------------------
void ErrorResponseWriter::start(char* region)
// The type; the length follows in finish
{
    begin = region;
    begin[0] = 'E';
    position = begin + 5;
}
//---------------------------------------------------------------------------
void ErrorResponseWriter::addField(char code, std::string_view text)
// The code byte and the text up to its first zero byte: a message may quote
// bytes of a file or a value, and a zero byte inside would end the field
// early and leave the rest to be read as further fields
{
    *(position++) = code;
    position = writeTextField(position, text.substr(0, text.find('\0')));
}
//---------------------------------------------------------------------------
uint64_t ErrorResponseWriter::finish()
// The zero byte and the length
{
    *(position++) = '\0';
    uint64_t size = static_cast<uint64_t>(position - begin);
    storeNetwork32(begin + 1, static_cast<uint32_t>(size - 1));
    return size;
}
//---------------------------------------------------------------------------
uint64_t appendErrorResponse(ChunkedBuffer& buffer, std::string_view severity, std::string_view sqlState, std::string_view message, std::string_view context)
// Reserve the upper bound, write the fields, trim to the true end. A message
// text too long for the length field (it may quote a long value) is cut at a
// character boundary, and the context is left out: the error must still
// reach the client.
{
    uint64_t fixed = ErrorResponseWriter::reserveSize(sqlState, {}) + (severity.size() > 5 ? 2 * (severity.size() - 5) : 0);
    if (fixed + message.size() > maxBackendMessageSize) {
        uint64_t kept = maxBackendMessageSize - fixed;
        while (kept && (static_cast<unsigned char>(message[kept]) & 0xC0) == 0x80) --kept;
        message = message.substr(0, kept);
    }
    if (!context.empty() && fixed + message.size() + context.size() + 2 > maxBackendMessageSize) context = {};
    uint64_t capacity = fixed + message.size() + (context.empty() ? 0 : context.size() + 2);
    char* region = reserveMessage(buffer, capacity);
    ErrorResponseWriter writer;
    writer.start(region);
    writer.addField('S', severity);
    writer.addField('V', severity);
    writer.addField('C', sqlState);
    writer.addField('M', message);
    if (!context.empty()) writer.addField('W', context);
    uint64_t size = writer.finish();
    finishMessage(buffer, region + size);
    return size;
}
//---------------------------------------------------------------------------
void RowDescriptionWriter::start(char* region)
// 'T', the length and the count follow in finish
{
    begin = region;
    begin[0] = 'T';
    position = begin + headerSize;
    count = 0;
}
//---------------------------------------------------------------------------
void RowDescriptionWriter::addField(std::string_view name, const FieldDescription& field)
// The name, then the tail in network order
{
    position = writeTextField(position, name);
    storeNetwork32(position, field.tableOid);
    storeNetwork16(position + 4, static_cast<uint16_t>(field.columnNumber));
    storeNetwork32(position + 6, field.typeOid);
    storeNetwork16(position + 10, static_cast<uint16_t>(field.typeSize));
    storeNetwork32(position + 12, static_cast<uint32_t>(field.typeModifier));
    storeNetwork16(position + 16, static_cast<uint16_t>(field.formatCode));
    position += sizeof(FieldDescription);
    ++count;
}
//---------------------------------------------------------------------------
uint64_t RowDescriptionWriter::finish()
// The count and the length from the bytes written
{
    uint64_t size = static_cast<uint64_t>(position - begin);
    storeNetwork32(begin + 1, static_cast<uint32_t>(size - 1));
    storeNetwork16(begin + 5, count);
    return size;
}
//---------------------------------------------------------------------------
void startDataRow(char* region, uint16_t columnCount)
// 'D', a provisional length and the count
{
    writeHeader(region, 'D', 6);
    storeNetwork16(region + 5, columnCount);
}
//---------------------------------------------------------------------------
void startCopyData(char* region)
// 'd' and a placeholder length
{
    writeHeader(region, 'd', ~0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
