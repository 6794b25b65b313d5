#include "rts/database/InternalSession.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <atomic>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* internalSessionSource = "rts/database/InternalSession";
/// The registered factory, or null
std::atomic<const InternalSession::Factory*> registeredFactory{nullptr};
//---------------------------------------------------------------------------
/// The registered factory; XX000 without one
const InternalSession::Factory& factory()
// A fault of the program that opens the database
{
    if (auto* registered = registeredFactory.load(std::memory_order_acquire)) return *registered;
    throw RuntimeException(sqlstate::InternalError, sourceMessage(internalSessionSource, "the database services are not installed"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const InternalSession::Factory* InternalSession::install(const Factory* factory)
// Swap
{
    return registeredFactory.exchange(factory, std::memory_order_acq_rel);
}
//---------------------------------------------------------------------------
void InternalSession::requireFactory()
// Through the lookup that raises
{
    factory();
}
//---------------------------------------------------------------------------
InternalSession::InternalSession()
    : session(factory().create())
// Constructor
{
}
//---------------------------------------------------------------------------
InternalSession::~InternalSession()
// Through the factory that made it, which is never replaced by another kind
{
    factory().destroy(session);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
