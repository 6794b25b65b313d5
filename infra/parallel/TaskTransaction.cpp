#include "infra/parallel/TaskTransaction.hpp"
#include <atomic>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The registered transaction services
std::atomic<const TaskTransactionServices*> taskTransactionServices{nullptr};
/// The registered pause gate
std::atomic<WorkerPauseGate> workerPauseGate{nullptr};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void registerTaskTransactionServices(const TaskTransactionServices& services)
// Release: a thread that sees the pointer sees the filled struct
{
    taskTransactionServices.store(&services, std::memory_order_release);
}
//---------------------------------------------------------------------------
const TaskTransactionServices* getTaskTransactionServices()
// Acquire, pairing with the registration
{
    return taskTransactionServices.load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
void registerWorkerPauseGate(WorkerPauseGate gate)
// Stores the function
{
    workerPauseGate.store(gate, std::memory_order_release);
}
//---------------------------------------------------------------------------
WorkerPauseGate getWorkerPauseGate()
// Loads the function
{
    return workerPauseGate.load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
TaskContextScope::TaskContextScope(Transaction* transaction)
    : services(getTaskTransactionServices())
// Without services there is no transaction context to enter
{
    if (services) services->enterContext(saved, transaction);
}
//---------------------------------------------------------------------------
TaskContextScope::~TaskContextScope()
// Leaves through the services that entered
{
    if (services) services->leaveContext(saved);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
