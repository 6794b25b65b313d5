/*
 * Gathers one worker's build tuples and partition tables, then hands them to the shared operator.
 * storeTuple appends to chunked storage and keeps each address, so localTuples and localSize give
 * a dense pointer array over scattered tuples. mergeInto passes on the chunks, while
 * mergeHashTableInto links the tables where they are, so the collector must stay alive and unmoved
 * while the operator's partition lists are in use.
 */
#include "rts/operator/KdTreeLocalCollector.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/KdTreeOperator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char kdTreeLocalCollectorSource[] = "rts/operator/KdTreeLocalCollector";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void KdTreeLocalCollector::init(KdTreeLocalCollector* collector, uint64_t payloadSize)
// Empty storage and tables of unchained entries: the hash, then the payload
{
    // The collector arrives as raw memory, so its members are constructed one by one here and
    // taken down the same way in destroy.
    new (&collector->tuples) TupleMaterializationChunked();
    new (&collector->tuplePointers) std::vector<uint8_t*>();
    // The 8 extra bytes hold the hash, so a payload of 16 bytes asks for entries of 24.
    RobinHoodHashTable::Parameters parameters{payloadSize + 8, 0, 0};
    for (auto& element : collector->hashTables) {
        RobinHoodHashTable::init(reinterpret_cast<uint8_t*>(&element.table), reinterpret_cast<uint8_t*>(&parameters));
        element.next = nullptr;
    }
}
//---------------------------------------------------------------------------
void KdTreeLocalCollector::destroy(KdTreeLocalCollector* collector)
// The tables, the pointers, the chunks
{
    for (auto& element : collector->hashTables) RobinHoodHashTable::destroy(reinterpret_cast<uint8_t*>(&element.table));
    // Frees the array of addresses, not the tuples they point to.
    collector->tuplePointers.~vector();
    collector->tuples.destroy();
}
//---------------------------------------------------------------------------
uint8_t* KdTreeLocalCollector::storeTuple(KdTreeLocalCollector* collector, uint64_t size)
// Appends to the current chunk or a new one and records the address
{
    auto* tuple = reinterpret_cast<uint8_t*>(collector->tuples.append(size));
    try {
        // The tuple already has its place in a chunk when its address is recorded. If the vector
        // cannot grow, the caller gets the out-of-memory error instead of the address.
        collector->tuplePointers.push_back(tuple);
    } catch (const std::bad_alloc&) {
        throw RuntimeException(sqlstate::OutOfMemory, sourceMessage(kdTreeLocalCollectorSource, "out of memory"));
    }
    return tuple;
}
//---------------------------------------------------------------------------
uint8_t* KdTreeLocalCollector::localTuples(KdTreeLocalCollector* collector)
// The vector's data
{
    // Holds until the next storeTuple, which may regrow the vector.
    return reinterpret_cast<uint8_t*>(collector->tuplePointers.data());
}
//---------------------------------------------------------------------------
uint64_t KdTreeLocalCollector::localSize(KdTreeLocalCollector* collector)
// The vector's size
{
    return collector->tuplePointers.size();
}
//---------------------------------------------------------------------------
uint8_t* KdTreeLocalCollector::getHashTable(KdTreeLocalCollector* collector, uint64_t partition)
// The low six bits select the partition
{
    // The mask works because the partition count is a power of two: partition 70 gives 70 & 63 =
    // 6.
    return reinterpret_cast<uint8_t*>(&collector->hashTables[partition & (partitionCount - 1)].table);
}
//---------------------------------------------------------------------------
uint64_t KdTreeLocalCollector::mergeInto(KdTreeLocalCollector* collector, KdTreeOperator* op)
// Links the chunk list behind the operator's
{
    // Counted from the pointers, which the merge leaves in place; a second call would add the same
    // count to the operator's size again.
    uint64_t count = collector->tuplePointers.size();
    TupleMaterializationChunked::mergeInto(collector->tuples, op->tuples);
    // A plain addition without synchronisation, so two collectors must not merge at the same time.
    op->size += count;
    return count;
}
//---------------------------------------------------------------------------
void KdTreeLocalCollector::mergeHashTableInto(KdTreeLocalCollector* collector, KdTreeOperator* op)
// Pushes each used table onto the front of its partition's list
{
    for (unsigned partition = 0; partition < partitionCount; ++partition) {
        auto& element = collector->hashTables[partition];
        // A partition for which no collector links a table keeps an empty list, which the
        // operator's merge job skips.
        if (!element.table.slots) continue;
        // The old head becomes the successor, so the table linked last comes first. The list runs
        // through the collectors' own elements and allocates nothing.
        element.next = op->partitionLists[partition];
        op->partitionLists[partition] = &element;
        // Each linked table sets the size anew, so the tables of one partition have to agree on
        // their entry size. A partition nobody used keeps the 0 from initHashTables.
        op->hashTables[partition].entrySize = element.table.entrySize + 8;
    }
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor KdTreeLocalCollector::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &KdTreeLocalCollector::init, 0);
const RuntimeFunctionDescriptor KdTreeLocalCollector::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &KdTreeLocalCollector::destroy, 0);
const RuntimeFunctionDescriptor KdTreeLocalCollector::Descriptors::localTuples = RuntimeFunctionDescriptor::describe("localTuples", &KdTreeLocalCollector::localTuples, 0);
const RuntimeFunctionDescriptor KdTreeLocalCollector::Descriptors::localSize = RuntimeFunctionDescriptor::describe("localSize", &KdTreeLocalCollector::localSize, 0);
const RuntimeFunctionDescriptor KdTreeLocalCollector::Descriptors::storeTuple = RuntimeFunctionDescriptor::describe("storeTuple", &KdTreeLocalCollector::storeTuple, 0);
// Described without a result, so the descriptor does not offer the returned count.
const RuntimeFunctionDescriptor KdTreeLocalCollector::Descriptors::mergeInto = RuntimeFunctionDescriptor::describeAs<void(KdTreeLocalCollector*, KdTreeOperator*)>("mergeInto", &KdTreeLocalCollector::mergeInto, 0);
const RuntimeFunctionDescriptor KdTreeLocalCollector::Descriptors::mergeHashTableInto = RuntimeFunctionDescriptor::describe("mergeHashTableInto", &KdTreeLocalCollector::mergeHashTableInto, 0);
const RuntimeFunctionDescriptor KdTreeLocalCollector::Descriptors::getHashTable = RuntimeFunctionDescriptor::describe("getHashTable", &KdTreeLocalCollector::getHashTable, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
