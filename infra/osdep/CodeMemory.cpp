#include "infra/osdep/CodeMemory.hpp"
#include "infra/util/RuntimeException.hpp"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define TALVO_DISCARD_TRANSLATIONS(address, length) VALGRIND_DISCARD_TRANSLATIONS(address, length)
#else
#define TALVO_DISCARD_TRANSLATIONS(address, length)
#endif
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The size of a shared chunk
constexpr uint64_t chunkSize = uint64_t(8) << 20;
/// Blocks above this size get mappings of their own
constexpr uint64_t largestSharedBlock = chunkSize / 4;
/// Blocks start on cache lines
constexpr uint64_t blockAlignment = 64;
/// The page size the mappings are rounded to
constexpr uint64_t pageSize = 4096;
//---------------------------------------------------------------------------
/// The XX000 error of a failed mapping call, with the system's reason
[[noreturn]] void raiseMappingError(const char* call, int error)
// The message names the call
{
    throw RuntimeException(sqlstate::InternalError, std::string("could not map memory for generated code: ") + call + " failed: " + std::strerror(error));
}
//---------------------------------------------------------------------------
/// A memory file mapped twice; its free list is guarded by the store's mutex
struct Chunk {
    /// The read-write view
    uint8_t* writable = nullptr;
    /// The read-execute view
    uint8_t* executable = nullptr;
    /// The size of both views
    uint64_t size = 0;
    /// The bytes handed out
    uint64_t used = 0;
    /// The free ranges: offset -> length, never adjacent to each other
    std::map<uint64_t, uint64_t> freeRanges;
    /// Does it hold a single large block?
    bool dedicated = false;

    /// Destructor; unmaps both views
    ~Chunk() {
        if (writable) munmap(writable, size);
        if (executable) munmap(executable, size);
    }
};
//---------------------------------------------------------------------------
/// Maps a memory file of the size twice; null when the system refuses
std::unique_ptr<Chunk> mapChunk(uint64_t size)
// The file is closed at once: the mappings keep it
{
    unsigned flags = MFD_CLOEXEC;
#ifdef MFD_EXEC
    flags |= MFD_EXEC;
#endif
    int descriptor = memfd_create("talvo_code", flags);
    if (descriptor < 0) return nullptr;
    auto chunk = std::make_unique<Chunk>();
    chunk->size = size;
    bool mapped = false;
    if (ftruncate(descriptor, static_cast<off_t>(size)) == 0) {
        void* writable = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
        if (writable != MAP_FAILED) chunk->writable = static_cast<uint8_t*>(writable);
        void* executable = mmap(nullptr, size, PROT_READ | PROT_EXEC, MAP_SHARED, descriptor, 0);
        if (executable != MAP_FAILED) chunk->executable = static_cast<uint8_t*>(executable);
        mapped = chunk->writable && chunk->executable;
    }
    close(descriptor);
    if (!mapped) return nullptr;
    return chunk;
}
//---------------------------------------------------------------------------
/// The chunks of the process
struct CodeStore {
    /// Guards everything below
    std::mutex mutex;
    /// The shared chunks and the dedicated ones
    std::vector<std::unique_ptr<Chunk>> chunks;
    /// Set once the system refused a double mapping: blocks are then plain mappings
    bool plainMappings = false;

