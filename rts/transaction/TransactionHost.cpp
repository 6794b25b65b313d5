#include "rts/transaction/TransactionHost.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* transactionHostSource = "rts/transaction/TransactionHost";
/// The installed host, or null
std::atomic<TransactionHost*> installedHost{nullptr};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void TransactionHost::install(TransactionHost& host)
// Every database installs the same object
{
    installedHost.store(&host, std::memory_order_release);
}
//---------------------------------------------------------------------------
TransactionHost& TransactionHost::installed()
// A transaction with a database cannot miss it
{
    if (auto* host = installedHost.load(std::memory_order_acquire)) return *host;
    throw RuntimeException(sqlstate::InternalError, sourceMessage(transactionHostSource, "no database layer is installed"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
