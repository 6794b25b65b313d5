#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Transaction;
//---------------------------------------------------------------------------
/// Undoes every record a rolling-back transaction logged, newest first
/// across its thread parts (descending LSN, the order recovery uses), in the
/// transaction's context: from the rings of its threads' log buffers when
/// they still hold all of it, else from the log files. The undo handlers
/// write compensation records, which advance the transaction's lastLsn
/// (raised by the caller to the maximum over its parts first). A
/// transaction that logged nothing needs nothing.
void rollbackFromLog(Transaction& transaction);
/// The ring path: copies the transaction's records out of the rings of its
/// parts' log buffers, then undoes them. False, with nothing undone, when a
/// ring no longer holds all of a part's records (a record went to a private
/// block, the ring wrapped before or during the copy, the part's thread has
/// exited).
bool rollbackFromBuffers(Transaction& transaction);
/// The file path: waits until everything published is durable, reads the
/// transaction's records from the log files from its log start position
/// on, then undoes them. A log file that cannot be read ends the process
/// ("fatal error: unable to read log for transaction rollback", exit status
/// 1): the transaction cannot be undone, so the database must recover.
void rollbackFromFiles(Transaction& transaction);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
