#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// What a transaction brings to the visibility of stored versions and
/// index entries: its id, its snapshot and the bulk-load epoch it sees
struct TransactionView {
    /// The transaction id; versions it wrote carry it until it commits
    uint64_t transactionId = 0;
    /// The last commit timestamp the transaction sees
    uint64_t startTimestamp = 0;
    /// The newest bulk-load epoch the transaction sees
    uint64_t bulkLoadEpoch = 0;

    /// The view of the calling thread's current transaction
    static TransactionView current();
    /// Is a version stamped with timestamp visible?
    bool sees(uint64_t timestamp) const { return timestamp == transactionId || timestamp <= startTimestamp; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
