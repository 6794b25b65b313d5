#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/FileTestSupport.hpp"
#include "rts/buffer/BufferTestSupport.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LogTestSupport.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo::buffertest {
//---------------------------------------------------------------------------
/// A test pool whose page file lies on disk, connected to a real write-ahead
/// log in a fresh directory: the log is the pool's durability wait, and
/// pages change through logged releases
class LoggedPool {
    public:
    /// The transaction id of the records
    static constexpr uint64_t transactionId = 7;

    /// The log's directory
    test::TemporaryDirectory logDirectory;
    /// The database stand-in of the log
    test::RecordingLogClient client;
    /// The log
    WriteAheadLog log{&client, logDirectory.file("db")};
    /// The pool
    TestPool pool;

    /// Constructor; the log writer runs unless told otherwise
    explicit LoggedPool(uint64_t poolSize = 1 << 20, bool startWriter = true) : pool(FileKind::OnDisk, BufferManagerV::State::Normal, poolSize) {
        EXPECT_TRUE(log.create());
        if (startWriter) log.startWriter();
        pool.manager->setDurabilityWaiter(&log);
    }
    /// Destructor
    ~LoggedPool() { pool.manager->setDurabilityWaiter(nullptr); }
    LoggedPool(const LoggedPool&) = delete;
    LoggedPool& operator=(const LoggedPool&) = delete;

    /// Releases an exclusively latched page as a logged release does, with a
    /// record of its own; returns the record's flush ticket. The ticket is the
    /// record's: once the latch is gone, another writer may have replaced the
    /// frame's.
    uint64_t releaseLogged(ExclusiveGuard& guard) {
        auto handle = log.threadBuffer();
        LogRecordWriter writer(handle, LogRecordKind::PagedRelationPage, transactionId, 1, nullptr, sizeof(PageId));
        logPageChange(guard, writer);
        uint64_t ticket = writer.finish();
        guard.releaseModified(ticket);
        return ticket;
    }
    /// Makes a new page with the payload through a logged release; returns the ticket
    uint64_t makePage(PageReference& reference, PageId pageId, uint64_t payload) {
        ExclusiveGuard guard;
        allocatePageInto(reference, guard, &pool.owner, pageId);
        TreePageOwner::payload(guard.getPage()) = payload;
        return releaseLogged(guard);
    }
    /// Changes the payload of the page of a reference through a logged
    /// release; returns the ticket
    uint64_t changePayload(PageReference& reference, uint64_t payload) {
        ExclusiveGuard guard;
        fixExclusive(reference, guard, &pool.owner);
        TreePageOwner::payload(guard.getPage()) = payload;
        return releaseLogged(guard);
    }
    /// The frame of a resident page
    static BufferFrame& frameOf(const PageReference& reference) { return *reinterpret_cast<BufferFrame*>(reference.load()); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
