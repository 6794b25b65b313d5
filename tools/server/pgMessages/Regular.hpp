#pragma once
//---------------------------------------------------------------------------
#include "infra/util/RuntimeException.hpp"
#include "tools/server/pgMessages/NetworkOrder.hpp"
#include <boost/container/small_vector.hpp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ChunkedBuffer;
//---------------------------------------------------------------------------
/// A framed regular message inside the receive buffer: the type byte, the
/// length (host order after framing, counting itself and the body) and the body
struct RegularMessage {
    /// The type byte; the message's first byte
    char* data = nullptr;
    /// The length field: 4 plus the body's size
    uint32_t length = 0;

    /// The type byte
    char type() const { return *data; }
    /// The first byte of the body
    char* body() const { return data + 5; }
    /// The size of the body
    uint32_t bodyLength() const { return length - 4; }
    /// The first byte behind the message
    char* end() const { return data + 1 + length; }
};
//---------------------------------------------------------------------------
/// A well-formed Parse or Bind message that counts more parameters, format
/// codes or result columns than the signed Int16 counts of the protocol
/// hold here (54000). Its framing holds, so it fails its request and not
/// the connection
class ValueCountError : public RuntimeException {
    public:
    using RuntimeException::RuntimeException;
};
//---------------------------------------------------------------------------
/// The largest length of a regular message that the server receives
constexpr uint32_t maxMessageLength = 1u << 30;
/// Frames the regular message at bytes: nothing while it is incomplete,
/// otherwise the message with its length field converted to host order.
/// A length with its top bit set fails with "message too large" (XX000), a
/// length of more than maxMessageLength with "message too large" (54000),
/// a length below 4 with "invalid message length" (XX000); all as soon as
/// the 5-byte header is there
std::optional<RegularMessage> readMessage(char* bytes, uint64_t available);
//---------------------------------------------------------------------------
/// A decoded Query message
struct QueryMessage {
    /// The query text, without the terminating NUL
    std::string_view text;

    /// Decodes a framed 'Q' message
    static QueryMessage read(const RegularMessage& message);
};
//---------------------------------------------------------------------------
/// A decoded Parse message
struct ParseMessage {
    /// The name of the prepared statement
    std::string_view statementName;
    /// The query text
    std::string_view query;
    /// The number of parameter types, 0 to 32767
    uint16_t parameterTypeCount = 0;
    /// The parameter type OIDs, host order after decoding; null without any
    const char* parameterTypes = nullptr;

    /// The OID of a parameter type
    uint32_t parameterType(unsigned index) const { return loadHost32(parameterTypes + 4 * index); }
    /// Decodes a framed 'P' message; converts the OIDs in place
    static ParseMessage read(const RegularMessage& message);
};
//---------------------------------------------------------------------------
/// One parameter value of a Bind message: absent for NULL
using BindParameter = std::optional<std::string_view>;
//---------------------------------------------------------------------------
/// A decoded Bind message
struct BindMessage {
    /// The portal name
    std::string_view portalName;
    /// The prepared statement's name
    std::string_view statementName;
    /// The parameter format codes, host order after decoding
    const char* formatCodes = nullptr;
    /// The behind-the-end of the format codes
    const char* formatCodesEnd = nullptr;
    /// The parameter values
    boost::container::small_vector<BindParameter, 8> parameters;
    /// The result format codes, host order after decoding
    const char* resultFormatCodes = nullptr;
    /// The number of result format codes
    uint16_t resultFormatCount = 0;

    /// The number of parameter format codes
    unsigned formatCount() const { return static_cast<unsigned>(formatCodesEnd - formatCodes) / 2; }
    /// A parameter format code
    int16_t formatCode(unsigned index) const { return static_cast<int16_t>(loadHost16(formatCodes + 2 * index)); }
    /// A result format code
    int16_t resultFormatCode(unsigned index) const { return static_cast<int16_t>(loadHost16(resultFormatCodes + 2 * index)); }
    /// Decodes a framed 'B' message; converts the format codes in place
    static BindMessage read(const RegularMessage& message);
};
//---------------------------------------------------------------------------
/// A decoded Describe message
struct DescribeMessage {
    /// 'S' for a statement, 'P' for a portal
    char kind = 'S';
    /// The name of the statement or portal
    std::string_view name;

