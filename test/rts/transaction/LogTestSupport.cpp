/*
 * Writes single records to a write-ahead log and reads a range of it back as values that tests can
 * compare. Both writers run in one order: open the record with its payload length, fill the
 * payload where it matters, assign the LSN, then finish, which yields the ticket for the caller.
 */
#include "LogTestSupport.hpp"
#include "rts/transaction/LogPosition.hpp"
#include "rts/transaction/LogReader.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include <cstring>
#include <dirent.h>
#include <fstream>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
uint64_t writeTestRecord(WriteAheadLog& log, uint64_t transactionId, std::string_view payload, uint64_t* lsn)
// Build the record in the thread's buffer and publish it
{
    auto handle = log.threadBuffer();
    LogRecordWriter writer(handle, LogRecordKind::CreateTable, transactionId, 1, nullptr, payload.size());
    std::memcpy(writer.payload(), payload.data(), payload.size());
    uint64_t assigned = writer.assignLsn(noLsn);
    if (lsn) *lsn = assigned;
    return writer.finish();
}
//---------------------------------------------------------------------------
uint64_t writeLargeRecord(WriteAheadLog& log, uint64_t length)
// Too long for the ring: the writer writes it through the log at once
{
    auto handle = log.threadBuffer();
    // The given length counts the header, so it must be at least LogRecordHeader::size; a smaller
    // one would wrap around in the unsigned subtraction.
    LogRecordWriter writer(handle, LogRecordKind::AlterRole, 7, 1, nullptr, length - LogRecordHeader::size);
    writer.assignLsn(noLsn);
    return writer.finish();
}
//---------------------------------------------------------------------------
std::vector<TestRecord> readLog(const std::string& databasePath, uint64_t from, uint64_t end)
// Read every record
{
    std::vector<TestRecord> result;
    LogReader reader(databasePath, from, end);
    LogRecordView record;
    while (reader.next(record)) result.push_back({record.header.kind, record.header.transactionId, std::string(record.payload(), record.payloadLength())});
    return result;
}
//---------------------------------------------------------------------------
std::vector<TestRecord> readLog(const WriteAheadLog& log)
// From the first file kept
{
    // Starts at offset 0 of the oldest file still kept, so records in files already dropped are
    // not expected in the result.
    return readLog(log.getPath(), logPosition(log.getFirstFileNumber(), 0), log.endPosition());
}
//---------------------------------------------------------------------------
bool hasThreadNamed(const std::string& name)
// Through the names under /proc
{
    auto* tasks = opendir("/proc/self/task");
    if (!tasks) return false;
    bool found = false;
    while (auto* entry = readdir(tasks)) {
        // A thread may end between readdir and this open; the getline below then fails and the
        // entry is passed over.
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string text;
        // The kernel keeps at most 15 characters of a thread name, so a longer name never matches.
        if (std::getline(comm, text) && text == name) found = true;
    }
    closedir(tasks);
    return found;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
