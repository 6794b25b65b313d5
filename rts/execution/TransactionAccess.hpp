#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExecutionTrace;
class Transaction;
//---------------------------------------------------------------------------
// What a plan run needs of its transaction context beyond its memory pool:
// the transaction's execution trace and the reset of its memory pool to the
// initial area. Both belong to the transaction and move there once it
// offers them.
//---------------------------------------------------------------------------
/// The execution trace of a transaction; created on first use and kept for
/// the rest of the process
ExecutionTrace& executionTraceOf(Transaction& transaction);
/// Frees everything the transaction's memory pool handed out; no other
/// thread may use the pool meanwhile
void resetTransactionMemory(Transaction& transaction);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
