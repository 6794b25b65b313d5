/*
 * Tests the decoders and encoders of the regular protocol messages against bytes built by hand
 * with int16, int32, str and message. On the way in, readMessage frames the raw bytes and a read
 * function then decodes the frame into views of the same memory, so the bytes must outlive the
 * decoded result. On the way out, encoders write into a plain region or into space reserved in a
 * ChunkedBuffer, and the result is compared byte for byte. Tables of malformed bodies pin down the
 * exact error texts, and two fuzz tests with fixed seeds cover what the tables do not.
 */
#include "tools/server/pgMessages/Regular.hpp"
#include "tools/server/pgMessages/MessageTestSupport.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "rts/operator/ChunkedBuffer.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace regulartest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A message in a heap block of exactly its size, so that the address
/// sanitizer catches every read past its end
struct ExactMessage {
    /// The bytes
    unique_ptr<char[]> bytes;
    /// The size
    size_t size;

    // An empty text still gets a block of one byte, while size stays 0.
    explicit ExactMessage(const string& text) : bytes(new char[text.size() ? text.size() : 1]), size(text.size()) { memcpy(bytes.get(), text.data(), text.size()); }
    /// Frames the message, which must be complete
    RegularMessage frame() {
        // Framing turns the length field into host order in place, so a message is framed once; a
        // second call would take the converted length for network order.
        auto result = readMessage(bytes.get(), size);
        // This is no RuntimeException, so errorOf lets it through and a wrongly built test message
        // cannot pass for a decoder error.
        if (!result) throw runtime_error("incomplete");
        return *result;
    }
};
//---------------------------------------------------------------------------
/// A buffer on a pool region
struct PoolBuffer {
    alignas(64) char region[MemoryPool::initialRegionSize];
    // The order of the members matters: the pool is built on the region and the buffer on the
    // pool, and destruction runs the other way round.
    MemoryPool pool{region, region + sizeof(region)};
    ChunkedBuffer buffer{&pool};

