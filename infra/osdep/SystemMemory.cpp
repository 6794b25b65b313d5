#include "infra/osdep/SystemMemory.hpp"
#include <algorithm>
#include <cstddef>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
//---------------------------------------------------------------------------
/// jemalloc's control interface; null when jemalloc is not linked in
extern "C" int mallctl(const char* name, void* oldValue, size_t* oldLength, void* newValue, size_t newLength) __attribute__((weak));
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// No limit
constexpr uint64_t noLimit = ~uint64_t(0);
//---------------------------------------------------------------------------
/// The text of a small file (of the proc or cgroup file systems, whose
/// sizes are unknown in advance); empty when it cannot be read
std::string readSmallFile(const std::string& path)
// Reads until the end, at most 64 KiB
{
    std::string text;
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return text;
    char buffer[4096];
    while (text.size() < 65536) {
        ssize_t count = read(descriptor, buffer, sizeof(buffer));
        if (count <= 0) break;
        text.append(buffer, static_cast<size_t>(count));
    }
    close(descriptor);
    return text;
}
//---------------------------------------------------------------------------
/// The limit a cgroup file holds: a decimal number; "max", an unreadable
/// file or anything else is no limit
uint64_t readLimitFile(const std::string& path)
// Digits up to the line end
{
    std::string text = readSmallFile(path);
    uint64_t value = 0;
    size_t index = 0;
    for (; index < text.size() && text[index] >= '0' && text[index] <= '9'; ++index)
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, static_cast<uint64_t>(text[index] - '0'), &value)) return noLimit;
    if (!index || (index < text.size() && text[index] != '\n')) return noLimit;
    return value;
}
//---------------------------------------------------------------------------
/// The smallest limit in the file of the group directory and of the directories above it up to base
uint64_t smallestLimitUpwards(const std::string& base, std::string_view groupPath, const char* fileName)
// Cuts the last component off the path until it is empty
{
    uint64_t limit = noLimit;
    while (true) {
        while (!groupPath.empty() && groupPath.back() == '/') groupPath.remove_suffix(1);
        limit = std::min(limit, readLimitFile(base + std::string(groupPath) + "/" + fileName));
        if (groupPath.empty()) return limit;
        size_t slash = groupPath.rfind('/');
        groupPath = slash == std::string_view::npos ? std::string_view() : groupPath.substr(0, slash);
    }
}
//---------------------------------------------------------------------------
/// Whether a comma-separated controller list names the memory controller
bool namesMemoryController(std::string_view controllers)
// Compares every item
{
    while (!controllers.empty()) {
        size_t comma = controllers.find(',');
        if (controllers.substr(0, comma) == "memory") return true;
        if (comma == std::string_view::npos) return false;
        controllers.remove_prefix(comma + 1);
    }
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t physicalMemorySize()
// Pages times page size
{
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    return (pages > 0 && pageSize > 0) ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : 0;
}
//---------------------------------------------------------------------------
uint64_t cgroupMemoryLimit(std::string_view membership, const std::string& root)
// Every line is "hierarchy:controllers:path"; v2 has hierarchy 0 and no
// controllers and may be mounted at the root or below "unified"
{
    uint64_t limit = noLimit;
    while (!membership.empty()) {
        size_t end = membership.find('\n');
        std::string_view line = membership.substr(0, end);
        membership.remove_prefix(end == std::string_view::npos ? membership.size() : end + 1);
        size_t first = line.find(':');
        size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        std::string_view hierarchy = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1), path = line.substr(second + 1);
        if (hierarchy == "0" && controllers.empty()) {
            limit = std::min(limit, smallestLimitUpwards(root, path, "memory.max"));
            limit = std::min(limit, smallestLimitUpwards(root + "/unified", path, "memory.max"));
        } else if (namesMemoryController(controllers)) {
            limit = std::min(limit, smallestLimitUpwards(root + "/memory", path, "memory.limit_in_bytes"));
        }
    }
    return limit;
}
//---------------------------------------------------------------------------
uint64_t usableMemorySize()
// A physical size of 0 (unknown) leaves the group's limit
{
    uint64_t physical = physicalMemorySize();
    uint64_t group = cgroupMemoryLimit(readSmallFile("/proc/self/cgroup"), "/sys/fs/cgroup");
    return physical ? std::min(physical, group) : group;
}
//---------------------------------------------------------------------------
void returnFreedMemory()
// Arena 4096 (MALLCTL_ARENAS_ALL) names all arenas
{
    if (mallctl)
        mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
    else
        malloc_trim(0);
}
//---------------------------------------------------------------------------
bool enableBackgroundMemoryReturn()
// A background thread purges decayed memory of every arena. Not under a
// sanitizer: its allocator serves malloc, and jemalloc's threads, started
// behind the sanitizer's back, crash it
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    if (!mallctl) return false;
    // One thread serves every arena, started here: jemalloc would start more
    // as arenas come into use, and where the system refuses them, try again
    // and report each refusal on standard error for as long as it runs
    size_t threads = 1;
    mallctl("max_background_threads", nullptr, nullptr, &threads, sizeof(threads));
    bool enable = true;
    return mallctl("background_thread", nullptr, nullptr, &enable, sizeof(enable)) == 0;
#endif
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
