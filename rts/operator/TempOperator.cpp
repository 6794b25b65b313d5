#include "rts/operator/TempOperator.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void TempOperator::init(TempOperator* op)
// An empty storage
{
    new (op) TempOperator();
}
//---------------------------------------------------------------------------
void TempOperator::destroy(TempOperator* op)
// The chunks go back to the pool
{
    op->tuples.destroy();
}
//---------------------------------------------------------------------------
void TempOperator::clear(TempOperator* op)
// The chunks go back and the storage is empty
{
    op->tuples.clear();
}
//---------------------------------------------------------------------------
char* TempOperator::storeTuple(TempOperator* op, uint64_t size)
// Appends to the tail chunk or a new one
{
    return op->tuples.append(size);
}
//---------------------------------------------------------------------------
void TempOperator::mergeInto(TempOperator* op, TempOperator* target)
// Links the chunk list behind the target's
{
    TupleMaterializationChunked::mergeInto(op->tuples, target->tuples);
}
//---------------------------------------------------------------------------
void TempOperator::ScanJob::init(uint8_t* job, TempOperator* op)
// All chunks from the first
{
    TupleMaterializationChunked::initScanJob(job, op->tuples, nullptr, 0);
}
//---------------------------------------------------------------------------
void TempOperator::ScanJob::initPartialScan(uint8_t* job, TempOperator* op, uint8_t* from, uint64_t bytesBefore)
// From the chunk that was the tail of the header at from
{
    TupleMaterializationChunked::initScanJob(job, op->tuples, reinterpret_cast<const TupleMaterializationChunked*>(from), bytesBefore);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor TempOperator::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &TempOperator::init, 0);
const RuntimeFunctionDescriptor TempOperator::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &TempOperator::destroy, 0);
const RuntimeFunctionDescriptor TempOperator::Descriptors::clear = RuntimeFunctionDescriptor::describe("clear", &TempOperator::clear, 0);
const RuntimeFunctionDescriptor TempOperator::Descriptors::storeTuple = RuntimeFunctionDescriptor::describe("storeTuple", &TempOperator::storeTuple, 0);
const RuntimeFunctionDescriptor TempOperator::Descriptors::mergeInto = RuntimeFunctionDescriptor::describe("mergeInto", &TempOperator::mergeInto, 0);
const RuntimeFunctionDescriptor TempOperator::ScanJob::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &TempOperator::ScanJob::init, 0);
const RuntimeFunctionDescriptor TempOperator::ScanJob::Descriptors::initPartialScan = RuntimeFunctionDescriptor::describe("initPartialScan", &TempOperator::ScanJob::initPartialScan, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
