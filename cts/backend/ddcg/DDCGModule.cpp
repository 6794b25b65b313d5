#include "cts/backend/ddcg/DDCGModule.hpp"
#include "infra/util/RuntimeException.hpp"
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mman.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The XX000 error of a failed mapping call, with the system's reason
[[noreturn]] void raiseMappingError(const char* call, int error) {
    throw RuntimeException(sqlstate::InternalError, std::string("DDCGBackend could not map its code: ") + call + " failed: " + std::strerror(error));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
DDCGModule::DDCGModule() = default;
//---------------------------------------------------------------------------
DDCGModule::~DDCGModule()
// The unwinder must forget the records before the code they describe goes
{
    unwind.deregisterRecords();
    if (mappingStart) munmap(mappingStart, static_cast<size_t>(mappingEnd - mappingStart));
}
//---------------------------------------------------------------------------
void DDCGModule::mapCode()
// Never writable and executable at once: written read-write, then switched
// to read-execute. Empty code maps nothing.
{
    uint64_t length = code.offset();
    if (!length) return;
    auto size = static_cast<size_t>((length + 4095) / 4096 * 4096);
    void* start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) raiseMappingError("mmap", errno);
    std::memcpy(start, code.data(), length);
    if (mprotect(start, size, PROT_READ | PROT_EXEC) != 0) {
        int error = errno;
        munmap(start, size);
        raiseMappingError("mprotect", error);
    }
    mappingStart = static_cast<uint8_t*>(start);
    mappingEnd = mappingStart + size;
}
//---------------------------------------------------------------------------
void* DDCGModule::findEntry(uint32_t functionId) const
// Filled only by a compile that succeeded
{
    auto* node = functionMap.find(functionId);
    return node ? node->value : nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