    /// Takes a block of size bytes from a shared chunk, mapping a new one when none has room
    CodeBlock takeShared(uint64_t size);
    /// Gives a block back to its chunk; an emptied chunk goes unless it is the last shared one
    void giveBack(CodeBlock& block);
};
//---------------------------------------------------------------------------
CodeBlock CodeStore::takeShared(uint64_t size)
// First fit over the chunks in their order
{
    for (int round = 0; round < 2; ++round) {
        for (auto& chunk : chunks) {
            if (chunk->dedicated) continue;
            for (auto range = chunk->freeRanges.begin(); range != chunk->freeRanges.end(); ++range) {
                if (range->second < size) continue;
                uint64_t offset = range->first, rest = range->second - size;
                chunk->freeRanges.erase(range);
                if (rest) chunk->freeRanges.emplace(offset + size, rest);
                chunk->used += size;
                return CodeBlock{chunk->writable + offset, chunk->executable + offset, size, chunk.get()};
            }
        }
        if (round) break;
        std::unique_ptr<Chunk> fresh = mapChunk(chunkSize);
        if (!fresh) {
            plainMappings = true;
            return {};
        }
        fresh->freeRanges.emplace(0, chunkSize);
        chunks.push_back(std::move(fresh));
    }
    return {};
}
//---------------------------------------------------------------------------
void CodeStore::giveBack(CodeBlock& block)
// The range merges with free neighbours on both sides
{
    auto* chunk = static_cast<Chunk*>(block.chunk);
    auto owner = std::find_if(chunks.begin(), chunks.end(), [chunk](const std::unique_ptr<Chunk>& candidate) { return candidate.get() == chunk; });
    if (owner == chunks.end()) return;
    if (chunk->dedicated) {
        chunks.erase(owner);
        return;
    }
    uint64_t offset = static_cast<uint64_t>(block.executable - chunk->executable), length = block.size;
    auto next = chunk->freeRanges.lower_bound(offset);
    if (next != chunk->freeRanges.end() && offset + length == next->first) {
        length += next->second;
        next = chunk->freeRanges.erase(next);
    }
    if (next != chunk->freeRanges.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == offset) {
            offset = previous->first;
            length += previous->second;
            chunk->freeRanges.erase(previous);
        }
    }
    chunk->freeRanges.emplace(offset, length);
    chunk->used -= block.size;
    if (chunk->used) return;
    // An empty chunk is kept only while it is the only shared one
    for (auto& other : chunks)
        if (other.get() != chunk && !other->dedicated) {
            chunks.erase(owner);
            return;
        }
}
//---------------------------------------------------------------------------
/// The store; never destroyed, as code may run until the process ends
CodeStore& codeStore()
// Created at first use
{
    static CodeStore* store = new CodeStore();
    return *store;
}
//---------------------------------------------------------------------------
/// A block in an anonymous mapping of its own, read-write until sealed
CodeBlock mapPlainBlock(uint64_t size)
// Raises when the mapping fails
{
    uint64_t mapped = (size + pageSize - 1) / pageSize * pageSize;
    void* start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) raiseMappingError("mmap", errno);
    auto* bytes = static_cast<uint8_t*>(start);
    return CodeBlock{bytes, bytes, mapped, nullptr};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CodeBlock CodeMemory::allocate(uint64_t size)
// Shared chunks for ordinary blocks, a chunk of its own for a large one
{
    uint64_t rounded = (size + blockAlignment - 1) / blockAlignment * blockAlignment;
    CodeStore& store = codeStore();
    {
        std::lock_guard lock(store.mutex);
        if (!store.plainMappings) {
            if (rounded <= largestSharedBlock) {
                CodeBlock block = store.takeShared(rounded);
                if (block.chunk) return block;
            } else {
                uint64_t mapped = (rounded + pageSize - 1) / pageSize * pageSize;
                if (std::unique_ptr<Chunk> own = mapChunk(mapped)) {
                    own->dedicated = true;
                    own->used = mapped;
                    CodeBlock block{own->writable, own->executable, mapped, own.get()};
                    store.chunks.push_back(std::move(own));
                    return block;
                }
                store.plainMappings = true;
            }
        }
    }
    return mapPlainBlock(rounded);
}
//---------------------------------------------------------------------------
void CodeMemory::seal(CodeBlock& block)
// A double-mapped block runs as it is; a plain one loses its write right.
// The processor sees a block's new bytes at once, but a binary translator
// (valgrind) would run what it translated of the block's earlier code:
// told here, where its client requests are known at build time
{
    TALVO_DISCARD_TRANSLATIONS(block.executable, block.size);
    if (block.chunk || !block.executable) return;
    if (mprotect(block.executable, block.size, PROT_READ | PROT_EXEC) != 0) {
        int error = errno;
        munmap(block.executable, block.size);
        block = {};
        raiseMappingError("mprotect", error);
    }
}
//---------------------------------------------------------------------------
void CodeMemory::release(CodeBlock& block)
// Back to the chunk, or unmapped
{
    if (!block.executable) return;
    if (block.chunk) {
        CodeStore& store = codeStore();
        std::lock_guard lock(store.mutex);
        store.giveBack(block);
    } else {
        munmap(block.executable, block.size);
    }
    block = {};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
