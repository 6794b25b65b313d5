#include "rts/statement/DeallocateStatement.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/transaction/Transaction.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The source path of the messages raised here
constexpr const char deallocateStatementSource[] = "rts/statement/DeallocateStatement";
}
//---------------------------------------------------------------------------
DeallocateStatement::DeallocateStatement(std::string name, bool all)
    : name(std::move(name)), all(all)
// Constructor
{
}
//---------------------------------------------------------------------------
uint64_t DeallocateStatement::execute(ResultAcceptor& /*acceptor*/)
// Through the session's tables
{
    Transaction* transaction = currentTransaction();
    Session* session = transaction ? transaction->getSession() : nullptr;
    if (!session) throw RuntimeException(sqlstate::InternalError, sourceMessage(deallocateStatementSource, "DEALLOCATE without a session"));
    if (all)
        session->deallocateAll();
    else
        session->deallocate(name, true);
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
