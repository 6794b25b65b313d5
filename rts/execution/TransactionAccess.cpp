#include "rts/execution/TransactionAccess.hpp"
#include "rts/execution/ExecutionTrace.hpp"
#include "rts/transaction/Transaction.hpp"
#include <map>
#include <memory>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The traces by transaction
struct TraceTable {
    /// Guards traces
    std::mutex mutex;
    /// The traces; entries are never removed, so references stay valid
    std::map<const Transaction*, std::unique_ptr<ExecutionTrace>> traces;
};
//---------------------------------------------------------------------------
/// The process-wide table
TraceTable& traceTable()
// Constructed on first use
{
    static TraceTable table;
    return table;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ExecutionTrace& executionTraceOf(Transaction& transaction)
// Looked up under the table's mutex; only traced runs ask
{
    auto& table = traceTable();
    std::lock_guard lock(table.mutex);
    auto& trace = table.traces[&transaction];
    if (!trace) trace = std::make_unique<ExecutionTrace>();
    return *trace;
}
//---------------------------------------------------------------------------
void resetTransactionMemory(Transaction& transaction)
// The transaction keeps its initial area to itself, so the pool starts over
// on an empty region and takes fresh memory at its next allocation
{
    transaction.memoryPool.reset(nullptr, nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
