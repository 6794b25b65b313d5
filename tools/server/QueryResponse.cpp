/*
 * Builds the answer of one statement, changes how it is to be answered, and passes it from owner
 * to owner. A response starts with a pool and a mode. setTagged() or setRows() later overwrites
 * mode, kind, suffix and timings together, so no value of the earlier answer is left beside the
 * new ones. Neither touches the pending output, which changes hands only in the two move
 * operations and is given back on destruction.
 */
#include "tools/server/QueryResponse.hpp"
#include "rts/execution/Statement.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
QueryResponse::QueryResponse(MemoryPool* allocator, Mode mode)
    : pendingOutput(allocator), mode(mode)
// Row count 0, no timings
{
}
//---------------------------------------------------------------------------
QueryResponse::QueryResponse(MemoryPool* allocator, int64_t rowCount, uint32_t statementKind, std::string traceSuffix, const Timings& timings)
    : timings(timings), traceSuffix(std::move(traceSuffix)), pendingOutput(allocator), rowCount(rowCount), mode(Mode::Tag), statementKind(statementKind)
// Answered by its tag
{
}
//---------------------------------------------------------------------------
QueryResponse::QueryResponse(QueryResponse&& other) noexcept
    : timings(other.timings), traceSuffix(std::move(other.traceSuffix)), pendingOutput(other.pendingOutput.take()), rowCount(other.rowCount), mode(other.mode), statementKind(other.statementKind)
// The chunks change owner
{
}
//---------------------------------------------------------------------------
QueryResponse& QueryResponse::operator=(QueryResponse&& other) noexcept
// The own chunks go back to their pool first
{
    // Without this test a self-assignment would clear the pending output and then take from the
    // emptied buffer, losing every chunk.
    if (this == &other) return *this;
    pendingOutput.clear();
    timings = other.timings;
    traceSuffix = std::move(other.traceSuffix);
    pendingOutput = other.pendingOutput.take();
    rowCount = other.rowCount;
    mode = other.mode;
    statementKind = other.statementKind;
    return *this;
}
//---------------------------------------------------------------------------
QueryResponse::~QueryResponse()
// Pending output never sent is released
{
    pendingOutput.clear();
}
//---------------------------------------------------------------------------
QueryResponse QueryResponse::copyIn(MemoryPool* allocator, int32_t columns)
// Mode CopyIn, kind COPY, the columns as row count
{
    QueryResponse response(allocator, Mode::CopyIn);
    // The constructor leaves the count at 0, so the columns are stored afterwards: a COPY into
    // three columns gives 3. In mode CopyIn sendsCommandComplete() is false, so this number does
    // not go out as the count of a command tag.
    response.rowCount = columns;
    response.statementKind = statementkind::Copy;
    return response;
}
//---------------------------------------------------------------------------
void QueryResponse::setTagged(int64_t newRowCount, uint32_t kind, std::string suffix, const Timings& newTimings)
// Mode Tag
{
    // Replaces the count, including a column count left by copyIn(). Chunks already in the pending
    // output stay owned here but are not sent, because hasPendingOutput() is false in mode Tag.
    rowCount = newRowCount;
    mode = Mode::Tag;
    statementKind = kind;
    traceSuffix = std::move(suffix);
    timings = newTimings;
}
//---------------------------------------------------------------------------
void QueryResponse::setRows(uint32_t kind, std::string suffix, const Timings& newTimings)
// Mode Rows; the collectors added the row count
{
    // The row count must not be assigned here, as that would discard what has been added while the
    // statement ran. This mode alone makes hasPendingOutput() true.
    mode = Mode::Rows;
    statementKind = kind;
    traceSuffix = std::move(suffix);
    timings = newTimings;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
