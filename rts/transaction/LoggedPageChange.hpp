#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExclusiveGuard;
class LogRecordWriter;
class OptimisticGuard;
class SharedGuard;
//---------------------------------------------------------------------------
/// Logs a change of the exclusively latched page in the open record, whose
/// payload (at least 8 bytes, reserved by the caller) begins with the page
/// id, written here; the page takes the record's LSN, which rises above
/// the page's previous LSN. The page counts as dirty from here on, before
/// the record can become durable, so that no checkpoint pass that starts
/// behind the record finds the page clean. The caller releases with a
/// modifying release and the ticket that finishing the record returns.
void logPageChange(ExclusiveGuard& guard, LogRecordWriter& writer);
/// As logPageChange for a change that moves content of the source page
/// onto the guarded page: the LSN rises above the source's page LSN as
/// well, so that every later record about the moved content gets an LSN
/// above its records on the source page (a rollback and recovery undo the
/// records of several threads in LSN order)
void logPageMove(ExclusiveGuard& guard, const ExclusiveGuard& source, LogRecordWriter& writer);
/// Logs the change in the open record (logPageChange), publishes it and
/// releases the guard modified with its flush ticket; returns the new
/// optimistic version
uint64_t releaseLogged(ExclusiveGuard& guard, LogRecordWriter& writer);
/// As releaseLogged; the target takes the frame and the new version
void downgradeLogged(ExclusiveGuard& guard, OptimisticGuard& target, LogRecordWriter& writer);
/// Logs the change in the open record, publishes it and downgrades the
/// guard to the (empty) target with its flush ticket
void downgradeLoggedToShared(ExclusiveGuard& guard, SharedGuard& target, LogRecordWriter& writer);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
