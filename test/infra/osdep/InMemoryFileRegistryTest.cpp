/*
 * Checks a registry, reached through static functions, that maps paths to in-memory file entries.
 * A directory is added through a handle, and its files can be looked up only while that handle
 * lives. The registry is shared by all tests here, so each one keeps its handles in locals, which
 * leaves the registry inactive again for the next test.
 */
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include <gtest/gtest.h>
#include <latch>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace inmemoryfileregistrytest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(InMemoryFileRegistry, InactiveWithoutDirectories) {
    ASSERT_FALSE(InMemoryFileRegistry::isActive());
    // Asking for creation makes nothing when no directory covers the path, and does not activate
    // the registry either.
    EXPECT_EQ(InMemoryFileRegistry::lookup("talvoinmem/db", true), nullptr);
    EXPECT_FALSE(InMemoryFileRegistry::isActive());
}
//---------------------------------------------------------------------------
TEST(InMemoryFileRegistry, Lookup) {
    auto directory = InMemoryFileRegistry::addDirectory(InMemoryFileRegistry::databasePrefix);
    EXPECT_EQ(directory->getPrefix(), "talvoinmem/");
    EXPECT_TRUE(InMemoryFileRegistry::isActive());

    struct Case {
        const char* label;
        const char* path;
        bool create;
        bool found;
    };
    // The cases run in order on one registry: the first misses "talvoinmem/a", the second creates
    // it, and the third finds it only because of that.
    Case cases[] = {
        {"miss without create", "talvoinmem/a", false, false},
        {"created under the prefix", "talvoinmem/a", true, true},
        {"hit without create", "talvoinmem/a", false, true},
        {"prefix without its slash", "talvoinmemx", true, false},
        {"the directory itself", "talvoinmem", true, false},
        {"outside every directory", "/tmp/talvoinmem/a", true, false},
        {"nested path", "talvoinmem/sub/b", true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto* file = InMemoryFileRegistry::lookup(c.path, c.create);
        // A mismatch ends the test, since later cases build on the entries of earlier ones.
        ASSERT_EQ(file != nullptr, c.found);
        if (!file) continue;
        EXPECT_EQ(file->path, c.path);
        EXPECT_TRUE(file->isPresent());
        // Creation applies to missing paths only: an existing one yields the same entry again.
        EXPECT_EQ(InMemoryFileRegistry::lookup(c.path, true), file);
    }

    // A path lives in memory by its directory, made or not
    EXPECT_TRUE(InMemoryFileRegistry::isInMemory("talvoinmem/never-made"));
    // The slash belongs to the prefix, so sharing the leading letters is not enough.
    EXPECT_FALSE(InMemoryFileRegistry::isInMemory("talvoinmemx"));
    EXPECT_FALSE(InMemoryFileRegistry::isInMemory("/tmp/talvoinmem/a"));

    // A removed entry is still found, whatever its state
    auto* file = InMemoryFileRegistry::lookup("talvoinmem/a", false);
    // Only the state changes, the entry stays registered. Even a lookup that may create returns it
    // as it is and does not make it present again.
    file->state = InMemoryFile::State::Removed;
    EXPECT_EQ(InMemoryFileRegistry::lookup("talvoinmem/a", true), file);
    EXPECT_FALSE(file->isPresent());

    // This was the only directory, so giving up its handle also makes the registry inactive.
    directory.reset();
    EXPECT_FALSE(InMemoryFileRegistry::isActive());
    EXPECT_EQ(InMemoryFileRegistry::lookup("talvoinmem/a", false), nullptr);
    EXPECT_FALSE(InMemoryFileRegistry::isInMemory("talvoinmem/a"));
}
//---------------------------------------------------------------------------
TEST(InMemoryFileRegistry, DirectoriesReleasedInAnyOrder) {
    auto first = InMemoryFileRegistry::addDirectory("talvoinmem/");
    // This prefix comes without a slash, yet "other/db" is found under it below.
    auto second = InMemoryFileRegistry::addDirectory("other");
    EXPECT_EQ(first->getPrefix(), "talvoinmem/");
    InMemoryFileRegistry::lookup("talvoinmem/db", true)->contents = "first";
    InMemoryFileRegistry::lookup("other/db", true)->contents = "second";

    // Releasing the first directory keeps the second one's files
    first.reset();
    EXPECT_EQ(InMemoryFileRegistry::lookup("talvoinmem/db", false), nullptr);
    // The registry is still active through the second directory, but creation fails here because
    // no remaining directory covers this path.
    EXPECT_EQ(InMemoryFileRegistry::lookup("talvoinmem/db", true), nullptr);
    auto* file = InMemoryFileRegistry::lookup("other/db", false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->contents, "second");
    second.reset();
    EXPECT_FALSE(InMemoryFileRegistry::isActive());
}
//---------------------------------------------------------------------------
TEST(InMemoryFileRegistry, ConcurrentCreationYieldsOneEntry) {
    auto directory = InMemoryFileRegistry::addDirectory("talvoinmem");
    constexpr unsigned threadCount = 8, pathCount = 64;
    // Each thread writes only its own row, and all rows have their full size before the threads
    // start, so the results need no lock.
    vector<vector<InMemoryFile*>> seen(threadCount, vector<InMemoryFile*>(pathCount));
    latch start(threadCount);
    vector<thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) {
        // The row number is captured by value because the loop goes on changing its variable while
        // the threads run.
        threads.emplace_back([&, t] {
            // Start together so that creations of one path overlap
            start.arrive_and_wait();
            for (unsigned p = 0; p < pathCount; ++p) seen[t][p] = InMemoryFileRegistry::lookup("talvoinmem/f" + to_string(p), true);
        });
    }
    for (auto& t : threads) t.join();
    for (unsigned p = 0; p < pathCount; ++p) {
        // Checked first, because eight null results would pass the comparison below.
        ASSERT_NE(seen[0][p], nullptr);
        // Had two threads each made an entry for one path, their pointers would differ from each
        // other, and so at least one from that of thread 0.
        for (unsigned t = 1; t < threadCount; ++t) EXPECT_EQ(seen[t][p], seen[0][p]) << "path " << p;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
