/*
 * Checks which paths may be opened as server files: files of the database are refused with error
 * 42501, and so is a symbolic link as the last path component. checkOutsideDatabase judges the
 * path by name and, when it gets a descriptor instead of -1, also by the identity of the open
 * file. openForReading returns a raw descriptor that the caller closes, openForWriting an owning
 * object; a file that cannot be opened gives -1 or an empty result rather than an exception. Each
 * test works on real files in a directory tree of its own.
 */
#include "infra/util/DependencyTestSupport.hpp"
#include "rts/operator/ServerFile.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace serverfiletest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A fresh directory with a database directory "db" (database file db/main) and another directory "other"
struct ServerFileTest : ::testing::Test {
    /// The directory
    filesystem::path root;
    /// The database path
    string database;

    /// Constructor
    ServerFileTest() {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string
        // that lives through the call.
        string pattern = (filesystem::temp_directory_path() / "serverfiletest-XXXXXX").string();
        root = mkdtemp(pattern.data());
        filesystem::create_directory(root / "db");
        filesystem::create_directory(root / "other");
        database = (root / "db" / "main").string();
        // The name test also refuses main.lock and main.12_0.data, which are not created here: a
        // database file name is refused whether or not the file exists.
        for (const char* name : {"main", "main.pages", "main.wal1"}) ofstream(root / "db" / name) << "database bytes";
    }
    /// Destructor; removes the directory
    ~ServerFileTest() override { filesystem::remove_all(root); }
    /// The contents of a file
    static string contents(const filesystem::path& path) {
        ifstream in(path, ios::binary);
        stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    /// The refusal message of a database file
    static string refusal(const string& path) { return "refusing to open \"" + path + "\": it is a file of the database"; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ServerFileTest, RefusesTheDatabaseFileSetByName) {
    string db = (root / "db").string(), other = (root / "other").string();
    // Refused are the database name itself and names that continue it with a dot. The names mainly
    // and main_copy.csv share the prefix but continue differently, so they pass, as does
    // main.pages in another directory. Spellings with /./ and /../ must not hide the database
    // directory.
    const struct {
        string path;
        bool refused;
    } cases[] = {
        {db + "/main", true},
        {db + "/main.pages", true},
        {db + "/main.lock", true},
        {db + "/main.12_0.data", true},
        {db + "/./main.wal1", true},
        {other + "/../db/main", true},
        {db + "/mainly", false},
        {db + "/main_copy.csv", false},
        {db + "/export.csv", false},
        {other + "/main.pages", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.refused)
            test::expectRuntimeError([&] { ServerFile::checkOutsideDatabase(c.path, -1, database); }, "42501", refusal(c.path));
        else
            EXPECT_NO_THROW(ServerFile::checkOutsideDatabase(c.path, -1, database));
    }
    // A directory reached through a link is resolved
    filesystem::create_directory_symlink(root / "db", root / "alias");
    // The message is expected to name the path as the caller wrote it, not the one it resolves to.
    string alias = (root / "alias" / "main.pages").string();
    test::expectRuntimeError([&] { ServerFile::checkOutsideDatabase(alias, -1, database); }, "42501", refusal(alias));
    // Without a database nothing is refused
    EXPECT_NO_THROW(ServerFile::checkOutsideDatabase(db + "/main", -1, ""));
}
//---------------------------------------------------------------------------
TEST_F(ServerFileTest, RefusesADatabaseFileUnderAnotherName) {
    // A hard link elsewhere is the same file
    string link = (root / "other" / "innocent.csv").string();
    // A hard link shares the file but neither name nor directory, so the name check cannot catch
    // it. Both directories lie under one root because hard links cannot cross file systems.
    filesystem::create_hard_link(root / "db" / "main.pages", link);
    int descriptor = ::open(link.c_str(), O_RDONLY);
    // Fatal, because a descriptor of -1 would turn the next check into one by name alone.
    ASSERT_GE(descriptor, 0);
    test::expectRuntimeError([&] { ServerFile::checkOutsideDatabase(link, descriptor, database); }, "42501", refusal(link));
    ::close(descriptor);
    string plain = (root / "other" / "plain.csv").string();
    ofstream(plain) << "x";
    // The counterpart: a file in the same directory that is no link to a database file passes with
    // its descriptor.
    descriptor = ::open(plain.c_str(), O_RDONLY);
    EXPECT_NO_THROW(ServerFile::checkOutsideDatabase(plain, descriptor, database));
    ::close(descriptor);
}
//---------------------------------------------------------------------------
TEST_F(ServerFileTest, RefusesALinkAtTheFinalComponent) {
    string target = (root / "other" / "target.csv").string(), link = (root / "other" / "link.csv").string();
    ofstream(target) << "kept";
    filesystem::create_symlink(target, link);
    string message = "refusing to open \"" + link + "\": it is a symbolic link";
    test::expectRuntimeError([&] { ServerFile::openForReading(link); }, "42501", message);
    test::expectRuntimeError([&] { ServerFile::openForWriting(link); }, "42501", message);
    // openForWriting truncates an existing file, so an open that followed the link would have
    // emptied the target. The intact contents show that the refusal comes before any damage.
    EXPECT_EQ(contents(target), "kept");
    // A link in a directory component is followed
    filesystem::create_directory_symlink(root / "other", root / "alias");
    int descriptor = ServerFile::openForReading((root / "alias" / "target.csv").string());
    EXPECT_GE(descriptor, 0);
    ::close(descriptor);
}
//---------------------------------------------------------------------------
TEST_F(ServerFileTest, WritesTruncatesAndReportsFailures) {
    auto path = root / "other" / "out.csv";
    // The old text is longer than the four new bytes, so a missing truncation would leave a tail
    // behind.
    ofstream(path) << "old contents that are longer";
    {
        auto file = ServerFile::openForWriting(path.string());
        ASSERT_TRUE(file);
        file->write("new\n");
        EXPECT_TRUE(file->good());
        EXPECT_TRUE(file->flush());
    }
    EXPECT_EQ(contents(path), "new\n");
    // The parent directory does not exist, so there is nothing to create the file in.
    EXPECT_FALSE(ServerFile::openForWriting((root / "missing" / "out.csv").string()));
    EXPECT_EQ(ServerFile::openForReading((root / "missing.csv").string()), -1);
    // /dev/full can be opened but fails writes with ENOSPC. Where it is absent the rest is
    // skipped; the checks above have run by then.
    if (::access("/dev/full", W_OK)) TALVO_SKIP_WITHOUT_DEPENDENCY("no /dev/full");
    auto full = ServerFile::openForWriting("/dev/full");
    ASSERT_TRUE(full);
    full->write("x");
    // The failure has to show right after the write, and the later flush must not hide it.
    EXPECT_FALSE(full->good());
    EXPECT_FALSE(full->flush());
    // The object has to hold on to the error of the write, since errno itself may change with any
    // later call.
    EXPECT_EQ(full->errorText(), strerror(ENOSPC));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
