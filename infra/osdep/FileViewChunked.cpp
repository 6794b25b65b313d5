/*
 * Keeps an anonymous region as a chain of mappings whose bytes never change address. The shared
 * head owns the chain through the next links, while tail is a bare pointer into it and has to be
 * reset whenever head is replaced. Growth touches the tail alone; clearing starts a new chain and
 * leaves the old one to whoever still holds its head.
 */
#include "infra/osdep/FileViewChunked.hpp"
#include "infra/osdep/FileView.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/RuntimeException.hpp"
#include <sys/mman.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
FileViewChunk::FileViewChunk(void* address, uint64_t length)
    : address(static_cast<char*>(address)), length(length)
// Constructor
{
}
//---------------------------------------------------------------------------
FileViewChunk::~FileViewChunk()
// Destructor
{
    if (address) munmap(address, length.load(std::memory_order_relaxed));
}
//---------------------------------------------------------------------------
FileViewChunked::~FileViewChunked()
// Destructor
{
}
//---------------------------------------------------------------------------
bool FileViewChunked::create(uint64_t length)
// Map one chunk
{
    void* address = nullptr;
    if (length && !(address = mapAnonymousMemory(length))) return false;
    head = std::make_shared<FileViewChunk>(address, length);
    tail = head.get();
    return true;
}
//---------------------------------------------------------------------------
bool FileViewChunked::grow(uint64_t length, uint64_t& used)
// Extend the last chunk, or start a new one
{
    if (!tail) return false;
    uint64_t oldLength = tail->getLength();
    if (oldLength >= length) return false;
    // Without MREMAP_MAYMOVE the call fails rather than relocate the chunk when the addresses
    // behind it are taken.
    if (tail->address && mremap(tail->address, oldLength, length, 0) != MAP_FAILED) {
        // Stored after the mapping was extended, so a reader that acquires the new length finds
        // those bytes mapped.
        tail->length.store(length, std::memory_order_release);
        return true;
    }
    void* address = mapAnonymousMemory(length);
    if (!address) return false;
    // The new chunk gets the full length, not the difference: growing 4096 to 8192 bytes this way
    // leaves 12288 mapped.
    tail->next = std::make_unique<FileViewChunk>(address, length);
    tail = tail->next.get();
    used = 0;
    return true;
}
//---------------------------------------------------------------------------
void FileViewChunked::clear()
// Replace all chunks by one fresh chunk
{
    uint64_t length = head ? head->getLength() : 0;
    void* address = nullptr;
    if (length && !(address = mapAnonymousMemory(length)))
        throw RuntimeException(sqlstate::SystemError, sourceMessage("infra/osdep/FileViewChunked", "unable to clear chunked file"));
    // Reached only once the new mapping exists, so a throw leaves the old chain in place.
    head = std::make_shared<FileViewChunk>(address, length);
    tail = head.get();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
