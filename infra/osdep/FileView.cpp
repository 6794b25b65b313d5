#include "infra/osdep/FileView.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/util/RuntimeException.hpp"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
void* mapFile(int descriptor, uint64_t length, bool writable, bool hugeFolios)
// A shared mapping of a file; null on failure (printed). Huge folios are
// only advice: without transparent huge pages nothing changes
{
    void* address = mmap(nullptr, length, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, descriptor, 0);
    if (address == MAP_FAILED) {
        perror("mmap");
        return nullptr;
    }
    if (hugeFolios) madvise(address, length, MADV_HUGEPAGE);
    return address;
}
//---------------------------------------------------------------------------
bool reserveBlocks(int descriptor, uint64_t from, uint64_t to, bool& lackedSpace)
// Allocates the blocks of a file range that is written through a shared
// mapping. A hole has none: a store that finds the file system full faults
// with SIGBUS, which ends the process, where a reservation fails here and
// fails its statement. A file system that cannot reserve keeps the holes
{
    if (to <= from) return true;
    int result;
    while ((result = ::fallocate(descriptor, 0, static_cast<off_t>(from), static_cast<off_t>(to - from))) && errno == EINTR) {
    }
    if (!result || errno == EOPNOTSUPP || errno == ENOSYS) return true;
    lackedSpace = errno == ENOSPC || errno == EDQUOT;
    perror("fallocate");
    return false;
}
//---------------------------------------------------------------------------
void copyMapping(void* target, const void* source, uint64_t length)
// Copies a mapping into the one that replaces it. Holders may change words
// of the old mapping in place, atomically, while it is copied (the reader
// count of a tile): those words are read atomically. A change after its
// word was copied stays in the old mapping, where its holder undoes it;
// everything else is written under the lock that the growth holds.
{
    auto* to = static_cast<uint64_t*>(target);
    auto* from = static_cast<const uint64_t*>(source);
    uint64_t words = length / sizeof(uint64_t);
    for (uint64_t index = 0; index < words; ++index) to[index] = __atomic_load_n(from + index, __ATOMIC_RELAXED);
    memcpy(to + words, from + words, length % sizeof(uint64_t));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void* mapAnonymousMemory(uint64_t length)
// An anonymous private mapping without reservation: memory is committed
// page by page as it is touched, so a large area reserved up front (a
// stream's ring buffer) is neither charged nor refused by the kernel's
// overcommit heuristic
{
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (address == MAP_FAILED) {
        perror("mmap");
        return nullptr;
    }
    return address;
}
//---------------------------------------------------------------------------
FileViewMapping::FileViewMapping(void* address, uint64_t length, uint64_t version)
    : address(static_cast<char*>(address)), length(length), version(version)
// Constructor
{
}
//---------------------------------------------------------------------------
FileViewMapping::~FileViewMapping()
// Destructor
{
    if (address) munmap(address, length.load(std::memory_order_relaxed));
}
//---------------------------------------------------------------------------
FileView::FileView()
// Constructor
{
}
//---------------------------------------------------------------------------
FileView::~FileView()
// Destructor
{
    close();
}
//---------------------------------------------------------------------------
std::shared_ptr<FileViewMapping> FileView::mapping() const
// A snapshot of the current mapping
{
    std::unique_lock lock(currentMutex);
    return current;
}
//---------------------------------------------------------------------------
std::shared_ptr<FileViewMapping> FileView::replace(std::shared_ptr<FileViewMapping> mapping)
// Swap the current mapping
{
    std::unique_lock lock(currentMutex);
    current.swap(mapping);
    return mapping;
}
//---------------------------------------------------------------------------
void FileView::publish(void* address, uint64_t length)
// Make a new mapping the current one
{
    // The old mapping is released outside the lock; its last holder unmaps it
    replace(std::make_shared<FileViewMapping>(address, length, version()));
}
//---------------------------------------------------------------------------
bool FileView::open(const std::string& path, bool writable)
// Map an existing file
{
    close();
    this->path = path;
    if (auto* file = InMemoryFileRegistry::lookup(path, false)) {
        if (!file->isPresent()) return false;
        std::lock_guard lock(file->mutex);
        void* address = nullptr;
        if (!file->contents.empty()) {
            if (!(address = mapAnonymousMemory(file->contents.size()))) return false;
            memcpy(address, file->contents.data(), file->contents.size());
        }
        publish(address, file->contents.size());
        writeBack = writable;
        return true;
    }

    int opened = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (opened < 0) {
        perror("open");
        return false;
    }
    return mapDescriptor(opened, writable);
}
//---------------------------------------------------------------------------
bool FileView::adopt(int opened, const std::string& path)
// Map a file that the caller opened read-only
{
    close();
    this->path = path;
    return mapDescriptor(opened, false);
}
//---------------------------------------------------------------------------
bool FileView::mapDescriptor(int opened, bool writable)
// The whole file; the descriptor stays open with the view
{
    descriptor = opened;
    off_t length = lseek(descriptor, 0, SEEK_END);
    void* address = nullptr;
    if (length < 0) perror("lseek");
    if (length < 0 || (length > 0 && !(address = mapFile(descriptor, static_cast<uint64_t>(length), writable, hugeFolios)))) {
        ::close(descriptor);
        descriptor = -1;
        return false;
    }
    publish(address, static_cast<uint64_t>(length));
    return true;
}
//---------------------------------------------------------------------------
bool FileView::create(const std::string& path, uint64_t length)
// Create a new file and map it writable
{
    close();
    this->path = path;
    if (auto* file = InMemoryFileRegistry::lookup(path, true)) {
        // The contents are written at close
        file->state = InMemoryFile::State::Present;
        void* address = nullptr;
        if (length && !(address = mapAnonymousMemory(length))) return false;
        publish(address, length);
        writeBack = true;
        return true;
    }

    lackedSpace = false;
    unlink(path.c_str());
    descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    if (descriptor < 0) {
        perror("open");
        return false;
    }
    void* address = nullptr;
    bool sized = !::ftruncate(descriptor, static_cast<off_t>(length));
    if (!sized) perror("ftruncate");
    if (!sized || !reserveBlocks(descriptor, 0, length, lackedSpace) || (length && !(address = mapFile(descriptor, length, true, hugeFolios)))) {
        ::close(descriptor);
        descriptor = -1;
        return false;
    }
    publish(address, length);
    return true;
}
//---------------------------------------------------------------------------
bool FileView::createAnonymous(uint64_t length)
// Map an anonymous region
{
    close();
    path.clear();
    void* address = nullptr;
    if (length && !(address = mapAnonymousMemory(length))) return false;
    publish(address, length);
    return true;
}
//---------------------------------------------------------------------------
bool FileView::grow(uint64_t length)
// Extend the view, in place when possible
{
    auto old = mapping();
    if (!old) return false;
    uint64_t oldLength = old->getLength();
    if (oldLength >= length) return false;
    lackedSpace = false;
    if (descriptor >= 0 && ::ftruncate(descriptor, static_cast<off_t>(length))) {
        perror("ftruncate");
        return false;
    }
    if (descriptor >= 0 && !reserveBlocks(descriptor, oldLength, length, lackedSpace)) {
        // The file keeps the length of its mapping
        if (::ftruncate(descriptor, static_cast<off_t>(oldLength))) perror("ftruncate");
        return false;
    }
    // In place, readers keep their addresses and see the larger length
    if (old->address && mremap(old->address, oldLength, length, 0) != MAP_FAILED) {
        if (hugeFolios && descriptor >= 0) madvise(old->address, length, MADV_HUGEPAGE);
        old->length.store(length, std::memory_order_release);
        return true;
    }

    void* address = descriptor >= 0 ? mapFile(descriptor, length, true, hugeFolios) : mapAnonymousMemory(length);
    if (!address) return false;
    versionCounter.fetch_add(1, std::memory_order_acq_rel);
    // A file mapping shows the file's bytes already; only anonymous ones copy
    if (descriptor < 0 && oldLength) copyMapping(address, old->address, oldLength);
    publish(address, length);
    return true;
}
//---------------------------------------------------------------------------
int32_t FileView::failureState() const
// Space, else an input/output failure
{
    return lackedSpace ? sqlstate::DiskFull : sqlstate::SystemError;
}
//---------------------------------------------------------------------------
uint64_t FileView::currentFileLength() const
// fstat of the kept descriptor
{
    struct stat status;
    if (descriptor >= 0 && !fstat(descriptor, &status)) return static_cast<uint64_t>(status.st_size);
    auto current = mapping();
    return current ? current->getLength() : 0;
}
//---------------------------------------------------------------------------
void FileView::takeHugeFolios()
// The current mapping and every later one
{
    if (hugeFolios) return;
    hugeFolios = true;
    auto current = mapping();
    if (descriptor >= 0 && current && current->address) madvise(current->address, current->getLength(), MADV_HUGEPAGE);
}
//---------------------------------------------------------------------------
void FileView::close()
// Release the mapping; an in-memory file receives the mapped bytes
{
    auto old = mapping();
    if (old && writeBack && !path.empty()) {
        if (auto* file = InMemoryFileRegistry::lookup(path, false)) {
            std::lock_guard lock(file->mutex);
            uint64_t length = old->getLength();
            file->contents.resize(length);
            if (length) memcpy(file->contents.data(), old->address, length);
        }
    }
    replace(nullptr);
    writeBack = false;
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
