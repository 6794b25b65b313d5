/*
 * Feeds client byte streams to PacketDump and compares the resulting files byte for byte. The
 * helpers build startup packets and regular messages with correct length fields, and the fixture
 * supplies a fresh directory and the file name for a dump number. The tests cover the masking of
 * passwords however the stream is cut, the choice of a free file name, and a directory that does
 * not exist.
 */
#include "tools/server/PacketDump.hpp"
#include "tools/server/SocketTestSupport.hpp"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace packetdumptest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A big-endian Int32
string int32Bytes(uint32_t value)
{
    // The highest byte comes first: 7 becomes 00 00 00 07.
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}
/// A regular message
string message(char type, const string& body)
{
    // The length counts its own four bytes but not the type byte: a body of 3 bytes gives length 7
    // and 8 bytes in all.
    return type + int32Bytes(static_cast<uint32_t>(body.size() + 4)) + body;
}
/// A startup packet with the options, each name and value NUL-terminated
string startupPacket(uint32_t code, const string& options)
{
    // A startup packet has no type byte, and its length covers itself and the code: without
    // options it is 8.
    return int32Bytes(static_cast<uint32_t>(options.size() + 8)) + int32Bytes(code) + options;
}
//---------------------------------------------------------------------------
/// A temporary directory for the dump files
class PacketDumpTest : public ::testing::Test {
    protected:
    filesystem::path directory;

    void SetUp() override {
        directory = filesystem::temp_directory_path() / ("talvo-packetdump-" + to_string(::getpid()));
        filesystem::remove_all(directory);
        filesystem::create_directories(directory);
    }
    void TearDown() override { filesystem::remove_all(directory); }
    /// The path of dump n
    filesystem::path dumpPath(uint64_t n) const { return directory / ("psqlDump" + to_string(n) + ".pcap"); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PacketDumpTest, RedactsPasswordsInEveryPieceSize)
{
    const string sslRequest = startupPacket(80877103, "");
    // The explicit length 12 keeps the embedded NULs; built from the literal alone, the string
    // would end after "user".
    const string startup = startupPacket(196608, string("user\0alice\0\0", 12));
    struct Case {
        const char* name;
        string sent;
        // As long as the sent text, because masking replaces byte for byte and the length fields
        // must stay true.
        string dumped;
    };
    // A PasswordMessage is masked whole, with its NUL. In a statement the opening quote stays and
    // the rest of the literal is masked with its closing quote: 'x' becomes '**. Neither a doubled
    // quote nor one behind a backslash ends the literal, and the word password alone masks
    // nothing.
    const Case cases[] = {
        {"password message", message('p', string("md5abc\0", 7)), message('p', "*******")},
        {"plain query", message('Q', string("select 'password'\0", 18)), message('Q', string("select 'password'\0", 18))},
        {"role password", message('Q', string("ALTER ROLE a PASSWORD 'se''cr\\'et' VALID UNTIL 'x'\0", 51)),
         message('Q', string("ALTER ROLE a PASSWORD '*********** VALID UNTIL 'x'\0", 51))},
        {"parse with two", message('P', string("\0create role b password 'x'; alter role c with PassWord 'yz'\0\0\0", 64)),
         message('P', string("\0create role b password '**; alter role c with PassWord '***\0\0\0", 64))},
        {"sync after", message('S', ""), message('S', "")},
    };
    string sent = sslRequest + startup, expected = sslRequest + startup;
    for (auto& c : cases) {
        sent += c.sent;
        expected += c.dumped;
    }
    // Piece size 1 cuts through each length field and keyword, so the masking must carry its state
    // from write to write; the last size sends everything at once.
    for (size_t piece : {size_t(1), size_t(3), size_t(7), sent.size()}) {
        SCOPED_TRACE(piece);
        PacketDump dump(directory.string());
        ASSERT_TRUE(dump.isOpen());
        for (size_t offset = 0; offset < sent.size(); offset += piece) {
            string part = sent.substr(offset, piece);
            dump.write(part.data(), part.size());
        }
        // The dump is still open, so what was written must already be in the file.
        EXPECT_EQ(fileContent(dumpPath(dump.getNumber())), expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(PacketDumpTest, CreatesNewPrivateFilesOnly)
{
    uint64_t first;
    {
        PacketDump dump(directory.string());
        ASSERT_TRUE(dump.isOpen());
        // Read and not assumed, as other dumps of the same process may have used up numbers.
        first = dump.getNumber();
    }
    struct stat status;
    ASSERT_EQ(::stat(dumpPath(first).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The next names are taken by a link and by a file: both are left alone
    auto target = directory / "target";
    { ofstream(target) << "keep"; }
    filesystem::create_symlink(target, dumpPath(first + 1));
    { ofstream(dumpPath(first + 2)) << "old"; }
    PacketDump dump(directory.string());
    ASSERT_TRUE(dump.isOpen());
    // first + 1 and first + 2 exist already, so both are skipped.
    EXPECT_EQ(dump.getNumber(), first + 3);
    dump.write("abc", 3);
    EXPECT_EQ(fileContent(target), "keep");
    EXPECT_EQ(fileContent(dumpPath(first + 2)), "old");
    EXPECT_EQ(fileContent(dumpPath(first + 3)), "abc");
}
//---------------------------------------------------------------------------
TEST_F(PacketDumpTest, UnwritableDirectoryDumpsNothing)
{
    PacketDump dump((directory / "missing").string());
    EXPECT_FALSE(dump.isOpen());
    // Nothing is open, so the call has to return without effect.
    dump.write("abc", 3);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
