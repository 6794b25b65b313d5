#include "infra/osdep/MemoryBudget.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static constexpr const char memoryBudgetSource[] = "infra/osdep/MemoryBudget";
//---------------------------------------------------------------------------
void MemoryBudget::startStatement(uint64_t limitBytes)
// The peak starts at what is held already
{
    setLimit(limitBytes);
    peak.store(used.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
void MemoryBudget::raiseExceeded(uint64_t bound) const
// The message names the limit
{
    throw RuntimeException(sqlstate::OutOfMemory, formatText(sourceMessage(memoryBudgetSource, exceededMessage), formatSizeSetting(bound)));
}
//---------------------------------------------------------------------------
void MemoryBudget::charge(uint64_t bytes)
// Adds first, so that concurrent charges see each other; a charge that
// passes the limit (or wraps) is taken back before the error, here and, when
// the wider account refuses it, there
{
    uint64_t bound = limit.load(std::memory_order_relaxed);
    uint64_t total = used.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (total > bound || total < bytes) [[unlikely]] {
        used.fetch_sub(bytes, std::memory_order_relaxed);
        noteExhausted();
        raiseExceeded(bound);
    }
    if (shared) {
        try {
            shared->charge(bytes);
        } catch (...) {
            used.fetch_sub(bytes, std::memory_order_relaxed);
            noteExhausted();
            throw;
        }
    }
    raisePeak(total);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
