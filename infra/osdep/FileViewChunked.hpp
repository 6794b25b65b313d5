#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// One chunk of a chunked file view; owns the chunks after it
class FileViewChunk {
    friend class FileViewChunked;

    /// The first byte, null for an empty chunk
    char* const address;
    /// The mapped bytes; atomic, since an in-place growth extends it under readers
    std::atomic<uint64_t> length;
    /// The following chunk
    std::unique_ptr<FileViewChunk> next;

    public:
    /// Constructor; takes over a mapping of length bytes at address
    FileViewChunk(void* address, uint64_t length);
    /// Destructor; unmaps the chunk, then destroys the chunks after it
    ~FileViewChunk();
    FileViewChunk(const FileViewChunk&) = delete;
    FileViewChunk& operator=(const FileViewChunk&) = delete;

    /// The first byte, null for an empty chunk
    char* getAddress() const { return address; }
    /// The mapped bytes
    uint64_t getLength() const { return length.load(std::memory_order_acquire); }
    /// The following chunk or null
    FileViewChunk* getNext() const { return next.get(); }
};
//---------------------------------------------------------------------------
/// An anonymous region that grows without ever moving data: when the last
/// chunk cannot grow in place, a new chunk is started behind it and the old
/// ones stay mapped. Grown by one thread at a time.
class FileViewChunked {
    /// The first chunk, owning the chain
    std::shared_ptr<FileViewChunk> head;
    /// The last chunk, where growth happens; null before create
    FileViewChunk* tail = nullptr;

    public:
    /// Constructor; no chunk
    FileViewChunked() = default;
    /// Destructor; releases the chain
    ~FileViewChunked();
    FileViewChunked(const FileViewChunked&) = delete;
    FileViewChunked& operator=(const FileViewChunked&) = delete;

    /// Maps one chunk of length bytes
    bool create(uint64_t length);
    /// Extends the last chunk to length bytes, in place or by a new chunk of
    /// length bytes (which sets used to 0); false when the last chunk already
    /// was that long or mapping failed
    bool grow(uint64_t length, uint64_t& used);
    /// Replaces all chunks by one fresh chunk of the first chunk's length;
    /// throws when the mapping fails
    void clear();

    /// The first chunk; holding it keeps the whole chain mapped
    std::shared_ptr<FileViewChunk> getHead() const { return head; }
    /// The last chunk
    FileViewChunk* getTail() const { return tail; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
