#include "rts/operator/FileOutputOperator.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/operator/ServerFile.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <chrono>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char fileOutputOperatorSource[] = "rts/operator/FileOutputOperator";
//---------------------------------------------------------------------------
/// Starts a buffer with one empty chunk of size bytes when size is not 0
void fileOutputPrepare(ChunkedBuffer& buffer, uint64_t size)
// reserve keeps the chunk empty
{
    if (size) buffer.reserve(size);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
FileOutputOperator::FileOutputOperator(std::string fileName, uint32_t chunkSize)
    : stream(nullptr), buffer(&currentTransaction()->memoryPool), fileName(std::move(fileName)), chunkSize(chunkSize)
// The stream is opened by open
{
}
//---------------------------------------------------------------------------
void FileOutputOperator::open()
// Standard output is shared with the process and not owned
{
    if (fileName.empty()) {
        stream = &OStreamOutputStream::standardOutput();
    } else {
        auto file = ServerFile::openForWriting(fileName);
        if (!file) throw RuntimeException(sqlstate::SystemError, formatText(sourceMessage(fileOutputOperatorSource, "could not open file {0} for writing"), fileName));
        ownedStream = std::move(file);
        stream = ownedStream.get();
    }
    fileOutputPrepare(buffer, chunkSize);
}
//---------------------------------------------------------------------------
FileOutputOperator::~FileOutputOperator()
// The own buffer's output is dropped; the stream's destruction flushes and closes the file
{
    buffer.clear();
    if (stream && !ownedStream) stream->flush();
}
//---------------------------------------------------------------------------
void FileOutputOperator::writeBuffer(ChunkedBuffer& target, int64_t sequence, bool advance)
// An ordered part waits for its turn; the turn is passed on also when writing fails,
// so that later parts do not wait forever
{
    std::unique_lock lock(mutex);
    // A turn that has passed already is not waited for: the own buffer's
    // part 0 may be flushed after the ordered writers moved on. A part
    // before this one whose morsel failed never passes its turn on; the
    // failure cancels the transaction, which ends the wait.
    if (sequence != -1)
        while (nextSequence.load(std::memory_order_acquire) < static_cast<uint64_t>(sequence)) {
            checkCurrentTransactionCanceled();
            turnPassed.wait_for(lock, std::chrono::milliseconds(10));
        }
    struct TurnPassing {
        FileOutputOperator* op;
        int64_t sequence;
        bool advance;
        ~TurnPassing() {
            if (sequence == -1 || !advance) return;
            op->nextSequence.store(static_cast<uint64_t>(sequence) + 1, std::memory_order_release);
            op->turnPassed.notify_all();
        }
    } turn{this, sequence, advance};
    for (auto* chunk = target.getHead(); chunk; chunk = chunk->next)
        if (chunk->writePosition != chunk->data()) stream->write(chunk->data(), static_cast<uint64_t>(chunk->writePosition - chunk->data()));
    uint64_t capacity = target.getTotal();
    target.clear();
    // The same room again, so that steady output does not allocate per row
    if (capacity > ChunkedBuffer::headerSize) fileOutputPrepare(target, capacity - ChunkedBuffer::headerSize);
    if (!stream->good()) {
        if (fileName.empty()) throw RuntimeException(sqlstate::SystemError, sourceMessage(fileOutputOperatorSource, "could not write to standard output"));
        throw RuntimeException(sqlstate::SystemError, formatText(sourceMessage(fileOutputOperatorSource, "could not write to file {0}: {1}"), fileName, static_cast<ServerFile*>(stream)->errorText()));
    }
}
//---------------------------------------------------------------------------
void FileOutputOperator::init(FileOutputOperator* op, const char* fileName, uint64_t fileNameLength, uint32_t chunkSize)
// Constructed before opening, so that the clean-up after a failed open finds an operator
{
    new (op) FileOutputOperator(std::string(fileName, fileNameLength), chunkSize);
    op->open();
}
//---------------------------------------------------------------------------
void FileOutputOperator::flush(FileOutputOperator* op)
// Part 0, turn kept
{
    op->writeBuffer(op->buffer, 0, false);
}
//---------------------------------------------------------------------------
void FileOutputOperator::destroy(FileOutputOperator* op)
// The destructor
{
    op->~FileOutputOperator();
}
//---------------------------------------------------------------------------
void FileOutputOperator::Writer::init(Writer* writer, FileOutputOperator* op)
// Unordered until told otherwise
{
    new (writer) Writer{op, ChunkedBuffer(&currentTransaction()->memoryPool), -1};
    fileOutputPrepare(writer->buffer, op->chunkSize);
}
//---------------------------------------------------------------------------
void FileOutputOperator::Writer::flush(Writer* writer)
// Written with the turn passed on, then the chunks go back to the pool
{
    writer->op->writeBuffer(writer->buffer, writer->sequence, true);
    writer->buffer.clear();
}
//---------------------------------------------------------------------------
void FileOutputOperator::Writer::flushIfNeeded(Writer* writer)
// An ordered writer whose turn has not come keeps collecting
{
    auto* tail = writer->buffer.getTail();
    if (!tail || tail->freeBytes() > writer->op->chunkSize / 32) return;
    int64_t sequence = writer->sequence;
    if (sequence == -1 || static_cast<uint64_t>(sequence) == writer->op->nextSequence.load(std::memory_order_acquire)) writer->op->writeBuffer(writer->buffer, sequence, false);
}
//---------------------------------------------------------------------------
void FileOutputOperator::Writer::destroy(Writer* writer)
// A writer without chunks has written everything, but an ordered one that
// never wrote (chunk size 0) still passes its turn on. The turn only moves
// forward, so a turn at or before the writer's sequence was not passed yet.
// In a canceled transaction (a failed morsel cancels it) an earlier turn
// may never come: the run fails, and waiting would not end when the writer
// of that turn is destroyed after this one, so the part is dropped.
{
    int64_t sequence = writer->sequence;
    uint64_t next = writer->op->nextSequence.load(std::memory_order_acquire);
    Transaction* transaction = currentTransaction();
    if (sequence >= 0 && next < static_cast<uint64_t>(sequence) && transaction && transaction->canceled.load()) {
        writer->buffer.clear();
    } else if (writer->buffer.getHead()) {
        flush(writer);
    } else if (sequence >= 0 && next <= static_cast<uint64_t>(sequence)) {
        writer->op->writeBuffer(writer->buffer, sequence, true);
    }
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor FileOutputOperator::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &FileOutputOperator::init, 0);
const RuntimeFunctionDescriptor FileOutputOperator::Descriptors::flush = RuntimeFunctionDescriptor::describe("flush", &FileOutputOperator::flush, 0);
const RuntimeFunctionDescriptor FileOutputOperator::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &FileOutputOperator::destroy, 0);
const RuntimeFunctionDescriptor FileOutputOperator::Descriptors::writerInit = RuntimeFunctionDescriptor::describe("init", &FileOutputOperator::Writer::init, 0);
const RuntimeFunctionDescriptor FileOutputOperator::Descriptors::writerFlush = RuntimeFunctionDescriptor::describe("flush", &FileOutputOperator::Writer::flush, 0);
const RuntimeFunctionDescriptor FileOutputOperator::Descriptors::writerFlushIfNeeded = RuntimeFunctionDescriptor::describe("flushIfNeeded", &FileOutputOperator::Writer::flushIfNeeded, 0);
const RuntimeFunctionDescriptor FileOutputOperator::Descriptors::writerDestroy = RuntimeFunctionDescriptor::describe("destroy", &FileOutputOperator::Writer::destroy, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
