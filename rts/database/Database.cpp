#include "rts/database/Database.hpp"
#include "rts/transaction/TransactionManager.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
Database::Database(Checkpointer* checkpointer)
    : checkpointer(checkpointer), transactionManager(std::make_unique<TransactionManager>(&bulkLoadEpoch))
// Constructor
{
}
//---------------------------------------------------------------------------
Database::~Database()
// Destructor
{
}
//---------------------------------------------------------------------------
void Database::notifyDurable(uint64_t flushedCycle)
// Wakes the committers of the cycle
{
    transactionManager->notifyDurable(flushedCycle);
}
//---------------------------------------------------------------------------
void Database::notifyLogFailed()
// Wakes every committer
{
    transactionManager->notifyLogFailed();
}
//---------------------------------------------------------------------------
uint64_t Database::oldestActiveLogPosition()
// The transaction manager's horizon
{
    return transactionManager->oldestActiveLogPosition();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
