#include "rts/transaction/LogRecordHandlers.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <array>
#include <atomic>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* logRecordHandlersSource = "rts/transaction/LogRecordHandlers";
/// The handlers by kind; registrations may run while another thread replays
/// or rolls back, so the slots are atomic
std::array<std::atomic<const LogRecordHandlers*>, LogRecordHandlers::maxKind + 1> handlersByKind{};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void LogRecordHandlers::registerKind(LogRecordKind kind, const LogRecordHandlers& handlers)
// A kind beyond the table is a fault of the registering code
{
    auto index = static_cast<uint16_t>(kind);
    if (index > maxKind) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(logRecordHandlersSource, "log record kind {0} cannot have handlers"), index));
    handlersByKind[index].store(&handlers, std::memory_order_release);
}
//---------------------------------------------------------------------------
const LogRecordHandlers* LogRecordHandlers::lookup(uint16_t kind)
// Kinds beyond the table have none
{
    return kind <= maxKind ? handlersByKind[kind].load(std::memory_order_acquire) : nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