    // The destructor body runs before the members are destroyed, so the buffer is cleared while
    // its pool and region still exist.
    ~PoolBuffer() { buffer.clear(); }
    /// All bytes written so far
    string bytes() const {
        string result;
        // A message may lie in any chunk, so the chunks are joined in order, each up to its write
        // position.
        for (auto chunk = buffer.getHead(); chunk; chunk = chunk->next) result.append(chunk->data(), chunk->writePosition);
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RegularTest, Framing)
{
    // Incomplete header, incomplete body: nothing, buffer unchanged
    string text = message('Q', str("select 1"));
    // The message has 14 bytes: 0 and 4 end within the five-byte header, 5 has the header without
    // a body, and 13 lacks the last byte.
    for (size_t available : {size_t(0), size_t(4), size_t(5), text.size() - 1}) {
        string copy = text;
        EXPECT_FALSE(readMessage(copy.data(), available)) << available;
        // The length must not be converted before the message is complete, as the caller tries
        // again on the same bytes once more have arrived.
        EXPECT_EQ(copy, text);
    }
    // Complete: length in host order, next message behind it
    string two = text + message('S', "");
    auto first = readMessage(two.data(), two.size());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type(), 'Q');
    // The length counts its own four bytes and the body but not the type byte: 4 + 9 = 13, so the
    // message ends at offset 14.
    EXPECT_EQ(first->length, 13u);
    EXPECT_EQ(loadHost32(two.data() + 1), 13u);
    EXPECT_EQ(first->end(), two.data() + 14);
    auto second = readMessage(first->end(), two.size() - 14);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->type(), 'S');
    // The smallest message has length 4, which leaves no body.
    EXPECT_EQ(second->bodyLength(), 0u);

    // Bad lengths fail on the header alone
    struct Case {
        string header;
        string error;
    };
    // A length with the top bit set is refused as malformed (XX000), one just above
    // maxMessageLength as a limit (54000). Below 4 the length would not even cover its own field.
    Case cases[] = {
        {"Q" + int32(0x80000000u), "XX000 message too large"},
        {"Q" + int32(0xFFFFFFFFu), "XX000 message too large"},
        {"Q" + int32(maxMessageLength + 1), "54000 message too large"},
        {"Q" + int32(3), "XX000 invalid message length"},
        {"Q" + int32(0), "XX000 invalid message length"},
    };
    for (auto& c : cases) {
        string copy = c.header;
        EXPECT_EQ(errorOf([&] { readMessage(copy.data(), copy.size()); }), c.error) << c.error;
    }
    string huge = "Q" + int32(maxMessageLength);
    // The largest permitted length is no error: with only the header there, the reader just waits
    // for the body.
    EXPECT_FALSE(readMessage(huge.data(), huge.size()));
}
//---------------------------------------------------------------------------
TEST(RegularTest, Query)
{
    struct Case {
        string message;
        string text;
        string error;
    };
    // The text runs to the last byte of the body, which must be zero. A zero byte further in
    // belongs to the text, so "a\0b" comes back with all three bytes.
    Case cases[] = {
        {message('Q', str("select 1")), "select 1", ""},
        {message('Q', str("")), "", ""},
        {message('Q', string("a\0b", 3) + '\0'), string("a\0b", 3), ""},
        {message('Q', ""), "", "XX000 query message too short"},
        {message('Q', "select"), "", "XX000 query not null terminated"},
    };
    for (auto& c : cases) {
        ExactMessage m(c.message);
        // The result is declared outside the call so that its view can be compared afterwards; it
        // points into m, which lives until the end of the round.
        QueryMessage result;
        EXPECT_EQ(errorOf([&] { result = QueryMessage::read(m.frame()); }), c.error) << c.message;
        if (c.error.empty()) {
            EXPECT_EQ(result.text, c.text);
        }
    }
}
//---------------------------------------------------------------------------
TEST(RegularTest, Parse)
{
    // Two names end at their zero bytes, then a count of 2 announces two four-byte type numbers.
    // What follows them is accepted and ignored.
    ExactMessage m(message('P', str("s1") + str("select $1, $2") + int16(2) + int32(23) + int32(25) + "trailing"));
    auto parse = ParseMessage::read(m.frame());
    EXPECT_EQ(parse.statementName, "s1");
    EXPECT_EQ(parse.query, "select $1, $2");
    ASSERT_EQ(parse.parameterTypeCount, 2u);
    EXPECT_EQ(parse.parameterType(0), 23u);
    EXPECT_EQ(parse.parameterType(1), 25u);

    ExactMessage none(message('P', str("") + str("select 1") + int16(0)));
    auto empty = ParseMessage::read(none.frame());
    EXPECT_EQ(empty.parameterTypeCount, 0u);
    // With a count of 0 the pointer is null, so code that uses the types must look at the count
    // first.
    EXPECT_EQ(empty.parameterTypes, nullptr);

    // The bodies stop at one stage of decoding after the other: no name, a name or query without
    // its zero byte, no count, half a count, and two types that need 8 bytes where 7 are left.
    string bad[] = {
        message('P', ""),
        message('P', "s1"),
        message('P', str("s1") + "select"),
        message('P', str("s1") + str("q")),
        message('P', str("s1") + str("q") + "\x01"),
        message('P', str("s1") + str("q") + int16(2) + int32(23) + "abc"),
    };
    for (auto& text : bad) {
        ExactMessage b(text);
        auto framed = b.frame();
        // The copy is taken after framing, as framing itself changes the length field; from here
        // on the bytes must stay as they are.
        string before(b.bytes.get(), b.size);
        EXPECT_EQ(errorOf([&] { ParseMessage::read(framed); }), "XX000 invalid parse message") << text;
        EXPECT_EQ(string(b.bytes.get(), b.size), before) << "a failing decoder leaves the message unchanged";
    }
}
//---------------------------------------------------------------------------
TEST(RegularTest, Bind)
{
    // Two parameter format codes, then three parameters, each led by its length: 2 with the bytes
    // "42", -1 for NULL without bytes, and 0 for an empty value. One result format code follows,
    // and the final "x" is ignored.
    ExactMessage m(message('B', str("p") + str("s") + int16(2) + int16(0) + int16(1) + int16(3) + int32(2) + "42" + int32(-1) + int32(0) + int16(1) + int16(0) + "x"));
    auto bind = BindMessage::read(m.frame());
    EXPECT_EQ(bind.portalName, "p");
    EXPECT_EQ(bind.statementName, "s");
    ASSERT_EQ(bind.formatCount(), 2u);
    EXPECT_EQ(bind.formatCode(0), 0);
    EXPECT_EQ(bind.formatCode(1), 1);
    ASSERT_EQ(bind.parameters.size(), 3u);
    EXPECT_EQ(bind.parameters[0], BindParameter("42"));
    // NULL is an empty optional, distinct from the empty string that length 0 gives.
    EXPECT_FALSE(bind.parameters[1]);
    EXPECT_EQ(bind.parameters[2], BindParameter(""));
    ASSERT_EQ(bind.resultFormatCount, 1u);
    EXPECT_EQ(bind.resultFormatCode(0), 0);

    // Without parameters the result count follows directly
    ExactMessage plain(message('B', str("") + str("") + int16(0) + int16(0) + int16(0)));
    auto empty = BindMessage::read(plain.frame());
    EXPECT_EQ(empty.formatCount(), 0u);
    EXPECT_TRUE(empty.parameters.empty());
    EXPECT_EQ(empty.resultFormatCount, 0u);

    // More than the inline room
    string many = str("") + str("") + int16(0) + int16(20);
    // Each parameter takes five bytes, a length of 1 and one letter, so index 19 holds 'a' + 19 =
    // 't'.
    for (int index = 0; index < 20; ++index) many += int32(1) + char('a' + index);
    ExactMessage large(message('B', many + int16(0)));
    auto wide = BindMessage::read(large.frame());
    ASSERT_EQ(wide.parameters.size(), 20u);
    EXPECT_EQ(wide.parameters[19], BindParameter("t"));

    string head = str("p") + str("s");
    // Each body breaks off or lies at a later stage: names, format codes, parameter count,
    // parameter length, value, result formats. Length -2 is refused because -1 is the one negative
    // length with a meaning. Length 0x7FFFFFFF must be compared with the bytes left, as adding it
    // to a position in 32 bits could overflow.
    string bad[] = {
        message('B', "p"),
        message('B', str("p") + "s"),
        message('B', head),
        message('B', head + int16(2) + int16(0)),
        message('B', head + int16(0)),
        message('B', head + int16(0) + int16(1)),
        message('B', head + int16(0) + int16(1) + int32(-2) + int16(0)),
        message('B', head + int16(0) + int16(1) + int32(5) + "abc"),
        message('B', head + int16(0) + int16(1) + int32(0x7FFFFFFF) + "abc"),
        message('B', head + int16(0) + int16(0)),
        message('B', head + int16(0) + int16(0) + int16(2) + int16(0)),
    };
    for (auto& text : bad) {
        ExactMessage b(text);
        auto framed = b.frame();
        string before(b.bytes.get(), b.size);
        EXPECT_EQ(errorOf([&] { BindMessage::read(framed); }), "XX000 invalid bind message") << text;
        EXPECT_EQ(string(b.bytes.get(), b.size), before);
    }
}
//---------------------------------------------------------------------------
TEST(RegularTest, CountsBeyondTheSignedInt16AreALimit)
{
    // A client that counts 32768 to 65535 entries means them: a limit of
    // this server (54000), not a malformed message
    struct Case {
        string text;
        bool bind;
        const char* error;
    };
    string head = str("p") + str("s");
    // The counts are read as unsigned 16-bit numbers: -25536 is sent as 65536 - 25536 = 40000.
    // Each body ends right after its count, so the limit has to be checked before the entries are
    // looked for; otherwise the error would be that of a malformed message.
    const Case cases[] = {
        {message('P', str("s1") + str("q") + int16(0x8000)), false, "54000 too many parameters: 32768, at most 32767 are supported"},
        {message('P', str("s1") + str("q") + int16(-1)), false, "54000 too many parameters: 65535, at most 32767 are supported"},
        {message('B', head + int16(-25536)), true, "54000 too many parameter format codes: 40000, at most 32767 are supported"},
        {message('B', head + int16(0) + int16(-3)), true, "54000 too many parameters: 65533, at most 32767 are supported"},
        {message('B', head + int16(0) + int16(0) + int16(-1)), true, "54000 too many result format codes: 65535, at most 32767 are supported"},
    };
    for (auto& c : cases) {
        ExactMessage b(c.text);
        auto framed = b.frame();
        string before(b.bytes.get(), b.size);
        if (c.bind)
            EXPECT_EQ(errorOf([&] { BindMessage::read(framed); }), c.error) << c.text;
        else
            EXPECT_EQ(errorOf([&] { ParseMessage::read(framed); }), c.error) << c.text;
        // The same frame is decoded a second time to check the exception type, which works because
        // the failed first attempt left the bytes alone. The casts to void give both branches one
        // type.
        EXPECT_THROW(c.bind ? (void)BindMessage::read(framed) : (void)ParseMessage::read(framed), ValueCountError);
        EXPECT_EQ(string(b.bytes.get(), b.size), before);
    }
}
//---------------------------------------------------------------------------
TEST(RegularTest, DescribeCloseExecute)
{
    struct Case {
        string message;
        string error;
        char kind;
        string name;
    };
    // Both messages need a kind of 'S' or 'P' and a name with its zero byte. They differ in what
    // may follow: Describe refuses an extra byte, Close ignores it.
    Case cases[] = {
        {message('D', "S" + str("s1")), "", 'S', "s1"},
        {message('D', "P" + str("")), "", 'P', ""},
        {message('D', ""), "XX000 invalid describe message", 0, ""},
        {message('D', "X" + str("s1")), "XX000 invalid describe message", 0, ""},
        {message('D', "S" + string("s1")), "XX000 invalid describe message", 0, ""},
        {message('D', "S" + str("s1") + "x"), "XX000 invalid describe message", 0, ""},
        {message('C', "S" + str("s1") + "x"), "", 'S', "s1"},
        {message('C', "P" + str("")), "", 'P', ""},
        {message('C', ""), "XX000 invalid close message", 0, ""},
        {message('C', "S"), "XX000 invalid close message", 0, ""},
        {message('C', "Q" + str("a")), "XX000 invalid close message", 0, ""},
        {message('C', "S" + string("abc")), "XX000 invalid close message", 0, ""},
    };
    for (auto& c : cases) {
        ExactMessage m(c.message);
        auto framed = m.frame();
        char kind = 0;
        string_view name;
        // Both decoders have the same shape but return different types, so kind and name are
        // copied out for one common check below.
        EXPECT_EQ(errorOf([&] {
                      if (framed.type() == 'D') {
                          auto d = DescribeMessage::read(framed);
                          kind = d.kind, name = d.name;
                      } else {
                          auto d = CloseMessage::read(framed);
                          kind = d.kind, name = d.name;
                      }
                  }),
                  c.error)
            << c.message;
        if (c.error.empty()) {
            EXPECT_EQ(kind, c.kind);
            EXPECT_EQ(name, c.name);
        }
    }

    struct ExecuteCase {
        string message;
        string error;
        int32_t maxRows;
    };
    // A row limit of 0 or more is taken as it is and bytes behind it are ignored. A negative limit
    // is refused like a body that is cut short.
    ExecuteCase executes[] = {
        {message('E', str("p") + int32(0)), "", 0},
        {message('E', str("") + int32(10) + "xyz"), "", 10},
        {message('E', str("p") + int32(-1)), "XX000 invalid execute message", 0},
        {message('E', str("p") + "abc"), "XX000 invalid execute message", 0},
        {message('E', "p"), "XX000 invalid execute message", 0},
        {message('E', ""), "XX000 invalid execute message", 0},
    };
    for (auto& c : executes) {
        ExactMessage m(c.message);
        ExecuteMessage result;
        EXPECT_EQ(errorOf([&] { result = ExecuteMessage::read(m.frame()); }), c.error) << c.message;
        if (c.error.empty()) {
            EXPECT_EQ(result.maxRows, c.maxRows);
        }
    }
}
//---------------------------------------------------------------------------
TEST(RegularTest, TextBodies)
{
    ExactMessage password(message('p', str("md5abc")));
    // The closing zero byte is not part of the text, and a body without any bytes gives an empty
    // text instead of an error.
    EXPECT_EQ(readTextBody(password.frame()), "md5abc");
    ExactMessage empty(message('f', ""));
    EXPECT_EQ(readTextBody(empty.frame()), "");
    ExactMessage data(message('d', string("1\t2\n\0", 5)));
    // Copy data is raw: all five bytes come back, the zero at the end included.
    EXPECT_EQ(readCopyData(data.frame()), string("1\t2\n\0", 5));
}
//---------------------------------------------------------------------------
TEST(RegularTest, FixedEncoders)
{
    // Every case writes over the same region, so only the bytes up to the returned size are
    // compared. The longest message here has 16 bytes.
    char region[64];
    struct Case {
        function<uint64_t()> write;
        string expected;
    };
    // The expected bytes are appended as a C string, which would end at a zero byte, so none of
    // these four may be zero.
    const unsigned char salt[4] = {0xDE, 0xAD, 0x01, 0x02};
    uint32_t oids[2] = {23, 25};
    // The lengths are worked out by hand, without the type byte. "DateStyle" with an empty value
    // gives 4 + 10 + 1 = 15. The value "b\0" is cut at its zero byte, which gives 4 + 2 + 2 = 8. A
    // copy response for two columns has 4 + 1 + 2 + 2 * 2 = 11.
    Case cases[] = {
        {[&] { return writeAuthenticationRequest(region, 0); }, "R" + int32(8) + int32(0)},
        {[&] { return writeAuthenticationMD5Password(region, salt); }, "R" + int32(12) + int32(5) + "\xDE\xAD\x01\x02"},
        {[&] { return writeBackendKeyData(region, 7, -2); }, "K" + int32(12) + int32(7) + int32(-2)},
        {[&] { return writeReadyForQuery(region, 'T'); }, "Z" + int32(5) + "T"},
        {[&] { return writeEmptyMessage(region, '1'); }, "1" + int32(4)},
        {[&] { return writeParameterStatus(region, "DateStyle", ""); }, "S" + int32(15) + str("DateStyle") + str("")},
        {[&] { return writeParameterStatus(region, "a", string("b\0", 2)); }, "S" + int32(8) + str("a") + str("b")},
        {[&] { return writeCommandComplete(region, "SELECT 1"); }, "C" + int32(13) + str("SELECT 1")},
        {[&] { return writeCommandComplete(region, ""); }, "C" + int32(5) + str("")},
        {[&] { return writeCopyResponse(region, 'H', 2); }, "H" + int32(11) + '\0' + int16(2) + int16(0) + int16(0)},
        {[&] { return writeParameterDescription(region, oids, 2); }, "t" + int32(14) + int16(2) + int32(23) + int32(25)},
    };
    for (auto& c : cases) {
        uint64_t size = c.write();
        EXPECT_EQ(string(region, size), c.expected);
    }
    // The size functions give the room to reserve and include the type byte, so they are one more
    // than the length fields above: 16 for 15 and 12 for 11.
    EXPECT_EQ(parameterStatusSize("DateStyle", ""), 16u);
    EXPECT_EQ(copyResponseSize(2), 12u);
}
//---------------------------------------------------------------------------
TEST(RegularTest, ErrorResponse)
{
    PoolBuffer out;
    string text(200, 'm');
    uint64_t size = appendErrorResponse(out.buffer, "ERROR", "08P01", text);
    // Header 5, three fields of 7 bytes (a letter, five characters, a zero), the message field
    // with 1 + 200 + 1 and the closing zero: 5 + 21 + 202 + 1 = 229.
    EXPECT_EQ(size, 229u);
    string expected = "E" + int32(228) + "S" + str("ERROR") + "V" + str("ERROR") + "C" + str("08P01") + "M" + str(text) + '\0';
    EXPECT_EQ(out.bytes(), expected);

    // A following message in the same buffer lands right behind it
    char* region = reserveMessage(out.buffer, 6);
    writeReadyForQuery(region, 'I');
    EXPECT_EQ(out.bytes(), expected + "Z" + int32(5) + "I");
}
//---------------------------------------------------------------------------
TEST(RegularTest, ErrorResponseFieldsEndAtAZeroByte)
{
    // A message or context that quotes a zero byte (a row of a file) ends
    // there; the message stays well formed
    struct Case {
        string message;
        string context;
        string expectedMessage;
        string expectedContext;
    };
    // The explicit sizes keep the zero bytes in the strings; a plain literal would already end at
    // the first one.
    const Case cases[] = {
        {string("bad \0 byte", 10), "", "bad ", ""},
        {"bad", string("COPY t, line 1: \"1,a\0b\"", 23), "bad", "COPY t, line 1: \"1,a"},
        {string("\0", 1), string("\0\0", 2), "", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.expectedMessage + "|" + c.expectedContext);
        PoolBuffer out;
        uint64_t size = appendErrorResponse(out.buffer, "ERROR", "22021", c.message, c.context);
        // Whether there is a W field depends on the context as passed, not as cut: in the last
        // case the context is two zero bytes, so the field is there with an empty text.
        string body = "S" + str("ERROR") + "V" + str("ERROR") + "C" + str("22021") + "M" + str(c.expectedMessage) + (c.context.empty() ? "" : "W" + str(c.expectedContext)) + '\0';
        EXPECT_EQ(out.bytes(), "E" + int32(static_cast<int32_t>(body.size() + 4)) + body);
        // The returned size is that of the whole message: the body, four bytes of length and the
        // type byte.
        EXPECT_EQ(size, body.size() + 5);
    }
}
//---------------------------------------------------------------------------
TEST(RegularTest, RowDescriptionAndRows)
{
    PoolBuffer out;
    string_view names[] = {"a", "long_name"};
    uint64_t capacity = RowDescriptionWriter::headerSize;
    // A field takes its name, a zero byte and 18 fixed bytes (4 + 2 + 4 + 2 + 4 + 2), hence the
    // 19.
    for (auto name : names) capacity += name.size() + 19;
    char* region = reserveMessage(out.buffer, capacity);
    RowDescriptionWriter writer;
    writer.start(region);
    for (unsigned index = 0; index < 2; ++index) {
        FieldDescription field;
        field.columnNumber = static_cast<int16_t>(index + 1);
        field.typeOid = index ? 25 : 23;
        writer.addField(names[index], field);
    }
    uint64_t size = writer.finish();
    // The capacity is exact here: 7 bytes of header, 20 for "a" and 28 for "long_name" make 55.
    EXPECT_EQ(size, capacity);
    // The buffer learns where the message really ends, so that the row reserved next starts right
    // behind it.
    finishMessage(out.buffer, region + size);
    // Just the column number and the type are set above; the zeros and the values of -1 come from
    // the defaults of FieldDescription.
    auto tail = [](int column, int oid) { return int32(0) + int16(column) + int32(oid) + int16(-1) + int32(-1) + int16(0); };
    string expected = "T" + int32(capacity - 1) + int16(2) + str("a") + tail(1, 23) + str("long_name") + tail(2, 25);
    EXPECT_EQ(out.bytes(), expected);

    // A DataRow with a value and a NULL
    char* row = reserveMessage(out.buffer, 7 + 4 + 2 + 4);
    startDataRow(row, 2);
    writeValueLength(row + 7, 2);
    memcpy(row + 11, "42", 2);
    writeValueLength(row + 13, -1);
    // The total is known once the values are written, so the length field is filled in last: 17
    // without the type byte is 16.
    finishDataRow(row, 17);
    EXPECT_EQ(out.bytes(), expected + "D" + int32(16) + int16(2) + int32(2) + "42" + int32(-1));

    // A CopyData row
    char* copy = reserveMessage(out.buffer, 8);
    // Five bytes are left for type and length, the row follows at offset 5, and finishing with the
    // full size of 8 stores the length 7.
    startCopyData(copy);
    memcpy(copy + 5, "1\t2", 3);
    finishCopyData(copy, 8);
    // The offset skips the row description and the 17 bytes of the data row before it.
    EXPECT_EQ(out.bytes().substr(expected.size() + 17), "d" + int32(7) + "1\t2");
}
//---------------------------------------------------------------------------
TEST(RegularTest, EncodersUseTheCurrentChunkOrANewOne)
{
    PoolBuffer out;
    char* first = reserveMessage(out.buffer, 6);
    writeReadyForQuery(first, 'I');
    char* second = reserveMessage(out.buffer, 6);
    // Reserving moves the write position, so the second message lies directly behind the first
    // while the chunk has room.
    EXPECT_EQ(second, first + 6);
    // A region that does not fit starts a new chunk
    auto room = out.buffer.getTail()->freeBytes();
    // Asking for exactly the free bytes already counts as not fitting. The region then starts at
    // the beginning of a new chunk, so a message is never split over two.
    char* large = reserveMessage(out.buffer, room);
    EXPECT_EQ(out.buffer.getChunkCount(), 2u);
    EXPECT_EQ(large, out.buffer.getTail()->data());
}
//---------------------------------------------------------------------------
TEST(RegularTest, FuzzDecoders)
{
    // Random and mutated messages of every type either decode with views
    // inside the message or raise a RuntimeException; the exact-size blocks
    // let the address sanitizer catch any read past the end
    mt19937_64 random(27);
    // These seeds are well formed, so a small change gets deep into a decoder before it fails,
    // where random bytes would mostly fail early.
    string seeds[] = {
        message('Q', str("select 1")),
        message('P', str("s1") + str("select $1") + int16(2) + int32(23) + int32(25)),
        message('B', str("p") + str("s") + int16(1) + int16(0) + int16(2) + int32(2) + "42" + int32(-1) + int16(1) + int16(0)),
        message('D', "S" + str("s1")),
        message('C', "P" + str("p1")),
        message('E', str("p") + int32(5)),
        message('p', str("md5")),
        message('d', "1\t2\n"),
        message('f', str("oops")),
        message('S', ""),
    };
    // 'X' has no decoder of its own and, like 'p', 'f' and 'S', goes to readTextBody in the switch
    // below.
    const char types[] = {'Q', 'P', 'B', 'D', 'C', 'E', 'p', 'd', 'f', 'S', 'X'};
    auto decode = [](const RegularMessage& m) {
        auto inside = [&](string_view view) {
            // A view without data passes, as an absent value has no place in the message. The
            // logic_error is not caught as a refusal in the loop below, so a view out of bounds
            // fails the test.
            if (view.data() && (view.data() < m.body() || view.data() + view.size() > m.end())) throw logic_error("view outside the message");
        };
        switch (m.type()) {
            case 'Q': inside(QueryMessage::read(m).text); break;
            case 'P': {
                auto p = ParseMessage::read(m);
                inside(p.statementName), inside(p.query);
                // Without types the pointer is null, so the range is checked only for a count
                // above zero.
                if (p.parameterTypeCount) inside(string_view(p.parameterTypes, 4 * p.parameterTypeCount));
                break;
            }
            case 'B': {
                auto b = BindMessage::read(m);
                inside(b.portalName), inside(b.statementName);
                // Each format code has two bytes; here the decoder gives the end of the codes, for
                // the result formats below just their count.
                inside(string_view(b.formatCodes, b.formatCodesEnd - b.formatCodes));
                for (auto& parameter : b.parameters)
                    if (parameter) inside(*parameter);
                inside(string_view(b.resultFormatCodes, 2 * b.resultFormatCount));
                break;
            }
            case 'D': inside(DescribeMessage::read(m).name); break;
            case 'C': inside(CloseMessage::read(m).name); break;
            case 'E': inside(ExecuteMessage::read(m).portalName); break;
            case 'd': inside(readCopyData(m)); break;
            default: inside(readTextBody(m)); break;
        }
    };
    uint64_t decoded = 0, refused = 0;
    for (unsigned round = 0; round < 20000; ++round) {
        string text;
        if (round % 3 == 0) {
            // Random bytes under a header of a random type and a consistent length
            text.resize(random() % 40);
            // About a quarter of the bytes are drawn from 0 to 3, so that zero terminators and
            // small counts turn up often enough for some random bodies to decode.
            for (auto& c : text) c = static_cast<char>(random() % 4 ? random() % 256 : random() % 4);
            text = message(types[random() % size(types)], text);
        } else {
            // A valid message with bytes flipped, the body cut or extended
            text = seeds[random() % size(seeds)];
            for (unsigned flips = random() % 4; flips; --flips) {
                // Positions start behind the header. The highest one possible equals the size,
                // which the next line skips: for the five-byte 'S' message the position is always
                // 5, so nothing is changed.
                auto position = 5 + random() % max<size_t>(text.size() - 4, 1);
                // A third of the changes write 0xFF, which makes lengths negative and counts very
                // large.
                if (position < text.size()) text[position] = static_cast<char>(random() % 3 ? random() % 256 : 0xFF);
            }
            // The new size lies between 5 and the old size, so the header stays whole and the body
            // is cut anywhere or not at all.
            if (random() % 3 == 0) text.resize(5 + random() % (text.size() - 4));
            if (random() % 5 == 0) text += string(random() % 5, static_cast<char>(random() % 256));
            // The length is set to match the changed size; otherwise framing would wait or fail,
            // and the decoders would never see the damage.
            storeNetwork32(text.data() + 1, static_cast<uint32_t>(text.size() - 1));
        }
        ExactMessage m(text);
        try {
            auto framed = readMessage(m.bytes.get(), m.size);
            // Both ways of building a message give it a matching length, so framing must succeed
            // and a refusal comes from the decoder.
            ASSERT_TRUE(framed) << "round " << round;
            decode(*framed);
            ++decoded;
        } catch (const RuntimeException&) {
            ++refused;
        }
    }
    // Both outcomes have to be common, or the generator would be testing just one side of the
    // decoders.
    EXPECT_GT(decoded, 1000u);
    EXPECT_GT(refused, 1000u);
}
//---------------------------------------------------------------------------
TEST(RegularTest, FuzzFraming)
{
    // Any header either frames a message that ends inside the bytes, waits or fails
    mt19937_64 random(104);
    for (unsigned round = 0; round < 20000; ++round) {
        // The text has 5 to 24 bytes, so the header is complete in every round.
        string text(5 + random() % 20, '\0');
        for (auto& c : text) c = static_cast<char>(random() % 256);
        // A random 32-bit length is nearly always far too large, so every other round gets one
        // from 0 to 29. This reaches all three outcomes: with 10 bytes, 0 to 3 fail, 4 to 9 frame
        // a message and 10 to 29 wait for more.
        if (round % 2) storeNetwork32(text.data() + 1, static_cast<uint32_t>(random() % 30));
        ExactMessage m(text);
        try {
            if (auto framed = readMessage(m.bytes.get(), m.size)) {
                EXPECT_LE(framed->end(), m.bytes.get() + m.size);
                EXPECT_GE(framed->length, 4u);
            }
        } catch (const RuntimeException&) {
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