    /// Decodes a framed 'D' message
    static DescribeMessage read(const RegularMessage& message);
};
//---------------------------------------------------------------------------
/// A decoded Close message
struct CloseMessage {
    /// 'S' for a statement, 'P' for a portal
    char kind = 'S';
    /// The name of the statement or portal
    std::string_view name;

    /// Decodes a framed 'C' message
    static CloseMessage read(const RegularMessage& message);
};
//---------------------------------------------------------------------------
/// A decoded Execute message
struct ExecuteMessage {
    /// The portal name
    std::string_view portalName;
    /// The maximum number of rows; 0 means no limit
    int32_t maxRows = 0;

    /// Decodes a framed 'E' message
    static ExecuteMessage read(const RegularMessage& message);
};
//---------------------------------------------------------------------------
/// The text of a PasswordMessage or CopyFail: the body without its last
/// byte (the terminating NUL); an empty body gives an empty text
std::string_view readTextBody(const RegularMessage& message);
/// The data of a CopyData message: the whole body
inline std::string_view readCopyData(const RegularMessage& message) { return {message.body(), message.bodyLength()}; }
//---------------------------------------------------------------------------
/// The fixed 18-byte tail of one RowDescription field, in wire order
struct __attribute__((packed)) FieldDescription {
    /// The table OID; 0
    uint32_t tableOid = 0;
    /// The column number, counting from 1
    int16_t columnNumber = 0;
    /// The type OID
    uint32_t typeOid = 0;
    /// The type size; -1
    int16_t typeSize = -1;
    /// The type modifier; -1
    int32_t typeModifier = -1;
    /// The format code; 0 (text)
    int16_t formatCode = 0;
};
static_assert(sizeof(FieldDescription) == 18);
//---------------------------------------------------------------------------
// Encoders. Each writes a message in wire form into a region and returns
// its total size, type byte included; regions of a ChunkedBuffer are taken
// with reserveMessage and trimmed with finishMessage.
//---------------------------------------------------------------------------
/// The largest backend message, type byte included: its length field is a
/// signed Int32
constexpr uint64_t maxBackendMessageSize = uint64_t(1) << 31;
/// Raises 54000 when a message of kind ("DataRow") would have size bytes,
/// type byte included, more than maxBackendMessageSize
void checkBackendMessageSize(const char* kind, uint64_t size);
/// The size of a text field: the text and its NUL, unless it already ends in one
inline uint64_t textFieldSize(std::string_view text) { return (!text.empty() && text.back() == '\0') ? text.size() : text.size() + 1; }
/// Writes a text field; returns the byte behind it
char* writeTextField(char* out, std::string_view text);
/// A region of size bytes in the buffer's current chunk, or at the start of a new one
char* reserveMessage(ChunkedBuffer& buffer, uint64_t size);
/// Sets the write position of the buffer's last chunk to end, the true end
/// of what was written into the last reserved region
void finishMessage(ChunkedBuffer& buffer, char* end);
//---------------------------------------------------------------------------
/// An empty message: the type byte and the length 4 ('I', '1', '2', '3', 'n')
uint64_t writeEmptyMessage(char* region, char type);
/// ReadyForQuery with a transaction status ('I', 'T' or 'E')
uint64_t writeReadyForQuery(char* region, char status);
/// An Authentication request without payload (0 is AuthenticationOk)
uint64_t writeAuthenticationRequest(char* region, uint32_t code);
/// AuthenticationMD5Password: code 5 and the four salt bytes as given
uint64_t writeAuthenticationMD5Password(char* region, const unsigned char salt[4]);
/// BackendKeyData
uint64_t writeBackendKeyData(char* region, int32_t processId, int32_t secretKey);
/// ParameterStatus
uint64_t writeParameterStatus(char* region, std::string_view name, std::string_view value);
/// The size of a ParameterStatus
inline uint64_t parameterStatusSize(std::string_view name, std::string_view value) { return 5 + textFieldSize(name) + textFieldSize(value); }
/// CommandComplete
uint64_t writeCommandComplete(char* region, std::string_view tag);
/// The size of a CommandComplete
inline uint64_t commandCompleteSize(std::string_view tag) { return 5 + textFieldSize(tag); }
/// CopyInResponse ('G') or CopyOutResponse ('H'): overall format 0 and n column formats 0
uint64_t writeCopyResponse(char* region, char type, uint16_t columnCount);
/// The size of a CopyInResponse or CopyOutResponse
inline uint64_t copyResponseSize(uint16_t columnCount) { return 8 + 2 * uint64_t(columnCount); }
/// ParameterDescription with the type OIDs of the parameters
uint64_t writeParameterDescription(char* region, const uint32_t* typeOids, uint16_t count);
/// The size of a ParameterDescription
inline uint64_t parameterDescriptionSize(uint16_t count) { return 7 + 4 * uint64_t(count); }
//---------------------------------------------------------------------------
/// Writes an ErrorResponse: the fields, then a zero byte
class ErrorResponseWriter {
    /// The message start
    char* begin = nullptr;
    /// The write position
    char* position = nullptr;

