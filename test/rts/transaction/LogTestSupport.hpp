#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/FaultInjectingFileSystem.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A log record as a test writes it or reads it back
struct TestRecord {
    /// The kind
    uint16_t kind;
    /// The transaction id
    uint64_t transactionId;
    /// The payload
    std::string payload;

    bool operator==(const TestRecord&) const = default;
};
//---------------------------------------------------------------------------
/// Writes and finishes a normal record of kind Statement4 in the calling
/// thread's buffer; returns the flush ticket. The LSN is stored when asked.
uint64_t writeTestRecord(WriteAheadLog& log, uint64_t transactionId, std::string_view payload, uint64_t* lsn = nullptr);
/// The records between two positions of the log at databasePath
std::vector<TestRecord> readLog(const std::string& databasePath, uint64_t from, uint64_t end);
/// The records from the log's first file to its end position
std::vector<TestRecord> readLog(const WriteAheadLog& log);
//---------------------------------------------------------------------------
/// The fault-injecting file layer made safe for the log writer thread and a
/// test thread at once: every call and every fault setting takes one mutex
class SerializedFaultInjectingFileSystem : public FaultInjectingFileSystem {
    /// Serialises everything
    mutable std::mutex mutex;

    public:
    /// failCall under the mutex
    void failNext(Call call, uint64_t nth, int error, uint64_t tornBytes = 0);
    /// crash under the mutex
    void crashNow(uint64_t keptBytes);
    /// restart under the mutex
    void restartNow();
    /// count under the mutex
    uint64_t callCount(Call call) const;

    int open(const char* path, int flags, uint32_t mode) override;
    int openat(int directory, const char* name, int flags, uint32_t mode) override;
    int close(int descriptor) override;
    int64_t pread(int descriptor, void* buffer, uint64_t size, uint64_t offset) override;
    int64_t pwrite(int descriptor, const void* data, uint64_t size, uint64_t offset) override;
    int64_t pwritev(int descriptor, const iovec* buffers, int count, uint64_t offset) override;
    int fdatasync(int descriptor) override;
    int fsync(int descriptor) override;
    int ftruncate(int descriptor, uint64_t length) override;
    int posixFallocate(int descriptor, uint64_t offset, uint64_t length) override;
    int fallocate(int descriptor, int mode, uint64_t offset, uint64_t length) override;
    int unlinkat(int directory, const char* name, int flags) override;
    int flock(int descriptor, int operation) override;
};
//---------------------------------------------------------------------------
/// A database stand-in that records what its log reports
class RecordingLogClient : public WriteAheadLogClient {
    public:
    /// The last flushed cycle reported
    std::atomic<uint64_t> durableCycle{0};
    /// The failures reported
    std::atomic<unsigned> failures{0};
    /// The checkpoint passes asked for, one entry per request; guarded by mutex
    std::vector<uint64_t> checkpointRequests;
    /// Guards checkpointRequests
    std::mutex mutex;
    /// The position reported as the oldest active transaction's start
    std::atomic<uint64_t> oldestActive{~uint64_t(0)};

    void notifyDurable(uint64_t flushedCycle) override { durableCycle.store(flushedCycle); }
    void notifyLogFailed() override { failures.fetch_add(1); }
    uint64_t oldestActiveLogPosition() override { return oldestActive.load(); }
    void addCheckpointWork(uint64_t passes) override {
        std::lock_guard lock(mutex);
        checkpointRequests.push_back(passes);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
