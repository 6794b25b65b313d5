#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The calling thread's current transaction
thread_local Transaction* currentTransactionPointer = nullptr;
/// The calling thread's current per-thread part
thread_local TransactionThreadState* currentThreadStatePointer = nullptr;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Transaction::Transaction(Database* database)
    : memoryPool(initialPoolRegion, initialPoolRegion + sizeof(initialPoolRegion)), database(database)
// Constructor
{
}
//---------------------------------------------------------------------------
Transaction::~Transaction()
// Destructor
{
}
//---------------------------------------------------------------------------
void Transaction::setThreadName(std::string_view name)
// Copies at most 15 bytes and terminates them
{
    size_t length = std::min<size_t>(name.size(), threadNameLength - 1);
    std::memcpy(threadName, name.data(), length);
    std::memset(threadName + length, 0, threadNameLength - length);
}
//---------------------------------------------------------------------------
TransactionThreadState* Transaction::findThreadState() const
// The transaction keeps no per-thread parts, so no thread has one
{
    return nullptr;
}
//---------------------------------------------------------------------------
Transaction* currentTransaction()
// Reads the thread-local pointer
{
    return currentTransactionPointer;
}
//---------------------------------------------------------------------------
TransactionThreadState* currentTransactionThreadState()
// Reads the thread-local pointer
{
    return currentThreadStatePointer;
}
//---------------------------------------------------------------------------
void enterTransactionContext(TransactionContext& saved, Transaction* transaction)
// Saves both pointers, then installs the transaction and its part
{
    saved.transaction = currentTransactionPointer;
    saved.threadState = currentThreadStatePointer;
    currentTransactionPointer = transaction;
    currentThreadStatePointer = transaction ? transaction->findThreadState() : nullptr;
}
//---------------------------------------------------------------------------
void leaveTransactionContext(const TransactionContext& saved)
// Restores both pointers
{
    currentTransactionPointer = saved.transaction;
    currentThreadStatePointer = saved.threadState;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
