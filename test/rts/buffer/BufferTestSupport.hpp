#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "rts/buffer/BufferManagerV.hpp"
#include "rts/buffer/DurabilityWaiter.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageOwner.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
using talvo::test::expectRuntimeError;
//---------------------------------------------------------------------------
namespace talvo::buffertest {
//---------------------------------------------------------------------------
/// The page format of the tests: word 1 counts the child references, which
/// follow from word 2; word 16 holds a payload
struct TreePageOwner : PageOwner {
    /// The word of the child count
    static constexpr unsigned childCountWord = 1;
    /// The word of the first child reference
    static constexpr unsigned firstChildWord = 2;
    /// The word of the payload
    static constexpr unsigned payloadWord = 16;

    /// The words of a page
    static uint64_t* words(std::byte* page) { return reinterpret_cast<uint64_t*>(page); }
    /// A child reference of a page
    static PageReference& child(std::byte* page, unsigned index) { return *reinterpret_cast<PageReference*>(words(page) + firstChildWord + index); }
    /// The payload of a page
    static uint64_t& payload(std::byte* page) { return words(page)[payloadWord]; }

    PageReference* visitChildren(std::byte* page, bool stopAtResident, std::byte* live) override {
        for (unsigned index = 0; index < words(page)[childCountWord]; ++index)
            if (visitChild(child(page, index), page, stopAtResident, live)) return &child(page, index);
        return nullptr;
    }
};
//---------------------------------------------------------------------------
/// A durability wait that records the tickets and, while blocking, holds the
/// waiting thread until released
struct RecordingWaiter : DurabilityWaiter {
    /// Guards every field below
    std::mutex mutex;
    /// Signalled on every change
    std::condition_variable changed;
    /// The tickets waited for, in order
    std::vector<uint64_t> tickets;
    /// Hold waiters until released?
    bool blocking = false;
    /// Threads inside waitDurable
    unsigned waiting = 0;

    void waitDurable(uint64_t ticket) override {
        std::unique_lock lock(mutex);
        tickets.push_back(ticket);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return !blocking; });
        --waiting;
    }
    /// Returns once a thread waits
    void awaitWaiter() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return waiting > 0; });
    }
    /// Lets the waiting threads go
    void release() {
        std::lock_guard lock(mutex);
        blocking = false;
        changed.notify_all();
    }
    /// The tickets recorded so far
    std::vector<uint64_t> recorded() {
        std::lock_guard lock(mutex);
        return tickets;
    }
};
//---------------------------------------------------------------------------
/// Tuple versions that count their destruction
struct CountedVersions : PageVersions {
    /// Incremented by the destructor
    int* destroyed;

    explicit CountedVersions(int* destroyed) : destroyed(destroyed) {}
    ~CountedVersions() override { ++*destroyed; }
};
//---------------------------------------------------------------------------
/// Where the page file of a test pool lives
enum class FileKind { InMemory, OnDisk };
//---------------------------------------------------------------------------
/// A pool of 16 frames (size classes 0 to 3) over a fresh page file of two
/// 64 KiB pages, the buffer manager of a database whose transaction is
/// current on the constructing thread
class TestPool {
    /// The in-memory directory, or null
    std::unique_ptr<InMemoryDirectory> memory;
    /// The disk directory, or empty
    std::string diskDirectory;

    public:
    /// The page file's path
    std::string path;
    /// The database, which refers to the buffer manager
    Database database{nullptr};
    /// The buffer manager
    std::unique_ptr<BufferManagerV> manager;
    /// The transaction of the constructing thread
    Transaction transaction{&database};
    /// Makes the transaction current
    TransactionContextScope scope{&transaction};
    /// The page owner of every page
    TreePageOwner owner;

    /// Constructor
    explicit TestPool(FileKind kind, BufferManagerV::State state = BufferManagerV::State::Normal, uint64_t size = 1 << 20) {
        if (kind == FileKind::InMemory) {
            memory = InMemoryFileRegistry::addDirectory("buffertest");
            path = "buffertest/db.pages";
        } else {
            std::string pattern = (std::filesystem::temp_directory_path() / "talvobufferXXXXXX").string();
            if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
            diskDirectory = pattern;
            path = diskDirectory + "/db.pages";
        }
        manager = std::make_unique<BufferManagerV>(&database, state, size);
        database.setBufferManager(manager.get());
        EXPECT_TRUE(manager->createFile(path, 2 * pageid::unitLength));
    }
    /// Destructor
    ~TestPool() {
        database.setBufferManager(nullptr);
        manager.reset();
        if (!diskDirectory.empty()) {
            std::error_code error;
            std::filesystem::remove_all(diskDirectory, error);
        }
    }
    TestPool(const TestPool&) = delete;
    TestPool& operator=(const TestPool&) = delete;

    /// The page file's bytes
    std::string fileContents() const {
        if (InMemoryFile* file = InMemoryFileRegistry::lookup(path, false)) return file->contents;
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    /// The payload word of a page as stored in the page file, or 0 beyond its end
    uint64_t storedPayload(PageId pageId) const {
        std::string contents = fileContents();
        uint64_t offset = pageid::fileOffset(pageId) + TreePageOwner::payloadWord * 8;
        if (offset + 8 > contents.size()) return 0;
        uint64_t value;
        std::memcpy(&value, contents.data() + offset, 8);
        return value;
    }
    /// Makes a new page with the payload in the reference, released modified
    /// with the ticket
    void makePage(PageReference& reference, PageId pageId, uint64_t payload, uint64_t ticket = 1) {
        ExclusiveGuard guard;
        allocatePageInto(reference, guard, &owner, pageId);
        TreePageOwner::payload(guard.getPage()) = payload;
        guard.releaseModified(ticket);
    }
    /// The payload of the page of the reference, fixed shared
    uint64_t readPayload(PageReference& reference) {
        SharedGuard guard;
        fixShared(reference, guard, &owner);
        return TreePageOwner::payload(guard.getPage());
    }
    /// The frames in use of a size class
    uint64_t framesInUse(unsigned sizeClass) const { return manager->getSizeClassPool(sizeClass).framesInUse.load(); }
};
//---------------------------------------------------------------------------
/// Page ids of size class 0
inline PageId pageOf(uint64_t counter) { return pageid::make(counter, 0); }
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
/// Runs a function on a thread of its own, inside a transaction of the pool's database
template <typename F>
std::thread runInTransaction(TestPool& pool, F function) {
    return std::thread([&pool, function] {
        Transaction transaction(&pool.database);
        TransactionContextScope scope(&transaction);
        function();
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
