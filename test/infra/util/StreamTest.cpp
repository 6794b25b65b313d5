/*
 * Exercises output and input streams over strings, raw memory, standard streams and disk files,
 * including how they fail. The output tests write through the common OutputStream calls and
 * compare the resulting text. The input tests read up to the end and beyond it, where get() gives
 * -1 and good() turns false. In the write and read test the writers sit in scopes of their own,
 * which close the file before it is opened again.
 */
#include "infra/osdep/FileTestSupport.hpp"
#include "infra/util/InputStream.hpp"
#include "infra/util/OutputStream.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace streamtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(OutputStream, NumberForms) {
    struct Case {
        const char* label;
        function<void(OutputStream&)> write;
        const char* expected;
    };
    // Zero is written without the 0x prefix. The smallest int64_t is an edge case because its
    // magnitude, 2^63, does not fit the type, so it cannot simply be negated and printed.
    Case cases[] = {
        {"hex zero", [](OutputStream& o) { o.writeHex(0); }, "0"},
        {"hex 255", [](OutputStream& o) { o.writeHex(255); }, "0xff"},
        {"hex 256", [](OutputStream& o) { o.writeHex(256); }, "0x100"},
        {"hex max", [](OutputStream& o) { o.writeHex(~0ull); }, "0xffffffffffffffff"},
        {"int64 min", [](OutputStream& o) { o.writeInt64(numeric_limits<int64_t>::min()); }, "-9223372036854775808"},
        {"int32 negative", [](OutputStream& o) { o.writeInt32(-42); }, "-42"},
        {"uint64 max", [](OutputStream& o) { o.writeUInt64(numeric_limits<uint64_t>::max()); }, "18446744073709551615"},
        {"uint32 zero", [](OutputStream& o) { o.writeUInt32(0); }, "0"},
        {"double", [](OutputStream& o) { o.writeDouble(0.5); }, "0.5"},
        {"chained", [](OutputStream& o) { o.writeText("a").writeChar('b').write(string_view("cd")).newline(); }, "abcd\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        StringOutputStream out;
        c.write(out);
        EXPECT_EQ(out.str(), c.expected);
        EXPECT_TRUE(out.good());
    }
}
//---------------------------------------------------------------------------
TEST(OutputStream, StandardStreamNewlineFlushes) {
    ostringstream target;
    OStreamOutputStream out(target);
    out.writeText("x");
    out.newline();
    EXPECT_EQ(target.str(), "x\n");
    EXPECT_TRUE(out.good());
    // Only the bad and fail bits count
    target.setstate(ios::eofbit);
    // This differs from the standard good(), which is false once eofbit is set.
    EXPECT_TRUE(out.good());
    target.setstate(ios::badbit);
    EXPECT_FALSE(out.good());
}
//---------------------------------------------------------------------------
TEST(InputStream, MemoryStream) {
    const char data[] = "0123456789";
    char buffer[16] = {};
    {
        MemoryInputStream in(10, data);
        in.read(buffer, 10);
        EXPECT_TRUE(in.good());
        EXPECT_EQ(string(buffer, 10), "0123456789");
        EXPECT_EQ(in.get(), -1);
        EXPECT_FALSE(in.good());
    }
    {
        MemoryInputStream in(10, data);
        // Clearing the buffer gives the string below a terminator after the ten bytes that a read
        // of eleven still delivers before the stream fails.
        memset(buffer, 0, sizeof(buffer));
        in.read(buffer, 11);
        EXPECT_FALSE(in.good());
        EXPECT_EQ(string(buffer), "0123456789");
        EXPECT_EQ(in.get(), -1);
    }
    {
        MemoryInputStream in(3, "\xff\x01z");
        // Bytes come back unsigned: 0xff is 255, which keeps it apart from the -1 for the end.
        EXPECT_EQ(in.get(), 255);
        EXPECT_EQ(in.get(), 1);
        in.read(buffer, 0);
        EXPECT_EQ(in.get(), 'z');
        EXPECT_TRUE(in.good());
    }
}
//---------------------------------------------------------------------------
TEST(InputStream, StringStreamFailsForGood) {
    string text = "abc";
    StringInputStream in(text);
    char buffer[4] = {};
    in.read(buffer, 2);
    EXPECT_TRUE(in.good());
    // Two bytes are asked for with one left. After that even get() gives -1: a failed stream does
    // not resume.
    in.read(buffer, 2);
    EXPECT_FALSE(in.good());
    EXPECT_FALSE(in.isOpen());
    EXPECT_EQ(in.get(), -1);

    // A second argument of -1 gives a stream that is failed from the start, although the text has
    // characters.
    StringInputStream removed(text, -1);
    EXPECT_FALSE(removed.good());
    EXPECT_EQ(removed.get(), -1);
}
//---------------------------------------------------------------------------
TEST(InputStream, StandardStream) {
    istringstream source("ab");
    IStreamInputStream in(source);
    EXPECT_EQ(in.get(), 'a');
    EXPECT_EQ(in.get(), 'b');
    EXPECT_EQ(in.get(), -1);
    EXPECT_FALSE(in.good());
}
//---------------------------------------------------------------------------
TEST(FileStream, WriteThenRead) {
    TemporaryDirectory directory;
    auto path = directory.file("f");
    {
        FileOutputStream out(path);
        EXPECT_TRUE(out.isOpen());
        out.writeText("ab").writeChar('\0').writeHex(255);
        out.newline();
        EXPECT_TRUE(out.flush());
    }
    // The literal is split because \0 directly before 0xff would be read as the longer octal
    // escape \00 and swallow a character. The explicit length, 2 + 1 + 4 + 1 = 8, keeps the string
    // from ending at the zero byte.
    EXPECT_EQ(readDiskFile(path), string("ab\0" "0xff\n", 8));
    {
        // Output truncates
        FileOutputStream out(path);
        // Without a flush, the end of the scope has to bring the text to disk. It is shorter than
        // the earlier eight bytes, so some of those would show up after the z if the file were not
        // truncated.
        out.writeText("xyz");
    }
    FileInputStream in(path);
    EXPECT_TRUE(in.isOpen());
    char buffer[2];
    in.read(buffer, 2);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(string(buffer, 2), "xy");
    EXPECT_EQ(in.get(), 'z');
    EXPECT_EQ(in.get(), -1);
    EXPECT_FALSE(in.good());
}
//---------------------------------------------------------------------------
TEST(FileStream, FailedOpen) {
    TemporaryDirectory directory;
    // Nothing here creates the directory missing, so opening fails for writing as well as for
    // reading.
    auto path = directory.file("missing/f");
    FileOutputStream out(path);
    EXPECT_FALSE(out.isOpen());
    EXPECT_FALSE(out.good());
    out.writeText("x");
    EXPECT_FALSE(out.flush());
    FileInputStream in(path);
    EXPECT_FALSE(in.isOpen());
    EXPECT_FALSE(in.good());
    EXPECT_EQ(in.get(), -1);
}
//---------------------------------------------------------------------------
TEST(InMemoryFileOutputStream, FlagDecides) {
    string contents = "old";
    InMemoryFileOutputStream open(&contents, true);
    open.writeText("+new");
    EXPECT_TRUE(open.good());
    EXPECT_TRUE(open.isOpen());
    EXPECT_EQ(contents, "old+new");

    // With the flag false the same string stays untouched, and flush() reports the failure.
    InMemoryFileOutputStream closed(&contents, false);
    closed.writeText("ignored");
    EXPECT_FALSE(closed.good());
    EXPECT_FALSE(closed.flush());
    EXPECT_FALSE(closed.isOpen());
    EXPECT_EQ(contents, "old+new");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
