#pragma once
//---------------------------------------------------------------------------
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A fixed set of event loops on which all socket work runs. Each loop holds
/// a work guard, so running it does not return while it is idle; next hands
/// the loops out in rotation.
class IoContextPool {
    /// One event loop with the guard that keeps its run going
    struct Loop {
        /// The event loop
        boost::asio::io_context context;
        /// Keeps run from returning while the loop is idle
        boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{context.get_executor()};
    };
    /// The loops; fixed at construction
    std::vector<std::unique_ptr<Loop>> loops;
    /// The loop that next hands out; guarded by mutex
    uint32_t cursor = 0;
    /// Guards cursor
    std::mutex mutex;

    public:
    /// Constructor; count loops, at least one
    explicit IoContextPool(uint32_t count);
    /// Destructor
    ~IoContextPool();

    /// The loop under the cursor; advances the cursor, wrapping after the last loop
    boost::asio::io_context& next();
    /// Loop i
    boost::asio::io_context& at(uint32_t i) { return loops[i]->context; }
    /// The number of loops
    uint32_t size() const { return static_cast<uint32_t>(loops.size()); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
