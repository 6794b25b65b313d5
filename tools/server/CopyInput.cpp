#include "tools/server/CopyInput.hpp"
#include "infra/osdep/MemoryBudget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <cstring>
#include <sys/mman.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char copyInputSource[] = "tools/server/CopyInput";
//---------------------------------------------------------------------------
/// n rounded up to a multiple of the power of two step
constexpr uint64_t roundUp(uint64_t n, uint64_t step) { return (n + step - 1) & ~(step - 1); }
//---------------------------------------------------------------------------
/// The system has no memory for the input
[[noreturn]] void raiseNoMemory()
// As a memory pool's refusal
{
    throw RuntimeException(sqlstate::OutOfMemory, sourceMessage(copyInputSource, "out of memory"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CopyInput::CopyInput()
// The data source reads the whole input
{
    read = &CopyInput::readAll;
}
//---------------------------------------------------------------------------
CopyInput::~CopyInput()
// The mapping and the charge go back
{
    release();
}
//---------------------------------------------------------------------------
CSVScanOperator::Bytes CopyInput::readAll(CSVScanOperator::DataSource* source)
// The source is always a CopyInput
{
    return static_cast<CopyInput*>(source)->view();
}
//---------------------------------------------------------------------------
void CopyInput::start(MemoryBudget* account)
// A fresh mapping of the initial capacity; nothing is charged before data arrives
{
    release();
    void* address = mmap(nullptr, initialCapacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) raiseNoMemory();
    bytes = static_cast<char*>(address);
    mapped = initialCapacity;
    budget = account;
}
//---------------------------------------------------------------------------
void CopyInput::reserve(uint64_t needed)
// The charge first, so that nothing grows past a limit; the mapping at least
// doubles, which remapping does without copying the bytes
{
    uint64_t target = std::max(charged, roundUp(needed, chargeStep));
    if (budget && target > charged) budget->charge(target - charged);
    if (needed > mapped) {
        uint64_t grown = std::max(roundUp(needed, initialCapacity), 2 * mapped);
        void* address = bytes ? mremap(bytes, mapped, grown, MREMAP_MAYMOVE) : mmap(nullptr, grown, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (address == MAP_FAILED) {
            if (budget && target > charged) {
                budget->release(target - charged);
                budget->noteExhausted();
            }
            raiseNoMemory();
        }
        bytes = static_cast<char*>(address);
        mapped = grown;
    }
    charged = target;
}
//---------------------------------------------------------------------------
void CopyInput::append(std::string_view data)
// Grows as the payloads arrive
{
    if (data.empty()) return;
    reserve(length + data.size());
    std::memcpy(bytes + length, data.data(), data.size());
    length += data.size();
}
//---------------------------------------------------------------------------
void CopyInput::release()
// Unmapping hands the pages to the system at once
{
    if (bytes) munmap(bytes, mapped);
    if (budget && charged) budget->release(charged);
    bytes = nullptr;
    length = 0;
    mapped = 0;
    charged = 0;
    budget = nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
