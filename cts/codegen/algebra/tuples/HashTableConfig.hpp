#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// What a hash-table logic is built from: the entry size and how probes and
/// extra slots behave. Passed by reference and only read.
struct HashTableConfig {
    /// Bytes of tuple space per entry (tuple layout size plus extra payload)
    uint64_t entrySize = 0;
    /// The probe goes on after a matching candidate (duplicate keys), with a
    /// cancellation check between candidates
    uint8_t probeAllMatches = 0;
    /// One extra slot (index 0) whose entries only scans return
    uint8_t oneExtraSlot = 0;
    /// Two extra slots (indexes 0 and 1); overrides oneExtraSlot
    uint8_t twoExtraSlots = 0;
    /// Probes are expected to outnumber the entries by far, so that a large
    /// table is worth a filter that turns away absent keys early
    uint8_t filterProbes = 0;

    /// The number of extra slots: 2, 1 or 0
    uint32_t extraSlots() const { return twoExtraSlots ? 2 : (oneExtraSlot ? 1 : 0); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
