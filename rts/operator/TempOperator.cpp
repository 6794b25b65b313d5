/*
 * Keeps materialised tuples in a chunked store and lets generated code fill, merge, empty and scan
 * it through static functions. Each function takes the operator as a plain pointer and passes the
 * work to the store. An increment is a pair of store positions that marks the tuples added in one
 * round: it is started once, advanced after each round, and its start then bounds a scan of just
 * the new tuples. The scan jobs read the same store, either whole or from such a start.
 */
#include "rts/operator/TempOperator.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void TempOperator::init(TempOperator* op)
// An empty storage
{
    // Constructs in the caller's storage, so this must come before the other calls on the
    // operator.
    new (op) TempOperator();
}
//---------------------------------------------------------------------------
void TempOperator::destroy(TempOperator* op)
// The chunks go back to the pool
{
    // Only the store is torn down; the memory of the operator itself is not released here.
    op->tuples.destroy();
}
//---------------------------------------------------------------------------
void TempOperator::clear(TempOperator* op)
// The chunks go back and the storage is empty
{
    // advanceIncrement counts on a store that only grows, and a clear ends that premise for
    // increments started earlier.
    op->tuples.clear();
}
//---------------------------------------------------------------------------
char* TempOperator::storeTuple(TempOperator* op, uint64_t size)
// Appends to the tail chunk or a new one
{
    // Only the size is passed in, so the caller has to write the tuple's bytes through the
    // returned pointer.
    return op->tuples.append(size);
}
//---------------------------------------------------------------------------
void TempOperator::mergeInto(TempOperator* op, TempOperator* target)
// Links the chunk list behind the target's
{
    // The operator is the source and target the receiver; swapping the arguments would reverse the
    // merge.
    TupleMaterializationChunked::mergeInto(op->tuples, target->tuples);
}
//---------------------------------------------------------------------------
void TempOperator::mergePacked(TempOperator* op, TempOperator* target)
// Copies what fits, links the rest
{
    TupleMaterializationChunked::mergePacked(op->tuples, target->tuples);
}
//---------------------------------------------------------------------------
void TempOperator::startIncrement(TempOperator* op, uint8_t* increment)
// An empty increment at the end
{
    auto* positions = reinterpret_cast<Increment*>(increment);
    // Tuples already stored lie before start and stay outside the increment. This must run before
    // the first advanceIncrement, which compares against end.
    positions->start = positions->end = op->tuples.endPosition();
}
//---------------------------------------------------------------------------
bool TempOperator::advanceIncrement(TempOperator* op, uint8_t* increment)
// The store only grows, so its end moved exactly when tuples were added
{
    auto* positions = reinterpret_cast<Increment*>(increment);
    TupleMaterializationChunked::Position end = op->tuples.endPosition();
    // On false the increment keeps its old bounds and still describes the previous round, so the
    // caller has to go by the result before scanning.
    if (end == positions->end) return false;
    // The old end must be saved as start before it is overwritten, or the range would be empty. If
    // the store's end is A at the start and B after a round, the increment goes from (A, A) to (A,
    // B), and after a further round ending at C to (B, C).
    positions->start = positions->end;
    positions->end = end;
    return true;
}
//---------------------------------------------------------------------------
void TempOperator::ScanJob::init(uint8_t* job, TempOperator* op)
// All chunks from the first
{
    // The null start position selects the whole store, in contrast to the increment scan.
    TupleMaterializationChunked::initScanJob(job, op->tuples, nullptr);
}
//---------------------------------------------------------------------------
void TempOperator::ScanJob::initIncrementScan(uint8_t* job, TempOperator* op, uint8_t* increment)
// Behind the increment's start, up to the store's end, which is the increment's end
{
    // Only start is handed over, so the scan matches the increment only if no tuples were added
    // since the last advanceIncrement. Later ones would be scanned now and again with the next
    // increment.
    TupleMaterializationChunked::initScanJob(job, op->tuples, &reinterpret_cast<const Increment*>(increment)->start);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor TempOperator::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &TempOperator::init, 0);
const RuntimeFunctionDescriptor TempOperator::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &TempOperator::destroy, 0);
const RuntimeFunctionDescriptor TempOperator::Descriptors::clear = RuntimeFunctionDescriptor::describe("clear", &TempOperator::clear, 0);
const RuntimeFunctionDescriptor TempOperator::Descriptors::storeTuple = RuntimeFunctionDescriptor::describe("storeTuple", &TempOperator::storeTuple, 0);
const RuntimeFunctionDescriptor TempOperator::Descriptors::mergeInto = RuntimeFunctionDescriptor::describe("mergeInto", &TempOperator::mergeInto, 0);
const RuntimeFunctionDescriptor TempOperator::Descriptors::mergePacked = RuntimeFunctionDescriptor::describe("mergePacked", &TempOperator::mergePacked, 0);
const RuntimeFunctionDescriptor TempOperator::Descriptors::startIncrement = RuntimeFunctionDescriptor::describe("startIncrement", &TempOperator::startIncrement, 0);
const RuntimeFunctionDescriptor TempOperator::Descriptors::advanceIncrement = RuntimeFunctionDescriptor::describe("advanceIncrement", &TempOperator::advanceIncrement, 0);
// The text "init" is the same as for the operator, but this descriptor is a separate object, and
// its function takes the job storage first and the operator second.
const RuntimeFunctionDescriptor TempOperator::ScanJob::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &TempOperator::ScanJob::init, 0);
const RuntimeFunctionDescriptor TempOperator::ScanJob::Descriptors::initIncrementScan = RuntimeFunctionDescriptor::describe("initIncrementScan", &TempOperator::ScanJob::initIncrementScan, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
