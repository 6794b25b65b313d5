#include "tools/server/IoContextPool.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "infra/util/FormatText.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The source path of the messages of this file
static constexpr const char* ioContextPoolSource = "tools/server/IoContextPool";
//---------------------------------------------------------------------------
IoContextPool::IoContextPool(uint32_t count)
// Constructor
{
    if (count < 1)
        throw RuntimeException(sqlstate::InvalidParameterValue, sourceMessage(ioContextPoolSource, "at least one connection handler is required"));
    loops.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        loops.push_back(std::make_unique<Loop>());
}
//---------------------------------------------------------------------------
IoContextPool::~IoContextPool()
// Destructor
{
    // Queued handlers that hold connections are destroyed with their loop
    for (auto& loop : loops) loop->guard.reset();
}
//---------------------------------------------------------------------------
boost::asio::io_context& IoContextPool::next()
// Hand out the loop under the cursor and advance it
{
    std::lock_guard lock(mutex);
    auto& result = loops[cursor]->context;
    cursor = (cursor + 1 == loops.size()) ? 0 : cursor + 1;
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
