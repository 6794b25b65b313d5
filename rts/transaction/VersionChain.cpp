#include "rts/transaction/VersionChain.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Marks a detached part of a chain unlinked
void markUnlinked(VersionRecord* record)
// Follows the links of the detached records
{
    for (; record; record = record->next.load(std::memory_order_acquire)) record->chain.store(nullptr, std::memory_order_release);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void VersionChain::push(VersionRecord* record)
// Link the record in front of the current head by compare-and-swap
{
    record->chain.store(this, std::memory_order_relaxed);
    VersionRecord* current = head.load(std::memory_order_relaxed);
    do {
        record->next.store(current, std::memory_order_relaxed);
    } while (!head.compare_exchange_weak(current, record, std::memory_order_acq_rel, std::memory_order_relaxed));
}
//---------------------------------------------------------------------------
void VersionChain::prune(uint64_t horizon)
// Detach at the first record below the horizon; a concurrent push or prune
// that changed a link makes it start over
{
    while (true) {
        VersionRecord* record = head.load(std::memory_order_acquire);
        if (!record) return;
        if (record->timestamp() < horizon) {
            if (head.compare_exchange_strong(record, nullptr, std::memory_order_acq_rel)) {
                markUnlinked(record);
                return;
            }
            continue;
        }
        bool restart = false;
        while (VersionRecord* older = record->next.load(std::memory_order_acquire)) {
            if (older->timestamp() < horizon) {
                if (record->next.compare_exchange_strong(older, nullptr, std::memory_order_acq_rel)) {
                    markUnlinked(older);
                    return;
                }
                restart = true;
                break;
            }
            record = older;
        }
        if (!restart) return;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
