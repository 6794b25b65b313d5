#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/RobinHoodHashTable.hpp"
#include "rts/operator/TupleMaterializationChunked.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct KdTreeOperator;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// A per-thread hash table of one partition and the link through which the
/// tables of all threads for that partition reach the merge
struct RobinHoodHashTableListElement {
    /// The thread's table of the partition
    RobinHoodHashTable table;
    /// The next element of the partition's list; set by mergeHashTableInto
    RobinHoodHashTableListElement* next;
};
static_assert(sizeof(RobinHoodHashTableListElement) == 88);
//---------------------------------------------------------------------------
/// The build side of the k-d band join as one worker collects it: the
/// tuples in chunked storage with a pointer to each, and for band joins with
/// equality keys one robin-hood table per hash partition. Belongs to one
/// worker; merged into the shared KdTreeOperator one collector at a time.
struct KdTreeLocalCollector {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The number of hash partitions
    static constexpr unsigned partitionCount = 64;

    /// The thread's build tuples
    TupleMaterializationChunked tuples;
    /// The address of every stored tuple, in storing order
    std::vector<uint8_t*> tuplePointers;
    /// The table of each partition with its list link
    RobinHoodHashTableListElement hashTables[partitionCount];

    /// Constructs an empty collector in place; the tables hold entries of
    /// payloadSize bytes behind the hash
    static void init(KdTreeLocalCollector* collector, uint64_t payloadSize);
    /// Destroys the collector in place
    static void destroy(KdTreeLocalCollector* collector);
    /// size bytes for a tuple, which generated code writes there
    static uint8_t* storeTuple(KdTreeLocalCollector* collector, uint64_t size);
    /// The address of the first tuple pointer
    static uint8_t* localTuples(KdTreeLocalCollector* collector);
    /// The number of tuple pointers
    static uint64_t localSize(KdTreeLocalCollector* collector);
    /// The table of partition (partition & 63)
    static uint8_t* getHashTable(KdTreeLocalCollector* collector, uint64_t partition);
    /// Moves the tuple storage into the operator's and adds the tuple count
    /// to its size; returns the count. The pointers stay with the collector.
    static uint64_t mergeInto(KdTreeLocalCollector* collector, KdTreeOperator* op);
    /// Links every table with a slot array into its partition's list of the
    /// operator and sizes the operator's table entries for it
    static void mergeHashTableInto(KdTreeLocalCollector* collector, KdTreeOperator* op);
};
static_assert(sizeof(KdTreeLocalCollector) == 5688);
//---------------------------------------------------------------------------
struct KdTreeLocalCollector::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor localTuples;
    static const RuntimeFunctionDescriptor localSize;
    static const RuntimeFunctionDescriptor storeTuple;
    static const RuntimeFunctionDescriptor mergeInto;
    static const RuntimeFunctionDescriptor mergeHashTableInto;
    static const RuntimeFunctionDescriptor getHashTable;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
