/*
 * Tests reading, writing, creating, renaming and removing files, on disk and in the in-memory
 * database's directory, through the same functions. A path under that directory's prefix is served
 * by InMemoryFileRegistry while a directory is registered; other paths go to the file system. The
 * FileTest fixture registers one and holds its handle, while the plain File tests run without it.
 * Contents are mostly checked through readFile, and entryState looks into the registry to tell a
 * removed entry from one that never existed.
 */
#include "FileTestSupport.hpp"
#include "infra/osdep/File.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace filetest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The whole contents of a file read through InputFile, or "<unreadable>"
string readFile(const string& path) {
    InputFile in(path);
    // A marker apart from "" lets checks tell a file that cannot be opened from an empty one.
    if (!in.isOpen()) return "<unreadable>";
    string result;
    // A negative value ends the file; a zero byte is content and does not stop the loop.
    for (int c; (c = in.get()) >= 0;) result += static_cast<char>(c);
    return result;
}
//---------------------------------------------------------------------------
/// Writes a file through OutputFile
bool writeFile(const string& path, const string& contents) {
    OutputFile out(path);
    out.write(contents);
    return out.isOpen() && out.flush();
}
//---------------------------------------------------------------------------
/// A disk directory and the in-memory database's directory
class FileTest : public ::testing::Test {
    protected:
    TemporaryDirectory disk;
    // gtest builds a new fixture for each test, so each registers a directory of its own and
    // destroys the handle at its end.
    unique_ptr<InMemoryDirectory> memory = InMemoryFileRegistry::addDirectory(InMemoryFileRegistry::databasePrefix);

