#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Transaction;
//---------------------------------------------------------------------------
/// Undoes every record a rolling-back transaction logged, newest first
/// across its thread parts, through the log; the undo handlers write
/// compensation records, which advance the transaction's lastLsn. A
/// transaction that logged nothing (its lastLsn, the maximum over its
/// parts, is noLsn) needs nothing. Until undo from the log exists, any
/// other transaction raises XX000 "rollback not available".
void rollbackFromLog(Transaction& transaction);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
