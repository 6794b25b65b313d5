#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <atomic>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* resultAcceptorSource = "cts/codegen/algebra/driver/ResultAcceptor";
/// The identity of the next acceptor
std::atomic<uint64_t> nextResultAcceptorIdentity{1};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ResultAcceptor::ResultAcceptor()
    : identity(nextResultAcceptorIdentity.fetch_add(1, std::memory_order_relaxed))
// Never 0, which no plan is compiled for
{
}
//---------------------------------------------------------------------------
ResultAcceptor::~ResultAcceptor()
// Nothing owned
{
}
//---------------------------------------------------------------------------
std::optional<uint64_t> ResultAcceptor::planSeed()
// The code generator's seed stays
{
    return std::nullopt;
}
//---------------------------------------------------------------------------
int32_t ResultAcceptor::compilationModeOverride()
// The setting decides
{
    return 0;
}
//---------------------------------------------------------------------------
CSVScanOperator::DataSource* ResultAcceptor::stdinStream()
// Only the acceptor of COPY ... FROM STDIN has one
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(resultAcceptorSource, "SQL stdin not supported"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