    /// The state of an entry: "present", "removed" or "none"
    static string entryState(const string& path) {
        auto* file = InMemoryFileRegistry::lookup(path, false);
        // A removed entry remains findable and just answers false to isPresent(); null means that
        // there is none.
        return !file ? "none" : file->isPresent() ? "present" : "removed";
    }
};
//---------------------------------------------------------------------------
TEST(File, WithoutInMemoryDatabase) {
    // Uses TEST under another suite name, because gtest does not allow TEST and TEST_F in one
    // suite. A directory still registered here would defeat the checks below, hence an assertion
    // that stops the test.
    ASSERT_FALSE(InMemoryFileRegistry::isActive());
    TemporaryDirectory disk;
    auto path = disk.file("f");
    EXPECT_TRUE(writeFile(path, "disk bytes"));
    EXPECT_EQ(readDiskFile(path), "disk bytes");
    EXPECT_EQ(readFile(path), "disk bytes");
    // A path that looks in-memory goes to the file system, which has no such directory
    EXPECT_FALSE(writeFile("talvoinmem/db", "x"));
    EXPECT_EQ(readFile("talvoinmem/db"), "<unreadable>");
    EXPECT_FALSE(InMemoryFileRegistry::isActive());
}
//---------------------------------------------------------------------------
TEST_F(FileTest, InMemoryRoundTrip) {
    EXPECT_EQ(entryState("talvoinmem/catalog"), "none");
    // The length is given because a string built from the literal alone would end at the zero
    // byte.
    EXPECT_TRUE(writeFile("talvoinmem/catalog", string("a\0b", 3)));
    EXPECT_EQ(entryState("talvoinmem/catalog"), "present");
    EXPECT_EQ(readFile("talvoinmem/catalog"), string("a\0b", 3));
    // Writing again truncates
    EXPECT_TRUE(writeFile("talvoinmem/catalog", "c"));
    EXPECT_EQ(readFile("talvoinmem/catalog"), "c");
    // Reading a missing in-memory path creates nothing
    EXPECT_EQ(readFile("talvoinmem/missing"), "<unreadable>");
    EXPECT_EQ(entryState("talvoinmem/missing"), "none");
}
//---------------------------------------------------------------------------
TEST_F(FileTest, OtherPathsStayOnDisk) {
    auto path = disk.file("f");
    EXPECT_TRUE(writeFile(path, "disk"));
    EXPECT_EQ(readDiskFile(path), "disk");
    EXPECT_EQ(entryState(path), "none");
    EXPECT_EQ(readFile(path), "disk");
}
//---------------------------------------------------------------------------
TEST_F(FileTest, RemovedEntry) {
    ASSERT_TRUE(writeFile("talvoinmem/f", "bytes"));
    EXPECT_TRUE(removeFile("talvoinmem/f"));
    EXPECT_EQ(entryState("talvoinmem/f"), "removed");
    // The registry still has the entry, yet opening must not succeed, and get() answers as at the
    // end of a file.
    InputFile in("talvoinmem/f");
    EXPECT_FALSE(in.good());
    EXPECT_FALSE(in.isOpen());
    EXPECT_EQ(in.get(), -1);
    // Writing again brings the entry back
    EXPECT_TRUE(writeFile("talvoinmem/f", "again"));
    EXPECT_EQ(entryState("talvoinmem/f"), "present");
    EXPECT_EQ(readFile("talvoinmem/f"), "again");

    auto path = disk.file("f");
    ASSERT_TRUE(writeFile(path, "x"));
    EXPECT_TRUE(removeFile(path));
    EXPECT_FALSE(diskFileExists(path));
    EXPECT_FALSE(removeFile(path));
}
//---------------------------------------------------------------------------
TEST_F(FileTest, Rename) {
    // target and source are the contents expected at to and from after the call; result is what
    // renameFile returns.
    struct Case {
        const char* label;
        function<void(const TemporaryDirectory&)> setUp;
        string from, to;
        bool result;
        string target, source;
    };
    auto sourceAndTarget = [](const TemporaryDirectory&) {
        writeFile("talvoinmem/tmp", "new");
        writeFile("talvoinmem/db", "old");
    };
    Case cases[] = {
        {"fresh source onto the database", [](const TemporaryDirectory&) { writeFile("talvoinmem/tmp", "new"); }, "talvoinmem/tmp", "talvoinmem/db", true, "new", "<unreadable>"},
        {"replaces the target", sourceAndTarget, "talvoinmem/tmp", "talvoinmem/db", true, "new", "<unreadable>"},
        {"onto itself", sourceAndTarget, "talvoinmem/db", "talvoinmem/db", true, "old", "old"},
        {"removed source", [&](const TemporaryDirectory& t) {
             // Leaves an entry in the removed state, unlike the missing source below, which has no
             // entry.
             sourceAndTarget(t);
             removeFile("talvoinmem/tmp");
         }, "talvoinmem/tmp", "talvoinmem/db", false, "old", "<unreadable>"},
        {"missing source", [](const TemporaryDirectory&) { writeFile("talvoinmem/db", "old"); }, "talvoinmem/tmp", "talvoinmem/db", false, "old", "<unreadable>"},
        {"in memory to disk", [](const TemporaryDirectory&) { writeFile("talvoinmem/tmp", "new"); }, "talvoinmem/tmp", "@/db", false, "<unreadable>", "new"},
        {"on disk", [](const TemporaryDirectory& t) {
             writeFile(t.file("tmp"), "new");
             writeFile(t.file("db"), "old");
         }, "@/tmp", "@/db", true, "new", "<unreadable>"},
        {"on disk onto itself", [](const TemporaryDirectory& t) { writeFile(t.file("db"), "old"); }, "@/db", "@/db", true, "old", "old"},
        {"on disk, missing source", [](const TemporaryDirectory& t) { writeFile(t.file("db"), "old"); }, "@/tmp", "@/db", false, "old", "<unreadable>"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // "@" stands for the disk directory
        auto resolve = [&](const string& path) { return path[0] == '@' ? disk.getPath() + path.substr(1) : path; };
        // Gives each case a new in-memory directory. It is registered before the assignment
        // destroys the old one, so for a moment both exist under the same prefix.
        memory = InMemoryFileRegistry::addDirectory(InMemoryFileRegistry::databasePrefix);
        // The disk directory is shared by the cases, so leftovers are deleted; the result is
        // ignored, as the files may not exist.
        for (auto* name : {"tmp", "db"}) removeFile(disk.file(name));
        c.setUp(disk);
        EXPECT_EQ(renameFile(resolve(c.from), resolve(c.to)), c.result);
        // A refused rename must leave both sides alone: from memory to disk, the target stays
        // unreadable and the source keeps "new".
        EXPECT_EQ(readFile(resolve(c.to)), c.target);
        EXPECT_EQ(readFile(resolve(c.from)), c.source);
    }
}
//---------------------------------------------------------------------------
TEST_F(FileTest, RenamedSourceStartsEmpty) {
    ASSERT_TRUE(writeFile("talvoinmem/tmp", "catalog"));
    ASSERT_TRUE(renameFile("talvoinmem/tmp", "talvoinmem/db"));
    EXPECT_EQ(entryState("talvoinmem/tmp"), "removed");
    // The bytes moved with the rename, so the entry left behind holds none; a copy would show
    // "catalog" here.
    EXPECT_EQ(InMemoryFileRegistry::lookup("talvoinmem/tmp", false)->contents, "");
    EXPECT_EQ(entryState("talvoinmem/db"), "present");
    {
        // Nothing is written: opening alone makes the entry present again, and empty. The block
        // ends the stream before the file is read.
        OutputFile out("talvoinmem/tmp");
        EXPECT_TRUE(out.isOpen());
    }
    EXPECT_EQ(readFile("talvoinmem/tmp"), "");
    EXPECT_EQ(readFile("talvoinmem/db"), "catalog");
}
//---------------------------------------------------------------------------
TEST_F(FileTest, NewFileNeverReplacesAnExistingOne) {
    struct Case {
        const char* label;
        /// The path; "@" stands for the disk directory
        string path;
        /// Prepares the path
        function<void(const string&)> setUp;
        bool created;
        /// The contents afterwards
        string contents;
    };
    // The setups return void, as gtest's ASSERT macros require, and a failing one ends just the
    // lambda. A link counts as existing: nothing is written through it, and its target still reads
    // "kept". A removed in-memory entry, in contrast, leaves its path free.
    const Case cases[] = {
        {"new disk file", "@/new", [](const string&) {}, true, "written"},
        {"existing disk file", "@/old", [](const string& path) { ASSERT_TRUE(writeFile(path, "kept")); }, false, "kept"},
        {"link to a file", "@/link", [this](const string& path) { ASSERT_TRUE(writeFile(disk.file("target"), "kept")); ASSERT_EQ(::symlink(disk.file("target").c_str(), path.c_str()), 0); }, false, "kept"},
        {"missing directory", "@/none/new", [](const string&) {}, false, "<unreadable>"},
        {"new in-memory file", "talvoinmem/new", [](const string&) {}, true, "written"},
        {"existing in-memory file", "talvoinmem/old", [](const string& path) { ASSERT_TRUE(writeFile(path, "kept")); }, false, "kept"},
        {"removed in-memory file", "talvoinmem/removed", [](const string& path) { ASSERT_TRUE(writeFile(path, "gone")); ASSERT_TRUE(removeFile(path)); }, true, "written"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        string path = c.path[0] == '@' ? disk.getPath() + c.path.substr(1) : c.path;
        c.setUp(path);
        unique_ptr<OutputStream> out = createNewFile(path);
        EXPECT_EQ(out != nullptr, c.created);
        if (out) {
            out->write("written");
            EXPECT_TRUE(out->good());
            // Destroyed before the file is read again, so that no written bytes remain in the
            // stream.
            out.reset();
        }
        EXPECT_EQ(readFile(path), c.contents);
    }
    // Only the owner may read a new disk file
    struct stat status;
    ASSERT_EQ(::stat(disk.file("new").c_str(), &status), 0);
    // The mask drops the file type; 0600 is reading and writing for the owner and nothing for
    // group and others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}
//---------------------------------------------------------------------------
TEST(File, PlainFileNames) {
    struct Case {
        string_view name;
        bool plain;
    };
    // Two dots in a row are refused even inside a name, while a single leading dot is fine. The
    // explicit length 3 keeps the zero byte in the view; without it the name would be a plain "a".
    const Case cases[] = {{"trace.txt", true}, {"a..b", false}, {"..", false}, {".", false}, {"", false}, {"dir/file", false}, {"/etc/passwd", false}, {string_view("a\0b", 3), false}, {".hidden", true}};
    for (auto& c : cases) EXPECT_EQ(isPlainFileName(c.name), c.plain) << c.name;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
