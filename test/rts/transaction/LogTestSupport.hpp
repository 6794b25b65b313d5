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
/// Writes and finishes a normal record of kind CreateTable in the calling
/// thread's buffer; returns the flush ticket. The LSN is stored when asked.
uint64_t writeTestRecord(WriteAheadLog& log, uint64_t transactionId, std::string_view payload, uint64_t* lsn = nullptr);
/// Publishes a record of kind AlterRole of a length (header included)
/// through a private block: it is written at once by the calling thread;
/// returns the ticket
uint64_t writeLargeRecord(WriteAheadLog& log, uint64_t length);
/// The records between two positions of the log at databasePath
std::vector<TestRecord> readLog(const std::string& databasePath, uint64_t from, uint64_t end);
/// The records from the log's first file to its end position
std::vector<TestRecord> readLog(const WriteAheadLog& log);
/// Is a thread of the process named so?
bool hasThreadNamed(const std::string& name);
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
