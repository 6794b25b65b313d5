/*
 * Runs whole databases through creation, opening, closing, simulated crashes and reopening, and
 * checks return values, error states, printed messages and the bytes left behind. The fixture
 * gives each file test its own directory, while the in-memory tests use the file registry or
 * hand-assembled storage. Most of the checking rests on scopes: a database closes in its
 * destructor, so the tests end an inner scope before they inspect the files or open the path
 * again. A refused open must leave the files as they were, which is why contents and directory
 * listings are compared afterwards.
 */
#include "infra/osdep/FaultInjectingFileSystem.hpp"
#include "infra/osdep/FileTestSupport.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/util/JSONWriter.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/buffer/Checkpointer.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogLogicFactories.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/database/InternalSession.hpp"
#include "rts/database/SegmentDirectory.hpp"
#include "rts/database/StorageFactory.hpp"
#include "rts/operator/MemoryLimitTestSupport.hpp"
#include "rts/transaction/LogPosition.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/TransactionManager.hpp"
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace databasetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::databasetest;
using talvo::test::FaultInjectingFileSystem;
using talvo::test::TemporaryDirectory;
using talvo::test::diskFileExists;
using talvo::test::diskFileLength;
using talvo::test::readDiskFile;
using talvo::test::writeDiskFile;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The first 16 bytes of a valid database file
const string headerStart("TalvoDB\0\x08\0\0\0\x16\0\0\0", 16);
/// A u64 as its 8 little-endian bytes
string word(uint64_t value) { return string(reinterpret_cast<const char*>(&value), 8); }
/// The u64 at an offset of a text
uint64_t wordAt(const string& text, size_t offset) {
    // A text with fewer than 8 bytes left from the offset yields 0 instead of reading past the
    // end, so an expected value of 0 cannot be told from a file that is too short. The tests that
    // use this compare with nonzero values.
    uint64_t value = 0;
    if (offset + 8 <= text.size()) memcpy(&value, text.data() + offset, 8);
    return value;
}
/// The document of an empty catalog
const string emptyDocument = "{\"referenceBulkLoadEpoch\":18446744073709551615, \"roles\":[], \"databases\":[], \"namespaces\":[], \"tables\":[], \"indexes\":[], \"views\":[], \"functions\":[]}";
/// The document of the default catalog of a new database
string defaultDocument() {
    // The expected text comes from the same writer that serializes a real catalog, so the
    // comparison in the creation test covers the exact bytes after the header and follows changes
    // of the defaults without an edit here.
    Catalog catalog;
    catalog.createDefaults();
    StringOutputStream out;
    JSONWriter writer(out);
    catalog.writeJson(writer);
    return out.take();
}
//---------------------------------------------------------------------------
/// A directory for the file set of a database at path "db", and a small pool
class DatabaseFileTest : public ::testing::Test {
    protected:
    // Members are initialized in the order of declaration: the path is computed from the directory
    // and has to stay below it. A database declared in a test body is destroyed before these
    // members, so it still has its pool and its directory when it closes.
    SmallPool pool;
    TemporaryDirectory directory;
    string path = directory.file("db");
};
//---------------------------------------------------------------------------
/// The names of the files in a directory
vector<string> filesIn(const string& directory) {
    // A directory iterator gives no particular order, so the names are sorted to let callers
    // compare with a literal list such as db, db.lock.
    vector<string> names;
    for (auto& entry : filesystem::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    sort(names.begin(), names.end());
    return names;
}
//---------------------------------------------------------------------------
/// The permission bits of a file
unsigned modeOf(const string& path) {
    // A failed stat returns nonzero and yields all one bits, which no masked mode can equal, so a
    // file that cannot be examined fails the comparison with 0600 instead of passing by chance.
    struct stat status;
    return stat(path.c_str(), &status) ? ~0u : status.st_mode & 0777;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(InMemoryDatabase, OnlyOneAtATime) {
    // The inner scope ends the life of both the holder and the refused database, so the last
    // creation shows that destroying them gives the single in-memory place free again.
    SmallPool pool;
    {
        Database first;
        first.createInMemory();
        EXPECT_TRUE(first.isInMemory());
        Database second;
        expectRuntimeError([&] { second.createInMemory(); }, "0A000", "Opening two in-memory databases for testing is currently unsupported");
        // The first one is unaffected
        inTransaction(first, [&] { first.registerSegment(7, 0, 128); });
        // A separate transaction reads the root back, so the registration is seen after its
        // commit. The reference comes back unswizzled: it holds the page id 128 and no pointer to
        // a loaded page.
        inTransaction(first, [&] {
            PageReference root;
            first.segmentRoot(7, 0, root);
            EXPECT_EQ(root.load(), PageReference::unswizzled(128));
        });
    }
    Database again;
    again.createInMemory();
}
//---------------------------------------------------------------------------
TEST(InMemoryDatabase, WritesNoDatabaseFile) {
    // Writing the schema reports success although there is no path, so code that calls it need not
    // treat in-memory databases apart. Only the page file shows up in the registry, with the same
    // initial length as on disk, and the catalog still has a nonzero LSN.
    SmallPool pool;
    Database database;
    database.createInMemory();
    EXPECT_TRUE(database.getPath().empty());
    EXPECT_TRUE(database.writeSchemaFile());
    EXPECT_EQ(InMemoryFileRegistry::lookup(Database::inMemoryPath, false), nullptr);
    auto* pages = InMemoryFileRegistry::lookup(string(Database::inMemoryPath) + ".pages", false);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->contents.size(), 131072u);
    EXPECT_GT(database.getCatalogLsn(), 0u);
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, MissingFileIsRefusedAndLeavesTheLockFile) {
    {
        // The open fails after the lock was taken: the database object keeps the lock but has no
        // path. The inner scope ends before the listing, so the listing also covers what the
        // destructor leaves.
        Database database;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(database.open(path));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to open " + path + "\n");
        EXPECT_TRUE(database.isLocked());
        EXPECT_TRUE(database.getPath().empty());
    }
    // Nothing but the empty lock file, also after the database is destroyed
    EXPECT_EQ(filesIn(directory.getPath()), vector<string>{"db.lock"});
    EXPECT_EQ(diskFileLength(path + ".lock"), 0);
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, DamagedFilesAreRefusedUnchanged) {
    // The suffix is what follows the path in the message. It tells which check refused the file,
    // so a case fails if the checks run in another order.
    struct Case {
        const char* name;
        string contents;
        const char* suffix;
    };
    // A full header has 32 bytes: 16 of magic and versions, the catalog LSN at offset 16 and the
    // bulk load epoch at offset 24. Here they are 5 and 0, and the document would start at offset
    // 32.
    const string valid = headerStart + word(5) + word(0);
    // The cases go from the front of the file to its end. A 7-byte magic fails as a wrong format
    // although the header is too short as well; a correct magic followed by 16 or 24 bytes in
    // total fails as a damaged header; only a full header with the known versions gets as far as
    // the document. The version cases carry a valid document, so nothing but the version number
    // can be the reason.
    const Case cases[] = {
        {"empty", "", ", binary format corrupted"},
        {"short magic", "TalvoDB", ", binary format corrupted"},
        {"wrong magic", "TalvoDX" + headerStart.substr(7) + word(5) + word(0) + emptyDocument, ", binary format corrupted"},
        {"16 bytes", headerStart, ", header corrupted"},
        {"24 bytes", headerStart + word(5), ", header corrupted"},
        {"second version 23", string("TalvoDB\0\x08\0\0\0\x17\0\0\0", 16) + word(5) + word(0) + emptyDocument, ", incompatible version"},
        {"first version 9", string("TalvoDB\0\x09\0\0\0\x16\0\0\0", 16) + word(5) + word(0) + emptyDocument, ", incompatible version"},
        {"no document", valid, ", malformed schema"},
        {"blanks only", valid + " \n", ", malformed schema"},
        {"trailing text", valid + emptyDocument + " x", ", malformed schema"},
        {"two documents", valid + emptyDocument + emptyDocument, ", malformed schema"},
        {"not a catalog", valid + "[1]", ", malformed schema"},
        {"catalog entry missing", valid + "{}", ", malformed schema"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeDiskFile(path, c.contents);
        {
            // The inner scope makes the database close before the files are compared, so a rewrite
            // by the destructor would be noticed too.
            Database database;
            testing::internal::CaptureStderr();
            EXPECT_FALSE(database.open(path));
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to open " + path + c.suffix + "\n");
            // The headers that carry an LSN hold 5, yet the database still reports 0: a refused
            // open takes over nothing from the header.
            EXPECT_EQ(database.getCatalogLsn(), 0u);
        }
        // Never rewritten, and no file created besides the lock file
        EXPECT_EQ(readDiskFile(path), c.contents);
        EXPECT_EQ(filesIn(directory.getPath()), (vector<string>{"db", "db.lock"}));
    }
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, SlotNumbersBeyondMemoryAreRefused)
// A damaged slot number asks for more catalog slots than the process may
// hold: the open fails with a message instead of aborting the server
{
    // Sanitizers map large address ranges of their own, so a limit on the address space would
    // break the process before the open is tested.
    if (!operatortest::memoryLimitTestable()) GTEST_SKIP() << "sanitizers reserve address space";
    // Starting from the default document leaves the slot number as the only thing out of the
    // ordinary. The replaced text has 8 characters, which is the length given to the replacement,
    // and 4294967294 is the second largest 32-bit value.
    string document = defaultDocument();
    size_t key = document.find("\"key\":0,");
    ASSERT_NE(key, string::npos);
    document.replace(key, 8, "\"key\":4294967294,");
    const string contents = headerStart + word(5) + word(0) + document;
    writeDiskFile(path, contents);
    // The limit cannot be confined to one call, and a failing open might end the process, so both
    // happen in a child.
    pid_t child = fork();
    if (child == 0) {
        // The limit is 1 GiB. The exit codes tell the outcomes apart: 4 if the limit could not be
        // set, 2 if the file was opened, 3 for a different message, 5 for an exception and 0 for
        // the expected refusal.
        if (!operatortest::limitAddressSpace(uint64_t(1) << 30)) _exit(4);
        // An exception escaping the open would end a server: a distinct exit here
        try {
            testing::internal::CaptureStderr();
            Database database;
            bool opened = database.open(path);
            string error = testing::internal::GetCapturedStderr();
            // Leaving through _exit skips the destructors, so the child does not remove the
            // temporary directory that it shares with its parent, nor does it continue with the
            // rest of the test program.
            _exit(opened ? 2 : error == "unable to open " + path + ", out of memory reading the schema\n" ? 0 : 3);
        } catch (...) {
            _exit(5);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    // An abort or a crash in the child shows up as a signal and not as an exit code, so it has to
    // be ruled out before the exit code means anything.
    ASSERT_TRUE(WIFEXITED(status)) << "the open died with signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readDiskFile(path), contents);
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, UnrecoverableLogIsReportedAndRefused) {
    {
        // Creating and closing once provides a valid control file, from which the damaged ones
        // below are derived.
        Database database;
        database.create(path);
    }
    // The control file consists of two 8-byte words: a log position first, then the number of the
    // first log file.
    const string control = readDiskFile(logControlFileName(path));
    ASSERT_EQ(control.size(), 16u);
    struct Case {
        const char* name;
        string contents;
    };
    // The last case keeps the position and sets the first file to one more than the number of the
    // file that the position lies in, so the log would begin after its own end.
    const Case cases[] = {
        {"empty control file", ""},
        {"half a control file", control.substr(0, 8)},
        {"first file beyond the end", control.substr(0, 8) + word(logFileNumber(wordAt(control, 0)) + 1)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeDiskFile(logControlFileName(path), c.contents);
        Database database;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(database.open(path));
        string error = testing::internal::GetCapturedStderr();
        const string expected = "unable to open " + path + ", write-ahead log cannot be recovered\n";
        // Only the end of the output is compared, since recovery may print its own reason first.
        // The size check comes before the subtraction, which would otherwise wrap around for an
        // output shorter than the expected line.
        EXPECT_TRUE(error.size() >= expected.size() && error.compare(error.size() - expected.size(), expected.size(), expected) == 0) << error;
    }
    {
        // A log file that is gone: the reason comes before the refusal
        SCOPED_TRACE("a log file that is gone");
        // The name is built from the control file's name and a 16-digit file number, so the
        // message can be checked for the exact file. The contents are kept because the last open
        // of this test needs the file back.
        const string firstFile = directory.file(filesystem::path(logControlFileName(path)).filename().string() + ".0000000000000000");
        const string kept = readDiskFile(firstFile);
        // This control file places the position in file 1 and the first file at 0, so recovery has
        // to read file 0, which is removed next.
        writeDiskFile(logControlFileName(path), word(logPosition(1, 0)) + word(0));
        filesystem::remove(firstFile);
        Database database;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(database.open(path));
        string error = testing::internal::GetCapturedStderr();
        EXPECT_NE(error.find("unable to read log file " + firstFile + "\nunable to open " + path + ", write-ahead log cannot be recovered\n"), string::npos) << error;
        writeDiskFile(firstFile, kept);
        // File 1 does not belong to the log that the original control file describes, so it must
        // not be left behind for the final open. Removing a file that does not exist is no error
        // here.
        filesystem::remove(directory.file(filesystem::path(logControlFileName(path)).filename().string() + ".0000000000000001"));
    }
    // The control file as it was opens again
    writeDiskFile(logControlFileName(path), control);
    Database database;
    EXPECT_TRUE(database.open(path));
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, NoDatabaseStartsWithoutTheCatalogLogicFactories) {
    {
        Database database;
        database.create(path);
    }
    // The contents and the listing are taken before the factories go away, and serve as the
    // reference for the check that the refused starts changed nothing.
    string contents = readDiskFile(path);
    vector<string> files = filesIn(directory.getPath());
    string other = directory.file("other");
    // The installed factories are process-wide, so a copy is kept and put back before the final
    // open; otherwise that open and later tests would be refused as well.
    CatalogLogicFactories installed = CatalogLogicFactories::get();
    CatalogLogicFactories::install({});
    // Both branches of openOrCreate are listed, one with an existing path and one with a new one,
    // because they reach the check through different code.
    const vector<pair<const char*, function<void(Database&)>>> starts = {
        {"open", [&](Database& database) { database.open(path); }},
        {"openOrCreate of an existing database", [&](Database& database) { database.openOrCreate(path); }},
        {"openOrCreate of a new database", [&](Database& database) { database.openOrCreate(other); }},
        {"create", [&](Database& database) { database.create(other); }},
        {"createInMemory", [](Database& database) { database.createInMemory(); }},
    };
    for (auto& [name, start] : starts) {
        Database database;
        // Only the error state is compared here, not the text. A start that returns normally is
        // reported with the name of its case, and the loop goes on.
        try {
            start(database);
            ADD_FAILURE() << name << " started without the factories";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), "XX000") << name;
        }
    }
    CatalogLogicFactories::install(installed);
    // Nothing was written or locked: the database opens as before
    EXPECT_EQ(readDiskFile(path), contents);
    EXPECT_EQ(filesIn(directory.getPath()), files);
    Database database;
    EXPECT_TRUE(database.open(path));
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, WhiteSpaceAfterTheDocumentIsAccepted) {
    {
        Database database;
        database.create(path);
    }
    // The counterpart of the refused case with trailing text: blanks, line breaks and tabs may
    // follow the document, but a further character such as x may not.
    writeDiskFile(path, readDiskFile(path) + " \n\t");
    Database database;
    EXPECT_TRUE(database.open(path));
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, CreateCloseReopen) {
    // Declared outside the scope so that the LSN of the creation can be compared with the one that
    // the later opens read from the header.
    uint64_t catalogLsn;
    {
        Database database;
        database.create(path);
        EXPECT_EQ(database.getPath(), path);
        catalogLsn = database.getCatalogLsn();
        EXPECT_GT(catalogLsn, 0u);
        EXPECT_EQ(diskFileLength(path + ".pages"), 131072);
        EXPECT_EQ(readDiskFile(path).substr(0, 16), headerStart);
        // While the database is still open its file is complete: the LSN at offset 16 matches the
        // one in memory, the document starts at offset 32, and the temporary used for writing is
        // gone.
        EXPECT_EQ(wordAt(readDiskFile(path), 16), catalogLsn);
        EXPECT_EQ(readDiskFile(path).substr(32), defaultDocument());
        EXPECT_FALSE(diskFileExists(path + ".tmpschema"));
    }
    // A clean close leaves no log record behind
    EXPECT_FALSE(diskFileExists(logFileName(path, 0)));
    // Two rounds are needed to see that the first reopening and closing also kept the state. Round
    // 0 gets page number 2 and round 1 gets 3, so the allocation of the first round survived its
    // close, while the catalog LSN stays that of the creation.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Database database;
        ASSERT_TRUE(database.open(path));
        EXPECT_EQ(database.getPath(), path);
        EXPECT_EQ(database.getCatalogLsn(), catalogLsn);
        EXPECT_TRUE(database.getSegmentDirectory().isOpen());
        EXPECT_FALSE(database.getCheckpointer()->isStopped());
        EXPECT_EQ(database.getBufferManager()->getState(), BufferManagerV::State::Normal);
        // The allocator continues where it stood
        inTransaction(database, [&] { EXPECT_EQ(database.allocatePageId(0), pageid::make(2 + round, 0)); });
    }
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, NothingIsOpenedOrCreatedWithoutTheDatabaseServices) {
    {
        Database database;
        database.create(path);
    }
    // Each service of the layers above taken away in turn, then put back as
    // the test main installed it
    struct Case {
        const char* name;
        std::function<std::function<void()>()> uninstall;
    };
    // The null pointers are cast because the install function is overloaded for relations and
    // indexes, and a plain nullptr would not tell which one is meant.
    const Case cases[] = {
        {"internal sessions", [] { auto* installed = InternalSession::install(nullptr); return [=] { InternalSession::install(installed); }; }},
        {"relation storage", [] { auto* installed = StorageFactory::install(static_cast<const StorageFactory::Relations*>(nullptr)); return [=] { StorageFactory::install(installed); }; }},
        {"index storage", [] { auto* installed = StorageFactory::install(static_cast<const StorageFactory::Indexes*>(nullptr)); return [=] { StorageFactory::install(installed); }; }},
    };
    const string message = "the database services are not installed";
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The destructor reinstalls the service at the end of each iteration, also when an
        // exception leaves the loop. It is declared before the three databases, so these are
        // destroyed first, while the service is still absent.
        struct Uninstalled {
            std::function<void()> reinstall;
            ~Uninstalled() { reinstall(); }
        } uninstalled{c.uninstall()};
        Database opened;
        expectRuntimeError([&] { opened.open(path); }, "XX000", message);
        Database created;
        expectRuntimeError([&] { created.create(directory.file("other")); }, "XX000", message);
        // The refusal has to come before the first file is made, so not even the page file may
        // exist.
        EXPECT_FALSE(diskFileExists(directory.file("other") + ".pages"));
        Database inMemory;
        expectRuntimeError([&] { inMemory.createInMemory(); }, "XX000", message);
    }
    {
        // A database made without the index layer has no segment directory
        auto* installed = StorageFactory::install(static_cast<const StorageFactory::Indexes*>(nullptr));
        // The factory is absent only while the constructor runs and is back before the call below.
        // That the call still fails shows that the segment directory is set up by the constructor
        // and not on demand.
        Database database;
        StorageFactory::install(installed);
        expectRuntimeError([&] { database.getSegmentDirectory(); }, "XX000", message);
    }
    // Nothing was changed: the database opens with the services, and an
    // in-memory database can be created again
    Database database;
    ASSERT_TRUE(database.open(path));
    Database inMemory;
    inMemory.createInMemory();
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, PagesAndSegmentsSurviveReopening) {
    // The page ids outlive the first database, so the roots found after the reopening can be
    // compared with the pages allocated before it.
    PageId pageIds[3];
    {
        // The references outlive the database, whose frames name them as parents
        PageReference references[3];
        Database database;
        database.create(path);
        inTransaction(database, [&] {
            for (unsigned index = 0; index < 3; ++index) {
                // Each page gets a payload of its own, 1000 to 1002, so that mixed-up partitions
                // would be noticed. The segment number has its low 32 bits clear, and the index
                // serves as the partition.
                pageIds[index] = allocateLogged(database, references[index], index, 1000 + index);
                database.registerSegment(uint64_t(5) << 32, index, references[index].pageId());
            }
        });
    }
    // Declared before the database for the reason given above: its frames refer to these
    // references until it is destroyed.
    PageReference roots[3];
    Database database;
    ASSERT_TRUE(database.open(path));
    inTransaction(database, [&] {
        EXPECT_EQ(database.listSegments(uint64_t(5) << 32), (vector<uint32_t>{0, 1, 2}));
        for (unsigned index = 0; index < 3; ++index) {
            database.segmentRoot(uint64_t(5) << 32, index, roots[index]);
            // The check comes before the fix, since fixing a page may swizzle the reference, which
            // would then no longer hold the plain page id.
            EXPECT_EQ(roots[index].load(), PageReference::unswizzled(pageIds[index]));
            SharedGuard guard;
            fixShared(roots[index], guard, &PayloadPageOwner::instance());
            EXPECT_EQ(PayloadPageOwner::payload(guard.getPage()), 1000 + index);
        }
    });
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, FilesAreOnlyAccessibleToTheOwner) {
    // With an empty umask the permissions come from the creating calls alone. Under a usual umask
    // such as 022 a file created with 0622 would lose bits and the check could hide a too generous
    // mode. The umask belongs to the process, so it is restored below.
    mode_t previous = umask(0);
    {
        Database database;
        database.create(path);
        // The registration produces log records, so the log file and the control file are there to
        // be checked while the database is open.
        inTransaction(database, [&] { database.registerSegment(1, 0, 128); });
        for (auto& name : filesIn(directory.getPath())) {
            SCOPED_TRACE(name);
            EXPECT_EQ(modeOf(directory.file(name)), 0600u);
        }
        EXPECT_TRUE(diskFileExists(logFileName(path, 0)));
        EXPECT_TRUE(diskFileExists(path + ".wal"));
    }
    // A file set is made by a different function than a database, so its files are checked too,
    // and it has to be created before the umask is restored.
    ASSERT_TRUE(Database::createFileSet(directory.file("other")));
    umask(previous);
    for (auto& name : filesIn(directory.getPath())) {
        SCOPED_TRACE(name);
        EXPECT_EQ(modeOf(directory.file(name)), 0600u);
    }
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, EpochFlagsAreNeverWritten) {
    // The two flags share the 64-bit word with the epoch number, so a test can combine them with a
    // small number and see which part reaches the file.
    constexpr uint64_t flags = TransactionManager::loadingFlag | TransactionManager::loadedFlag;
    {
        Database database;
        database.create(path);
        // The value in memory is flags plus 5, but the word at offset 24 becomes 5. The plain 6
        // stored afterwards reaches the file through the close, without an explicit write.
        database.getBulkLoadEpoch().store(flags | 5);
        ASSERT_TRUE(database.writeSchemaFile());
        EXPECT_EQ(wordAt(readDiskFile(path), 24), 5u);
        database.getBulkLoadEpoch().store(6);
    }
    EXPECT_EQ(wordAt(readDiskFile(path), 24), 6u);
    // A file that carries the flags is loaded with them
    string contents = readDiskFile(path);
    // The flags are removed only on writing. Put into the file by hand together with 7, they are
    // loaded unchanged.
    contents.replace(24, 8, word(flags | 7));
    writeDiskFile(path, contents);
    Database database;
    ASSERT_TRUE(database.open(path));
    EXPECT_EQ(database.getBulkLoadEpoch().load(), flags | 7);
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, FailedRewriteKeepsThePreviousFile) {
    // Declared before the database so that it outlives it and the close still goes through the
    // same file calls.
    FaultInjectingFileSystem files;
    Database database;
    database.create(path);
    string before = readDiskFile(path);
    // The new epoch differs from the one in the file, so a write that took place despite the
    // reported failure would change the contents compared below.
    database.getBulkLoadEpoch().store(9);
    struct Case {
        const char* name;
        FaultInjectingFileSystem::Call call;
    };
    // The temporary's write and its sync
    const Case cases[] = {
        {"write", FaultInjectingFileSystem::Call::Pwrite},
        {"sync of the file", FaultInjectingFileSystem::Call::Fsync},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The number selects which call from now on fails: 1 is the next one. The schema file is
        // written to a temporary first, so an error at this stage cannot touch the previous file.
        files.failCall(c.call, 1, EIO);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(database.writeSchemaFile());
        string printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find("unable to write " + path + ".tmpschema\n"), string::npos) << printed;
        EXPECT_EQ(readDiskFile(path), before);
        EXPECT_FALSE(diskFileExists(path + ".tmpschema"));
    }
    // A failed rename names both files; the temporary may remain
    filesystem::rename(path, directory.file("saved"));
    // A directory that is not empty takes the place of the database file. The temporary can still
    // be written and synced, but renaming a file onto a directory fails.
    filesystem::create_directories(path + "/occupied");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(database.writeSchemaFile());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to move " + path + ".tmpschema into " + path + "\n");
    filesystem::remove_all(path);
    // The saved file is put back, so the next write replaces an existing file, which is the case
    // that needs one sync only.
    filesystem::rename(directory.file("saved"), path);
    // With a log replacing the file needs no directory sync: the temporary's
    // is the only one. A missing file is installed with the directory synced.
    uint64_t syncs = files.count(FaultInjectingFileSystem::Call::Fsync);
    EXPECT_TRUE(database.writeSchemaFile());
    EXPECT_EQ(files.count(FaultInjectingFileSystem::Call::Fsync), syncs + 1);
    EXPECT_EQ(wordAt(readDiskFile(path), 24), 9u);
    filesystem::remove(path);
    // With the database file gone, the first sync is the temporary's and the second the
    // directory's, so failing number 2 hits the installation and not the write. The write after it
    // succeeds, because the fault applies to one call only.
    files.failCall(FaultInjectingFileSystem::Call::Fsync, 2, EIO);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(database.writeSchemaFile());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unable to move " + path + ".tmpschema into " + path + "\n"), string::npos);
    EXPECT_TRUE(database.writeSchemaFile());
    EXPECT_EQ(wordAt(readDiskFile(path), 24), 9u);
    // A file set has no log: a failed sync of the directory after the rename is reported
    string fileSet = directory.file("set");
    files.failCall(FaultInjectingFileSystem::Call::Fsync, 2, EIO);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Database::createFileSet(fileSet));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unable to move " + fileSet + ".tmpschema into " + fileSet + "\n"), string::npos);
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, CreatedFileSet) {
    ASSERT_TRUE(Database::createFileSet(path));
    // In contrast to a database that was created, a file set has zero for both the LSN and the
    // epoch, a catalog without the default objects, and neither lock nor log files.
    EXPECT_EQ(readDiskFile(path), headerStart + word(0) + word(0) + emptyDocument);
    EXPECT_EQ(diskFileLength(path + ".pages"), 131072);
    EXPECT_EQ(filesIn(directory.getPath()), (vector<string>{"db", "db.pages"}));
    // A directory that does not exist
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Database::createFileSet(directory.file("missing/db")));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unable to write " + directory.file("missing/db") + ".tmpschema\n"), string::npos);
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, FailedWriteBackAtCloseKeepsTheLog) {
    // Pages of the allocator and the directory are dirty at closing; the log
    // holds their records. Without the fault the log is trimmed.
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        // Each round has its own directory, so the log kept by the failing round cannot be
        // mistaken for one of the other round.
        TemporaryDirectory files;
        string databasePath = files.file("db");
        {
            // The faults must outlive the database, because the write that is to fail happens in
            // the database's destructor.
            FaultInjectingFileSystem faults;
            Database database;
            database.create(databasePath);
            inTransaction(database, [&] { database.registerSegment(uint64_t(3) << 32, 1, 4711); });
            // The log writer is idle now: the next batch write is the page file's
            if (fail) faults.failCall(FaultInjectingFileSystem::Call::Pwritev, 1, EIO);
            // The capture starts inside the scope and ends after it, so it contains what the
            // destructor prints while closing.
            testing::internal::CaptureStderr();
        }
        string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed.find("unable to write page") != string::npos, fail) << printed;
        // The log file stays exactly when a page could not be written, since its records are then
        // still needed to restore that page.
        EXPECT_EQ(diskFileExists(logFileName(databasePath, 0)), fail);
        Database database;
        ASSERT_TRUE(database.open(databasePath));
        // Both rounds must end in the same state, the root 4711 and the counter 3, whether the
        // pages came from the page file or had to be rebuilt from the log.
        inTransaction(database, [&] {
            PageReference root;
            database.segmentRoot(uint64_t(3) << 32, 1, root);
            EXPECT_EQ(root.load(), PageReference::unswizzled(4711));
            EXPECT_EQ(allocatorCounter(database), 3u);
        });
    }
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, FailedRecoveryKeepsTheLog) {
    {
        // A transaction that logged a record no rollback can undo, then a crash
        FaultInjectingFileSystem files;
        Database database;
        database.create(path);
        // This transaction is not committed before the crash, so recovery finds it unfinished and
        // has to undo its record.
        Transaction transaction(&database);
        TransactionContextScope scope(&transaction);
        transaction.startStatement();
        auto record = transaction.beginLogRecord(LogRecordKind::BulkLoadEpoch, 0);
        record.assignLsn(noLsn);
        // Waiting makes the record durable before the crash. Without it the record might be lost,
        // and recovery would have nothing to fail on.
        database.getLog()->waitDurable(record.finish());
        files.crash();
        // The database and the transaction are destroyed after the crash, when their file calls no
        // longer work; what they print is caught here and discarded below.
        testing::internal::CaptureStderr();
    }
    testing::internal::GetCapturedStderr();
    // Recovery fails after the log writer started; every attempt finds the log again
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        Database database;
        // The second attempt must fail with the same error. If the first one had trimmed or
        // replaced the log, the second would open the database without the record.
        expectRuntimeError([&] { database.open(path); }, "XX000", "cannot undo transaction begin/commit/abort");
    }
    EXPECT_TRUE(diskFileExists(logFileName(path, 0)));
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, FailedCreationLeavesNoDatabaseFile) {
    // A directory that is not empty lies where the page file should go, so creation fails after
    // the lock was taken but before the database file is written.
    filesystem::create_directories(path + ".pages/occupied");
    {
        Database database;
        testing::internal::CaptureStderr();
        expectRuntimeError([&] { database.create(path); }, "58030", ("unable to open " + path + ".pages").c_str());
        testing::internal::GetCapturedStderr();
    }
    EXPECT_FALSE(diskFileExists(path));
    // The files that were created keep a new database from being made there
    Database database;
    testing::internal::CaptureStderr();
    // The page file's name is taken while the database file does not exist, so openOrCreate
    // refuses as for a plain open instead of creating.
    EXPECT_FALSE(database.openOrCreate(path));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to open " + path + "\n");
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, OpenOrCreate) {
    {
        // A lock file alone is no database
        writeDiskFile(path + ".lock", "");
        Database database;
        EXPECT_TRUE(database.openOrCreate(path));
        // The registered partition 2 is what the next opening looks for: had that call created a
        // new database, the list would be empty.
        inTransaction(database, [&] { database.registerSegment(1, 2, 3); });
    }
    EXPECT_TRUE(diskFileExists(path));
    {
        Database database;
        EXPECT_TRUE(database.openOrCreate(path));
        inTransaction(database, [&] { EXPECT_EQ(database.listSegments(1), vector<uint32_t>{2}); });
    }
    // Damaged: refused and kept
    writeDiskFile(path, headerStart);
    {
        // A damaged file must not be taken for one that does not exist, or it would be replaced by
        // a new database.
        Database database;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(database.openOrCreate(path));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to open " + path + ", header corrupted\n");
    }
    EXPECT_EQ(readDiskFile(path), headerStart);
    // The database file is missing but its pages are not: never created over
    filesystem::remove(path);
    {
        Database database;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(database.openOrCreate(path));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to open " + path + "\n");
    }
    EXPECT_FALSE(diskFileExists(path));
}
//---------------------------------------------------------------------------
TEST(InMemoryDatabase, OpenOrCreateInMemoryDirectory) {
    SmallPool pool;
    // The relative path used below starts with this directory name, which sends the file calls to
    // the registry instead of the disk. The layout is the same, so the header can be compared with
    // the one for disk files.
    auto memory = InMemoryFileRegistry::addDirectory("talvodbfiletest");
    {
        Database database;
        EXPECT_TRUE(database.openOrCreate("talvodbfiletest/db"));
        inTransaction(database, [&] { database.registerSegment(4, 0, 192); });
    }
    auto* file = InMemoryFileRegistry::lookup("talvodbfiletest/db", false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->contents.substr(0, 16), headerStart);
    Database database;
    EXPECT_TRUE(database.openOrCreate("talvodbfiletest/db"));
    inTransaction(database, [&] { EXPECT_EQ(database.listSegments(4), vector<uint32_t>{0}); });
}
//---------------------------------------------------------------------------
TEST_F(DatabaseFileTest, LockExcludesOtherOpeners) {
    {
        Database database;
        database.create(path);
    }
    // The lock gives the same text whether the holder is a different process or another database
    // object in this one, so one expected message serves both parts of the test.
    string refused = "unable to acquire flock on " + path + ".lock (the database is currently opened in another process)";
    // A second database object of the same process; the refused one never
    // touches the holder's files
    {
        Database first;
        ASSERT_TRUE(first.open(path));
        string contents = readDiskFile(path);
        {
            // The refused database is destroyed before the contents are compared, so its
            // destructor is covered too: it holds no lock and has no path, and must not write the
            // holder's file.
            Database second;
            expectRuntimeError([&] { second.open(path); }, "58030", refused.c_str());
            EXPECT_FALSE(second.isLocked());
            expectRuntimeError([&] { second.create(path); }, "58030", refused.c_str());
            EXPECT_TRUE(second.getPath().empty());
        }
        EXPECT_EQ(readDiskFile(path), contents);
    }
    // Another process holds the database open
    int toParent[2], toChild[2];
    // One pipe tells the parent that the child holds the lock, the other tells the child to close.
    // Without them the parent could try too early or the child could let go too soon.
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (!child) {
        int status = 1;
        try {
            Database database;
            // Exit code 0 means opened and released on request, 1 that the open was refused or a
            // pipe failed, and 2 an exception. The database closes at the end of the try block,
            // before _exit, which would skip its destructor.
            if (database.open(path)) {
                char signal = 'o';
                if (write(toParent[1], &signal, 1) == 1 && read(toChild[0], &signal, 1) == 1) status = 0;
            }
        } catch (...) {
            status = 2;
        }
        _exit(status);
    }
    char signal = 0;
    // Blocks until the child has the database open, so the refusal below does not depend on
    // timing.
    ASSERT_EQ(read(toParent[0], &signal, 1), 1);
    {
        Database database;
        expectRuntimeError([&] { database.open(path); }, "58030", refused.c_str());
    }
    ASSERT_EQ(write(toChild[1], &signal, 1), 1);
    int status = 0;
    // The child must have ended before the last open, since its lock is held until it closes.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int descriptor : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(descriptor);
    // Released at the other process's close
    Database database;
    EXPECT_TRUE(database.open(path));
}
//---------------------------------------------------------------------------
TEST(Database, LookupStorageByKind) {
    // The low 32 bits of an id hold the kind and the high 32 bits the slot, so 3 << 32 | 4 is kind
    // 4 in slot 3. Plain integers stand for the relations, because only their addresses are
    // compared.
    Database database;
    int table = 0, continuousView = 0;
    database.getTableStorage().growTo(3);
    database.getTableStorage().at(3) = &table;
    database.getContinuousViewStorage().growTo(3);
    database.getContinuousViewStorage().at(3) = &continuousView;
    // Tables, system tables and streams share one slot space
    for (uint64_t kind : {0, 2, 3}) EXPECT_EQ(static_cast<void*>(database.lookupStorage(uint64_t(3) << 32 | kind)), &table);
    EXPECT_EQ(static_cast<void*>(database.lookupStorage(uint64_t(3) << 32 | 4)), &continuousView);
    // Slot 3 is filled in both tables, so the refusal is due to the kind alone. Kind 1 lies
    // between valid kinds, so a mere range check would let it through.
    for (uint64_t kind : {1, 5}) {
        SCOPED_TRACE(kind);
        expectRuntimeError([&] { database.lookupStorage(uint64_t(3) << 32 | kind); }, "XX000", ("tried to access relation for invalid table type " + to_string(kind)).c_str());
    }
}
//---------------------------------------------------------------------------
TEST(Database, CheckpointWorkReachesTheCheckpointer) {
    // The database is given a pointer to this checkpointer, which therefore has to be declared
    // first to outlive it.
    Checkpointer gate;
    Database database(&gate);
    database.addCheckpointWork(3);
    EXPECT_EQ(gate.getPendingPasses(), 3u);
    // A database without a checkpointer ignores the work
    Database alone;
    alone.addCheckpointWork(3);
}
//---------------------------------------------------------------------------
TEST(Database, InstalledStorageIsUsable) {
    SmallPool pool;
    auto memory = InMemoryFileRegistry::addDirectory("talvoinstalltest");
    Database database;
    auto manager = make_unique<BufferManagerV>(&database, BufferManagerV::State::Normal, 0);
    ASSERT_TRUE(manager->createFile("talvoinstalltest/db.pages", 131072));
    auto log = make_unique<WriteAheadLog>(database.getLogClient(), "talvoinstalltest/db");
    auto checkpointer = make_unique<Checkpointer>(manager.get(), log.get());
    // The address is noted before ownership moves into the database, so that the installed object
    // can be recognized afterwards.
    Checkpointer* installed = checkpointer.get();
    database.installStorage(std::move(manager), std::move(log), std::move(checkpointer));
    EXPECT_EQ(database.getCheckpointer(), installed);
    // Installing does not start the checkpointer, so the two passes requested next stay pending
    // and can be counted exactly.
    EXPECT_TRUE(installed->isStopped());
    database.addCheckpointWork(2);
    EXPECT_EQ(installed->getPendingPasses(), 2u);
    inTransaction(database, [&] {
        // Hand-assembled storage lacks the allocator setup that creating a database does, so it
        // has to be initialized before the first page id is requested.
        database.getPageAllocator().initialize(false);
        EXPECT_EQ(database.allocatePageId(1), pageid::make(2, 1));
    });
    // A new buffer manager forgets the resident root pages and the log
    auto replacement = make_unique<BufferManagerV>(&database, BufferManagerV::State::Normal, 0);
    ASSERT_TRUE(replacement->openFile("talvoinstalltest/db.pages"));
    // The old references may point into frames of the manager being replaced, so they have to be
    // back to plain page ids, 64 and 0. The log and the checkpointer were built around the old
    // manager and go with it.
    database.installBufferManager(std::move(replacement));
    EXPECT_EQ(database.getPageAllocator().getRoot().load(), PageReference::unswizzled(64));
    EXPECT_EQ(database.getRootPage().load(), PageReference::unswizzled(0));
    EXPECT_EQ(database.getLog(), nullptr);
    EXPECT_EQ(database.getCheckpointer(), nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
