/*
 * Checks SimpleFile on disk and in the in-memory registry, where the path decides which is used.
 * The disk tests run under a layer that counts system calls, makes a chosen one fail and simulates
 * a crash. It is not passed to SimpleFile but takes effect by existing in the fixture. Operations
 * report failure by returning false, and the tests compare the message on stderr, which names the
 * system call that failed.
 */
#include "FaultInjectingFileSystem.hpp"
#include "FileTestSupport.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/osdep/SimpleFile.hpp"
#include <gtest/gtest.h>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace simplefiletest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
using namespace std;
using Call = FaultInjectingFileSystem::Call;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A segment file in a fresh directory, under the fault-injecting layer
class SimpleFileTest : public ::testing::Test {
    protected:
    TemporaryDirectory directory;
    // Members are initialized in declaration order, so directory must stay above this line.
    string path = directory.file("segment");
    FaultInjectingFileSystem fileSystem;
};
//---------------------------------------------------------------------------
TEST_F(SimpleFileTest, CreateReservesWithoutLength) {
    // Leaves contents behind that create has to discard, as the length of 0 below shows.
    writeDiskFile(path, "old contents");
    SimpleFile file;
    ASSERT_TRUE(file.create(path, 1048576));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    // st_blocks counts units of 512 bytes, so the reservation of 1048576 bytes needs at least 2048
    // of them while the length stays 0.
    EXPECT_GE(static_cast<uint64_t>(info.st_blocks) * 512, 1048576u);
    // The sync of the directory, which makes the new name itself durable.
    EXPECT_EQ(fileSystem.count(Call::Fsync), 1u);

    EXPECT_TRUE(file.write("abc", 0, 3));
    // Starts beyond the three bytes written so far. The gap from 3 to 9 reads as seven zero bytes,
    // and the file is 12 bytes long.
    EXPECT_TRUE(file.write("xy", 10, 2));
    EXPECT_TRUE(file.sync());
    EXPECT_TRUE(file.close());
    // Closing twice succeeds, while writing and syncing after the close fail.
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file.write("z", 0, 1));
    EXPECT_FALSE(file.sync());
    // The length is given because the string would otherwise end at the first zero byte.
    EXPECT_EQ(readDiskFile(path), string("abc\0\0\0\0\0\0\0xy", 12));

    // Unlike create, open keeps the contents, so the single byte replaces the "b".
    ASSERT_TRUE(file.open(path));
    EXPECT_TRUE(file.write("Z", 1, 1));
    EXPECT_TRUE(file.close());
    EXPECT_EQ(readDiskFile(path).substr(0, 3), "aZc");

    EXPECT_TRUE(SimpleFile::remove(path));
    EXPECT_FALSE(diskFileExists(path));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.open(path));
    EXPECT_FALSE(SimpleFile::remove(path));
    auto printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("open: No such file or directory"), string::npos) << printed;
    EXPECT_NE(printed.find("unlinkat: No such file or directory"), string::npos) << printed;
}
//---------------------------------------------------------------------------
TEST_F(SimpleFileTest, OnlySyncedBytesSurviveACrash) {
    SimpleFile file;
    ASSERT_TRUE(file.create(path, 0));
    ASSERT_TRUE(file.write("durable", 0, 7));
    ASSERT_TRUE(file.sync());
    // This append and the overwrite below both come after the last sync, so the crash must undo
    // both. Otherwise "Durable" or a longer file would be left.
    ASSERT_TRUE(file.write("-lost", 7, 5));
    ASSERT_TRUE(file.write("D", 0, 1));
    fileSystem.crash();
    EXPECT_EQ(readDiskFile(path), "durable");
    testing::internal::CaptureStderr();
    // After the crash the layer answers with an I/O error until it is restarted.
    EXPECT_FALSE(file.sync());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "fdatasync: Input/output error\n");
    fileSystem.restart();
}
//---------------------------------------------------------------------------
TEST_F(SimpleFileTest, FailuresAreReported) {
    struct Case {
        const char* label;
        Call call;
        function<bool(SimpleFile&, const string&)> operation;
        const char* printed;
    };
    auto create = [](SimpleFile& file, const string& path) { return file.create(path, 4096); };
    auto write = [](SimpleFile& file, const string& path) { return file.open(path) && file.write("x", 0, 1); };
    // The && chain stops at the first failure, so the sync is reached only after open and write
    // succeeded.
    auto sync = [](SimpleFile& file, const string& path) { return file.open(path) && file.write("x", 0, 1) && file.sync(); };
    auto remove = [](SimpleFile&, const string& path) { return SimpleFile::remove(path); };
    // Create and remove open the directory with open and then reach the file through openat or
    // unlinkat, so each step can be made to fail on its own.
    Case cases[] = {
        {"create: directory", Call::Open, create, "open: Input/output error"},
        {"create: file", Call::Openat, create, "openat: Input/output error"},
        {"create: reservation", Call::Fallocate, create, "fallocate: Input/output error"},
        {"create: directory sync", Call::Fsync, create, "fsync: Input/output error"},
        {"open", Call::Open, write, "open: Input/output error"},
        {"write", Call::Pwrite, write, "pwrite: Input/output error"},
        {"sync", Call::Fdatasync, sync, "fdatasync: Input/output error"},
        {"remove: directory", Call::Open, remove, "open: Input/output error"},
        {"remove: unlink", Call::Unlinkat, remove, "unlinkat: Input/output error"},
        {"remove: directory sync", Call::Fsync, remove, "fsync: Input/output error"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Written again for each case, since an earlier create or remove may have emptied or
        // deleted the file and the open cases need it.
        writeDiskFile(path, "existing");
        SimpleFile file;
        // Armed after the file is prepared, so that the preparation cannot use up the fault.
        fileSystem.failCall(c.call, 1, EIO);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.operation(file, path));
        auto printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find(c.printed), string::npos) << printed;
        fileSystem.restart();
    }
}
//---------------------------------------------------------------------------
TEST(SimpleFile, InMemory) {
    auto directory = InMemoryFileRegistry::addDirectory(InMemoryFileRegistry::databasePrefix);
    SimpleFile file;
    ASSERT_TRUE(file.create("talvoinmem/segment", 1048576));
    // The pointer is used until the end of the test, across removal and renewed creation, so the
    // registry must keep the same entry.
    auto* entry = InMemoryFileRegistry::lookup("talvoinmem/segment", false);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->contents, "");
    // Writing past the end fills up with zero bytes: four of them, then "ab". The next write puts
    // "c" into that gap at offset 1.
    EXPECT_TRUE(file.write("ab", 4, 2));
    EXPECT_TRUE(file.write("c", 1, 1));
    EXPECT_TRUE(file.sync());
    EXPECT_EQ(entry->contents, string("\0c\0\0ab", 6));
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file.write("z", 0, 1));

    ASSERT_TRUE(file.open("talvoinmem/segment"));
    EXPECT_TRUE(file.write("Z", 0, 1));
    EXPECT_EQ(entry->contents, string("Zc\0\0ab", 6));

    // A removed segment does not open, as on disk; creating it again does.
    // Its memory goes back at once: the log removes segments it no longer
    // needs all the time.
    EXPECT_TRUE(file.write(string(1048576, 'x').data(), 6, 1048576));
    EXPECT_TRUE(SimpleFile::remove("talvoinmem/segment"));
    EXPECT_EQ(entry->contents, "");
    // Checks the capacity because an empty string can still own its old buffer of more than
    // 1048576 bytes.
    EXPECT_LT(entry->contents.capacity(), 1024u);
    // The entry itself stays in the registry and is merely marked as absent. The create below
    // marks the same entry as present again.
    EXPECT_FALSE(entry->isPresent());
    EXPECT_FALSE(file.open("talvoinmem/segment"));
    ASSERT_TRUE(file.create("talvoinmem/segment", 0));
    EXPECT_TRUE(entry->isPresent());
    EXPECT_TRUE(file.open("talvoinmem/segment"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
