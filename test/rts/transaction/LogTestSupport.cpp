#include "LogTestSupport.hpp"
#include "rts/transaction/LogPosition.hpp"
#include "rts/transaction/LogReader.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
uint64_t writeTestRecord(WriteAheadLog& log, uint64_t transactionId, std::string_view payload, uint64_t* lsn)
// Build the record in the thread's buffer and publish it
{
    auto handle = log.threadBuffer();
    LogRecordWriter writer(handle, LogRecordKind::Statement4, transactionId, 1, nullptr, payload.size());
    std::memcpy(writer.payload(), payload.data(), payload.size());
    uint64_t assigned = writer.assignLsn(noLsn);
    if (lsn) *lsn = assigned;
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
    return readLog(log.getPath(), logPosition(log.getFirstFileNumber(), 0), log.endPosition());
}
//---------------------------------------------------------------------------
void SerializedFaultInjectingFileSystem::failNext(Call call, uint64_t nth, int error, uint64_t tornBytes)
// Serialised
{
    std::lock_guard lock(mutex);
    failCall(call, nth, error, tornBytes);
}
//---------------------------------------------------------------------------
void SerializedFaultInjectingFileSystem::crashNow(uint64_t keptBytes)
// Serialised
{
    std::lock_guard lock(mutex);
    crash(keptBytes);
}
//---------------------------------------------------------------------------
void SerializedFaultInjectingFileSystem::restartNow()
// Serialised
{
    std::lock_guard lock(mutex);
    restart();
}
//---------------------------------------------------------------------------
uint64_t SerializedFaultInjectingFileSystem::callCount(Call call) const
// Serialised
{
    std::lock_guard lock(mutex);
    return count(call);
}
//---------------------------------------------------------------------------
// The calls, each under the mutex
int SerializedFaultInjectingFileSystem::open(const char* path, int flags, uint32_t mode) {
    std::lock_guard lock(mutex);
    return FaultInjectingFileSystem::open(path, flags, mode);
}
int SerializedFaultInjectingFileSystem::openat(int directory, const char* name, int flags, uint32_t mode) {
    std::lock_guard lock(mutex);
    return FaultInjectingFileSystem::openat(directory, name, flags, mode);
}
int SerializedFaultInjectingFileSystem::close(int descriptor) {
    std::lock_guard lock(mutex);
    return FaultInjectingFileSystem::close(descriptor);
}
int64_t SerializedFaultInjectingFileSystem::pread(int descriptor, void* buffer, uint64_t size, uint64_t offset) {
    std::lock_guard lock(mutex);
    return FaultInjectingFileSystem::pread(descriptor, buffer, size, offset);
}
int64_t SerializedFaultInjectingFileSystem::pwrite(int descriptor, const void* data, uint64_t size, uint64_t offset) {
    std::lock_guard lock(mutex);
    return FaultInjectingFileSystem::pwrite(descriptor, data, size, offset);
}
int64_t SerializedFaultInjectingFileSystem::pwritev(int descriptor, const iovec* buffers, int count, uint64_t offset) {
    std::lock_guard lock(mutex);
    return FaultInjectingFileSystem::pwritev(descriptor, buffers, count, offset);
}
int SerializedFaultInjectingFileSystem::fdatasync(int descriptor) {
    std::lock_guard lock(mutex);
    return FaultInjectingFileSystem::fdatasync(descriptor);
}
int SerializedFaultInjectingFileSystem::fsync(int descriptor) {
    std::lock_guard lock(mutex);
    return FaultInjectingFileSystem::fsync(descriptor);
}
int SerializedFaultInjectingFileSystem::ftruncate(int descriptor, uint64_t length) {
    std::lock_guard lock(mutex);
    return FaultInjectingFileSystem::ftruncate(descriptor, length);
}
int SerializedFaultInjectingFileSystem::posixFallocate(int descriptor, uint64_t offset, uint64_t length) {
    std::lock_guard lock(mutex);
    return FaultInjectingFileSystem::posixFallocate(descriptor, offset, length);
}
int SerializedFaultInjectingFileSystem::fallocate(int descriptor, int mode, uint64_t offset, uint64_t length) {
    std::lock_guard lock(mutex);
    return FaultInjectingFileSystem::fallocate(descriptor, mode, offset, length);
}
int SerializedFaultInjectingFileSystem::unlinkat(int directory, const char* name, int flags) {
    std::lock_guard lock(mutex);
    return FaultInjectingFileSystem::unlinkat(directory, name, flags);
}
int SerializedFaultInjectingFileSystem::flock(int descriptor, int operation) {
    std::lock_guard lock(mutex);
    return FaultInjectingFileSystem::flock(descriptor, operation);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