    public:
    /// The upper bound of the size of a response with the four fields and a severity of up to five characters
    static uint64_t reserveSize(std::string_view sqlState, std::string_view message) { return sqlState.size() + message.size() + 24; }
    /// Starts the message in a region
    void start(char* region);
    /// Appends one field
    void addField(char code, std::string_view text);
    /// Appends the terminating zero byte and sets the length; returns the total size
    uint64_t finish();
};
/// Appends a whole ErrorResponse ('S' and 'V' severity, 'C' SQLSTATE, 'M'
/// message, 'W' context unless empty) to a buffer; returns its size
uint64_t appendErrorResponse(ChunkedBuffer& buffer, std::string_view severity, std::string_view sqlState, std::string_view message, std::string_view context = {});
//---------------------------------------------------------------------------
/// Writes a RowDescription field by field
class RowDescriptionWriter {
    /// The message start
    char* begin = nullptr;
    /// The write position
    char* position = nullptr;
    /// The fields so far
    uint16_t count = 0;

    public:
    /// The size of a description's header; each field adds its name's text field and 18 bytes
    static constexpr uint64_t headerSize = 7;
    /// Starts the message in a region
    void start(char* region);
    /// Appends one field
    void addField(std::string_view name, const FieldDescription& field);
    /// Sets count and length; returns the total size
    uint64_t finish();
};
//---------------------------------------------------------------------------
/// The 7-byte head of a DataRow: 'D', a length set by finishDataRow and the column count
void startDataRow(char* region, uint16_t columnCount);
/// Sets the length of a DataRow whose whole size is rowSize bytes
inline void finishDataRow(char* head, uint64_t rowSize) { storeNetwork32(head + 1, static_cast<uint32_t>(rowSize - 1)); }
/// The length word of a DataRow value: its size, or -1 for NULL
inline void writeValueLength(char* out, int32_t length) { storeNetwork32(out, static_cast<uint32_t>(length)); }
/// The 5-byte head of a CopyData: 'd' and a length set by finishCopyData
void startCopyData(char* region);
/// Sets the length of a CopyData whose whole size is rowSize bytes; the
/// row may continue in later chunks, the head never splits
inline void finishCopyData(char* head, uint64_t rowSize) { storeNetwork32(head + 1, static_cast<uint32_t>(rowSize - 1)); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
