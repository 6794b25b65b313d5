#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/ChunkedBuffer.hpp"
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStream;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// Streams the bytes a query produces (csv or text lines) into a file, or
/// to standard output without a file name. Every worker collects output in
/// its Writer's buffer and hands whole buffers over, which are written under
/// the mutex, so the output of one hand-over is contiguous; writers with a
/// sequence number write in the order of their numbers. The operator's own
/// buffer takes output made outside the writers (a header).
struct FileOutputOperator {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The per-worker writer
    struct Writer;

    /// The stream written to; ownedStream or standard output
    OutputStream* stream;
    /// The operator's own output
    ChunkedBuffer buffer;
    /// The stream when it is a file: a ServerFile, unbuffered
    std::unique_ptr<OutputStream> ownedStream;
    /// The file name; empty for standard output
    std::string fileName;
    /// Guards the stream and nextSequence's changes
    std::mutex mutex;
    /// The sequence number whose turn it is; changed under the mutex
    std::atomic<uint64_t> nextSequence{0};
    /// Signalled under the mutex when the turn passes on; ordered writers
    /// wait on it for their turn
    std::condition_variable turnPassed;
    /// The chunk size writers preallocate; the base of the flush threshold
    uint32_t chunkSize;

    /// Constructor; the stream is not open yet
    FileOutputOperator(std::string fileName, uint32_t chunkSize);
    /// Destructor; closes the file, dropping unflushed output of the own buffer
    ~FileOutputOperator();

    /// Opens the file or standard output and preallocates the own buffer;
    /// "could not open file {0} for writing" (58030) when that fails
    void open();
    /// Writes the buffer's chunks to the stream as part sequence (-1:
    /// unordered), passing the turn on when advance is set; the buffer keeps
    /// one empty chunk of its former capacity. A failed write raises
    /// "could not write to file {0}: {1}" (58030) with the system's reason.
    /// An ordered part waits for its turn until the current transaction is
    /// canceled (a failed morsel never passes its turn on), then raises the
    /// cancellation.
    void writeBuffer(ChunkedBuffer& target, int64_t sequence, bool advance);

    /// Constructs the operator in storage and opens it; a name of length 0
    /// selects standard output. A failed open leaves an operator for destroy.
    static void init(FileOutputOperator* op, const char* fileName, uint64_t fileNameLength, uint32_t chunkSize);
    /// Writes the own buffer as part 0 without passing the turn on
    static void flush(FileOutputOperator* op);
    /// Drops the own buffer's chunks and closes the stream
    static void destroy(FileOutputOperator* op);
};
//---------------------------------------------------------------------------
/// The output of one worker
struct FileOutputOperator::Writer {
    /// The operator
    FileOutputOperator* op;
    /// The worker's output
    ChunkedBuffer buffer;
    /// -1 = unordered; s >= 0 = this output is part s
    int64_t sequence;

    /// Constructs a writer in storage with one chunk of the operator's chunk size
    static void init(Writer* writer, FileOutputOperator* op);
    /// Writes the buffer, passing the turn on, and returns its chunks
    static void flush(Writer* writer);
    /// Writes early when at most a 32nd of the chunk size is left in the tail chunk
    static void flushIfNeeded(Writer* writer);
    /// Flushes when the buffer holds chunks; an ordered writer that never
    /// wrote still passes its turn on. In a canceled transaction an ordered
    /// part whose turn has not come is dropped without waiting.
    static void destroy(Writer* writer);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of FileOutputOperator
struct FileOutputOperator::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor flush;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor writerInit;
    static const RuntimeFunctionDescriptor writerFlush;
    static const RuntimeFunctionDescriptor writerFlushIfNeeded;
    static const RuntimeFunctionDescriptor writerDestroy;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
