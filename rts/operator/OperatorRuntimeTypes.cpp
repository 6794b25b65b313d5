/*
 * Describes the C++ run-time classes of the operators as IR types, so that generated code can
 * reserve storage for them and address their fields by name. One macro list drives everything: it
 * expands to an enum of positions, to a table of name, size and alignment, and to the getters, and
 * because all three come from the same rows, a class has the same index in each. The static
 * assertions pin layouts, attach adds the named fields, and the group joins both and is what the
 * getters index. A class without an entry in attach gets no field names from here.
 */
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/CSVScanOperator.hpp"
#include "rts/operator/CSVWriterOperator.hpp"
#include "rts/operator/ChainingHashTable.hpp"
#include "rts/operator/ChunkedQueue.hpp"
#include "rts/operator/ChunkedBuffer.hpp"
#include "rts/operator/ContinuousViewState.hpp"
#include "rts/operator/FileOutputOperator.hpp"
#include "rts/operator/GenerateSeriesOperator.hpp"
#include "rts/operator/GroupingSetsOperator.hpp"
#include "rts/operator/GroupingSetsTarget.hpp"
#include "rts/operator/HashTrieJoinOperator.hpp"
#include "rts/operator/InlineTableOperator.hpp"
#include "rts/operator/KdTreeLocalCollector.hpp"
#include "rts/operator/KdTreeOperator.hpp"
#include "rts/operator/LinearProbingHashTrie.hpp"
#include "rts/operator/Preaggregation.hpp"
#include "rts/operator/RadixPartition.hpp"
#include "rts/operator/RadixPartitionLocal.hpp"
#include "rts/operator/RegexOperator.hpp"
#include "rts/operator/RobinHoodHashTable.hpp"
#include "rts/operator/SampleOperator.hpp"
#include "rts/operator/SetOperationStates.hpp"
#include "rts/operator/SortOperator.hpp"
#include "rts/operator/StreamScanOperator.hpp"
#include "rts/operator/SystemTableScanOperator.hpp"
#include "rts/operator/TableScanOperator.hpp"
#include "rts/operator/TempOperator.hpp"
#include "rts/operator/TupleMaterializationBuffer.hpp"
#include "rts/operator/TupleMaterializationChunked.hpp"
#include "cts/ir/RuntimeTypeLayout.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// Most run-time classes have virtual functions or mix access levels, which
// makes offsetof conditionally supported; GCC defines it for every class
// without virtual bases, which is all that these layouts need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace operatorruntimetypes {
//---------------------------------------------------------------------------
/// The run-time classes of rts/operator that generated code handles: getter
/// suffix, declared name, C++ class
#define TALVO_OPERATOR_RUNTIME_TYPES(X) \
    X(TempOperator, "talvo::TempOperator", TempOperator) \
    X(ContinuousViewState, "ContinuousViewState", ContinuousViewState) \
    X(TempOperatorScanJob, "talvo::TempOperator::ScanJob", TupleMaterializationChunked::ScanJob) \
    X(TableScanOperatorJob, "talvo::TableScanOperator::Job", TableScanOperator::Job) \
    X(TableScanOperatorMorsel, "talvo::TableScanOperator::Morsel", TableScanOperator::Morsel) \
    X(SystemTableScanOperator, "talvo::SystemTableScanOperator", SystemTableScanOperator) \
    X(SystemTableScanOperatorJob, "talvo::SystemTableScanOperator::Job", SystemTableScanOperator::Job) \
    X(SystemTableScanOperatorMorsel, "talvo::SystemTableScanOperator::Morsel", SystemTableScanOperator::Morsel) \
    X(SystemTableScanOperatorReader, "talvo::SystemTableScanOperator::Reader", SystemTableScanOperator::Reader) \
    X(InlineTableOperatorJob, "talvo::InlineTableOperator::Job", InlineTableOperator::Job) \
    X(InlineTableOperatorMorsel, "talvo::InlineTableOperator::Morsel", InlineTableOperator::Morsel) \
    X(GenerateSeriesOperatorJob, "talvo::GenerateSeriesOperator::Job", GenerateSeriesOperator::Job) \
    X(GenerateSeriesOperatorMorsel, "talvo::GenerateSeriesOperator::Morsel", GenerateSeriesOperator::Morsel) \
    X(StreamScanOperatorJob, "talvo::StreamScanOperator::Job", StreamScanOperator::Job) \
    X(StreamScanOperatorMorsel, "talvo::StreamScanOperator::Morsel", StreamScanOperator::Morsel) \
    X(StreamScanStringRegion, "StreamScanStringRegion", StreamScanStringRegion) \
    X(ChunkedQueue, "ChunkedQueue", ChunkedQueue) \
    X(CSVScanOperator, "talvo::CSVScanOperator", CSVScanOperator) \
    X(CSVScanOperatorReader, "talvo::CSVScanOperator::Reader", CSVScanOperator::Reader) \
    X(CSVScanOperatorJob, "talvo::CSVScanOperator::Job", CSVScanOperator::Job) \
    X(CSVScanOperatorMorsel, "talvo::CSVScanOperator::Morsel", CSVScanOperator::Morsel) \
    X(CSVScanOperatorDataSource, "talvo::CSVScanOperator::DataSource", CSVScanOperator::DataSource) \
    X(CSVWriterOperator, "talvo::CSVWriterOperator", CSVWriterOperator) \
    X(CSVWriterOperatorPrinter, "talvo::CSVWriterOperator::Printer", CSVWriterOperator::Printer) \
    X(OutputStreamChunked, "talvo::OutputStreamChunked", ChunkedBuffer) \
    X(FileOutputOperator, "talvo::FileOutputOperator", FileOutputOperator) \
    X(FileOutputOperatorWriter, "talvo::FileOutputOperator::Writer", FileOutputOperator::Writer) \
    X(RegexOperator, "talvo::RegexOperator", RegexOperator) \
    X(SortOperator, "talvo::SortOperator", SortOperator) \
    X(SortOperatorJob, "talvo::SortOperator::Job", SortOperator::Job) \
    X(SortOperatorMorsel, "talvo::SortOperator::Morsel", SortOperator::Morsel) \
    X(SortOperatorSegmentTreeState, "talvo::SortOperator::SegmentTreeState", SortOperator::SegmentTreeState) \
    X(SampleOperator, "talvo::SampleOperator", SampleOperator) \
    X(SampleOperatorJob, "talvo::SampleOperator::Job", SampleOperator::Job) \
    X(SampleOperatorMorsel, "talvo::SampleOperator::Morsel", SampleOperator::Morsel) \
    X(KdTreeOperator, "talvo::KdTreeOperator", KdTreeOperator) \
    X(KdTreeOperatorScanJob, "talvo::KdTreeOperator::ScanJob", TupleMaterializationChunked::ScanJob) \
    X(KdTreeOperatorMergeGroupMorsel, "talvo::KdTreeOperator::MergeGroupMorsel", KdTreeOperator::MergeGroupMorsel) \
    X(KdTreeOperatorPartitionScanMorsel, "talvo::KdTreeOperator::PartitionScanMorsel", KdTreeOperator::PartitionScanMorsel) \
    X(KdTreeLocalCollector, "talvo::KdTreeLocalCollector", KdTreeLocalCollector) \
    X(RobinHoodHashTableListElement, "talvo::RobinHoodHashTableListElement", RobinHoodHashTableListElement) \
    X(TupleMaterializationBuffer, "talvo::TupleMaterializationBuffer", TupleMaterializationBuffer) \
    X(TupleMaterializationChunked, "talvo::TupleMaterializationChunked", TupleMaterializationChunked) \
    X(TupleMaterializationChunkedChunk, "talvo::TupleMaterializationChunked::Chunk", TupleMaterializationChunked::Chunk) \
    X(TupleMaterializationChunkedMorsel, "talvo::TupleMaterializationChunked::Morsel", TupleMaterializationChunked::Morsel) \
    X(ChainingHashTable, "talvo::ChainingHashTable", ChainingHashTable) \
    X(ChainingHashTableCollector, "talvo::ChainingHashTable::Collector", ChainingHashTable::Collector) \
    X(ChainingHashTableScanJob, "talvo::ChainingHashTable::ScanJob", ChainingHashTable::ScanJob) \
    X(ChainingHashTableScanMorsel, "talvo::ChainingHashTable::ScanMorsel", ChainingHashTable::ScanMorsel) \
    X(RobinHoodHashTable, "talvo::RobinHoodHashTable", RobinHoodHashTable) \
    X(RobinHoodHashTableCollector, "talvo::RobinHoodHashTable::Collector", RobinHoodHashTable::Collector) \
    X(RobinHoodHashTableScanJob, "talvo::RobinHoodHashTable::ScanJob", RobinHoodHashTable::ScanJob) \
    X(RobinHoodHashTableScanMorsel, "talvo::RobinHoodHashTable::ScanMorsel", RobinHoodHashTable::ScanMorsel) \
    X(Preaggregation, "talvo::Preaggregation", Preaggregation) \
    X(PreaggregationEntryChunk, "talvo::Preaggregation::EntryChunk", Preaggregation::EntryChunk) \
    X(PreaggregationEntryHeader, "talvo::Preaggregation::EntryHeader", Preaggregation::EntryHeader) \
    X(AggregationTarget, "talvo::AggregationTarget", AggregationTarget) \
    X(AggregationTargetFragment, "talvo::AggregationTarget::Fragment", AggregationTarget::Fragment) \
    X(AggregationTargetScanMorsel, "talvo::AggregationTarget::ScanMorsel", AggregationTarget::ScanMorsel) \
    X(GroupingSetsTarget, "talvo::GroupingSetsTarget", GroupingSetsTarget) \
    X(GroupingSetsOperator, "talvo::GroupingSetsOperator", GroupingSetsOperator) \
    X(GroupingSetsOperatorScanJob, "talvo::GroupingSetsOperator::ScanJob", GroupingSetsOperator::ScanJob) \
    X(Intersect, "talvo::Intersect", Intersect) \
    X(IntersectAll, "talvo::IntersectAll", IntersectAll) \
    X(ExceptAll, "talvo::ExceptAll", ExceptAll) \
    X(Except, "talvo::Except", Except) \
    X(UnionAll, "talvo::UnionAll", UnionAll) \
    X(LinearProbingHashTrie, "LinearProbingHashTrie", ::LinearProbingHashTrie) \
    X(LinearProbingHashTrieEntry, "LinearProbingHashTrie::Entry", ::LinearProbingHashTrie::Entry) \
    X(LinearProbingHashTrieHashTable, "LinearProbingHashTrie::HashTable", ::LinearProbingHashTrie::HashTable) \
    X(LinearProbingHashTrieIterator, "LinearProbingHashTrie::Iterator", ::LinearProbingHashTrie::Iterator) \
    X(LinearProbingHashTrieIteratorStackEntry, "LinearProbingHashTrie::Iterator::StackEntry", ::LinearProbingHashTrie::Iterator::StackEntry) \
    X(LinearProbingHashTrieScanJob, "LinearProbingHashTrie::ScanJob", ::LinearProbingHashTrie::ScanJob) \
    X(LinearProbingHashTrieScanMorsel, "LinearProbingHashTrie::ScanMorsel", ::LinearProbingHashTrie::ScanMorsel) \
    X(LinearProbingHashTrieTuple, "LinearProbingHashTrie::Tuple", ::LinearProbingHashTrie::Tuple) \
    X(HashTrieJoinOperator, "HashTrieJoinOperator", ::HashTrieJoinOperator) \
    X(RadixPartition, "talvo::RadixPartition", RadixPartition) \
    X(RadixPartitionExchangeMorsel, "talvo::RadixPartition::ExchangeMorsel", RadixPartition::ExchangeMorsel) \
    X(RadixPartitionScanMorsel, "talvo::RadixPartition::ScanMorsel", RadixPartition::ScanMorsel) \
    X(RadixPartitionLocal, "talvo::RadixPartitionLocal", RadixPartitionLocal) \
    X(RadixPartitionLocalEntryChunk, "talvo::RadixPartitionLocal::EntryChunk", RadixPartitionLocal::EntryChunk) \
    X(RadixPartitionLocalEntryHeader, "talvo::RadixPartitionLocal::EntryHeader", RadixPartitionLocal::EntryHeader) \
    X(RadixPartitionLocalOutput, "talvo::RadixPartitionLocal::Output", RadixPartitionLocal::Output) \
    X(RadixPartitionLocalSplitInfo, "talvo::RadixPartitionLocal::SplitInfo", RadixPartitionLocal::SplitInfo)
//---------------------------------------------------------------------------
/// The position of each class in the group
enum TypeIndex : uint32_t { TALVO_OPERATOR_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_INDEX) typeCount };
/// The name, size and alignment of each class
constexpr RuntimeTypeShape shapes[] = {TALVO_OPERATOR_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_SHAPE)};
//---------------------------------------------------------------------------
// Sizes and offsets that generated code relies on
static_assert(sizeof(TableScanOperator::Job) == 72 && sizeof(TableScanOperator::Morsel) == 16 && offsetof(TableScanOperator::Morsel, end) == 8);
// Offset 0 means that the address of a TempOperator is also the address of its tuples member. If a
// layout differs from these numbers, the build stops, so a reordered or resized field shows up
// here rather than as a wrong read at run time.
static_assert(sizeof(TempOperator) == 32 && offsetof(TempOperator, tuples) == 0);
// None of these three classes gets field names in attach. What generated code can use of them is
// the size and the alignment, which is enough to reserve room for a reader: 32 bytes on an 8-byte
// boundary.
static_assert(sizeof(SystemTableScanOperator) == 8 && sizeof(SystemTableScanOperator::Job) == 40 && sizeof(SystemTableScanOperator::Reader) == 32 && alignof(SystemTableScanOperator::Reader) == 8);
// With offsets at 16 and data at 24 in a 32-byte morsel, the slot range has to fit into the first
// 16 bytes. A new field would have to move one of these or grow the morsel, and either breaks an
// assertion.
static_assert(sizeof(SystemTableScanOperator::Morsel) == 32 && offsetof(SystemTableScanOperator::Morsel, offsets) == 16 && offsetof(SystemTableScanOperator::Morsel, data) == 24);
// Two rows of the list, TempOperatorScanJob and KdTreeOperatorScanJob, name this one class. A
// change to its size therefore changes two IR types at once.
static_assert(sizeof(TupleMaterializationChunked::ScanJob) == 56 && alignof(TupleMaterializationChunked::ScanJob) == 8);
static_assert(sizeof(InlineTableOperator::Job) == 24 && sizeof(GenerateSeriesOperator::Job) == 40);
// Alignment 4 and a size of 8 leave 4 bytes for each bound, as the offsets 0 and 4 below confirm.
// The range is thus a pair of 32-bit positions, unlike the morsels whose second bound lies at
// offset 8.
static_assert(sizeof(InlineTableOperator::Morsel) == 8 && alignof(InlineTableOperator::Morsel) == 4);
static_assert(offsetof(InlineTableOperator::Morsel, first) == 0 && offsetof(InlineTableOperator::Morsel, end) == 4);
static_assert(sizeof(GenerateSeriesOperator::Morsel) == 16 && offsetof(GenerateSeriesOperator::Morsel, first) == 0 && offsetof(GenerateSeriesOperator::Morsel, last) == 8);
static_assert(sizeof(TupleMaterializationBuffer) == 32);
static_assert(sizeof(StreamScanOperator::Morsel) == 16 && offsetof(StreamScanOperator::Morsel, from) == 0 && offsetof(StreamScanOperator::Morsel, to) == 8);
static_assert(sizeof(StreamScanStringRegion) == 16 && alignof(StreamScanStringRegion) == 8);
// Storage for a SortOperator or its Job is reserved by size alone, since neither has named fields.
// The 24-byte Morsel and the SegmentTreeState do have them, so for these two the offsets matter as
// well.
static_assert(sizeof(SortOperator) == 216 && sizeof(SortOperator::Job) == 40 && sizeof(SortOperator::Morsel) == 24 && sizeof(SortOperator::SegmentTreeState) == 56);
// These four are the fields of the state that attach names. The bytes before offset 8 and whatever
// follows levelSize up to offset 48 have no names, so moving state around in there goes unnoticed
// by generated code as long as the four offsets and the size of 56 hold.
static_assert(offsetof(SortOperator::SegmentTreeState, input) == 8 && offsetof(SortOperator::SegmentTreeState, levelStart) == 16 && offsetof(SortOperator::SegmentTreeState, levelSize) == 24 && offsetof(SortOperator::SegmentTreeState, level) == 48);
static_assert(sizeof(SampleOperator) == 2592 && offsetof(SampleOperator, seen) == 16 && offsetof(SampleOperator, data) == 24 && sizeof(SampleOperator::Morsel) == 16);
// The two large classes are opaque to generated code: only their sizes count, and they change with
// any member added to them. The list element is different, as its link is read through the name
// next.
static_assert(sizeof(KdTreeOperator) == 5928 && sizeof(KdTreeLocalCollector) == 5688 && sizeof(RobinHoodHashTableListElement) == 88);
static_assert(sizeof(KdTreeOperator::MergeGroupMorsel) == 16 && sizeof(KdTreeOperator::PartitionScanMorsel) == 16);
// rows at offset 48 of 56 bytes is the last field, with at most 8 bytes. Appending a member to the
// class breaks the size check even though both offsets stay as they are.
static_assert(sizeof(RegexOperator) == 56 && offsetof(RegexOperator, rowCount) == 8 && offsetof(RegexOperator, rows) == 48);
static_assert(offsetof(TupleMaterializationChunked, head) == 0 && offsetof(TupleMaterializationChunked, tail) == 8 && offsetof(TupleMaterializationChunked, total) == 24);
// These are the same numbers MemoryChunk has: the size word at 0, next at 8, the write position at
// 16, and the data from byte 24 on. Code that walks a chunk list depends on the header length too,
// because the first tuple starts right behind it.
static_assert(sizeof(TupleMaterializationChunked::Chunk) == 24 && offsetof(TupleMaterializationChunked::Chunk, next) == 8 && offsetof(TupleMaterializationChunked::Chunk, writePosition) == 16);
static_assert(sizeof(TupleMaterializationChunked::Morsel) == 16 && offsetof(TupleMaterializationChunked::Morsel, end) == 8);
// shift at 16 and extraSlotCount at 20 leave 4 bytes for the shift. Widening it to 64 bits would
// push extraSlotCount to 24 and fail here.
static_assert(sizeof(ChainingHashTable) == 72 && offsetof(ChainingHashTable, directory) == 8 && offsetof(ChainingHashTable, shift) == 16 && offsetof(ChainingHashTable, extraSlotCount) == 20);
// The filter fields close the table: the filter at 56, then two fields of at most 4 bytes at 64
// and 68, which end exactly at the asserted size of 72. filterProbes is pinned here although
// attach gives it no name.
static_assert(offsetof(ChainingHashTable, filter) == 56 && offsetof(ChainingHashTable, filterShift) == 64 && offsetof(ChainingHashTable, filterProbes) == 68);
static_assert(sizeof(ChainingHashTable::Collector) == 88 && sizeof(ChainingHashTable::ScanJob) == 40 && sizeof(ChainingHashTable::ScanMorsel) == 24);
// count starts at 72 and the table ends at 80, so count is the last field. It is pinned by offset
// only and has no name in attach, whereas extraSlotCount and slots have one.
static_assert(sizeof(RobinHoodHashTable) == 80 && offsetof(RobinHoodHashTable, extraSlotCount) == 20 && offsetof(RobinHoodHashTable, slots) == 24 && offsetof(RobinHoodHashTable, count) == 72);
static_assert(sizeof(RobinHoodHashTable::Collector) == 56 && sizeof(RobinHoodHashTable::ScanJob) == 48 && sizeof(RobinHoodHashTable::ScanMorsel) == 24);
// entrySize, cacheSlots and cacheMask lie far into the object, behind large members, so a change
// to the size of anything in front of them shifts all three. They are checked here by offset,
// while attach names only the cache itself.
static_assert(sizeof(Preaggregation) == 32824 && offsetof(Preaggregation, entrySize) == 28672 && offsetof(Preaggregation, cacheSlots) == 28704 && offsetof(Preaggregation, cacheMask) == 28712 && sizeof(Preaggregation::EntryChunk) == 16 && sizeof(Preaggregation::EntryHeader) == 16);
// The numbers of the fragment fit together: insertedMark at 32 plus two 8-byte pointers gives 48,
// the size of the fragment. attach declares that stretch as an array of two, so no field may come
// between the two words or behind them without changing this line.
static_assert(sizeof(AggregationTarget) == 24592 && sizeof(AggregationTarget::Fragment) == 48 && offsetof(AggregationTarget::Fragment, insertedMark) == 32 && sizeof(AggregationTarget::ScanMorsel) == 24);
// No fields of these three are named in attach, so generated code can only reserve them and pass
// their addresses on.
static_assert(sizeof(GroupingSetsTarget) == 32 && sizeof(GroupingSetsOperator) == 16 && sizeof(GroupingSetsOperator::ScanJob) == 56);
// Generated view updates and scans read the lock word, the version and the
// pending flag in place; ContinuousViewStateMembers gives their indices
static_assert(offsetof(ContinuousViewState, latch) == 24 && sizeof(SharedMutex) == 8 && offsetof(ContinuousViewState, version) == 32 && offsetof(ContinuousViewState, newEntries) == 36);
// Generated trie walks and radix partitioning read these fields in place
static_assert(offsetof(LinearProbingHashTrie, levelCount) == 0 && alignof(LinearProbingHashTrie) == 16);
// The trie's address arithmetic rests on these sizes. Slots begin 8 bytes behind the start of a
// table and are 16 bytes apart, so slot 3 lies at 8 + 3 * 16 = 56. A tuple's bytes begin 8 bytes
// behind its record, which is the 8 that entrySize adds to the tuple size.
static_assert(sizeof(LinearProbingHashTrie::Entry) == 16 && sizeof(LinearProbingHashTrie::HashTable) == 8 && sizeof(LinearProbingHashTrie::Tuple) == 8);
// The sum is 8 bytes for the trie pointer, 24 for the std::vector, two 4-byte numbers at 32 and
// 36, and the top pointer at 40. The check thus also assumes a vector of three pointers, and a
// standard library build with a larger vector would not compile here.
static_assert(sizeof(LinearProbingHashTrie::Iterator) == 48 && offsetof(LinearProbingHashTrie::Iterator, depth) == 32 && offsetof(LinearProbingHashTrie::Iterator, top) == 40);
// kind is a single byte, but the pointer behind it needs 8-byte alignment, so begin lies at 8,
// current at 16 and end at 24. The seven bytes behind kind are padding and hold no defined value,
// so kind must be read as one byte.
static_assert(sizeof(LinearProbingHashTrie::Iterator::StackEntry) == 32 && offsetof(LinearProbingHashTrie::Iterator::StackEntry, current) == 16);
// Three pointers take 24 of the job's 40 bytes, which leaves 16 for the job base and the 4-byte
// morsel size with its padding. A further data member in the base class would show up here.
static_assert(sizeof(LinearProbingHashTrie::ScanJob) == 40 && sizeof(LinearProbingHashTrie::ScanMorsel) == 16 && sizeof(HashTrieJoinOperator) == 32);
static_assert(sizeof(RadixPartition::ExchangeMorsel) == 16 && sizeof(RadixPartition::ScanMorsel) == 16 && sizeof(RadixPartitionLocal::SplitInfo) == 12);
// split is embedded in RadixPartitionLocal, so the offsets add up: the fan-out that generated code
// reads lies at 40 + 4 = 44 from the start of the object. Both numbers have to hold for that read
// to hit the right word.
static_assert(offsetof(RadixPartitionLocal, outputs) == 24 && offsetof(RadixPartitionLocal, split) == 40 && offsetof(RadixPartitionLocal::SplitInfo, fanOut) == 4);
static_assert(offsetof(RadixPartitionLocal::Output, write) == 8 && offsetof(RadixPartitionLocal::Output, limit) == 16);
//---------------------------------------------------------------------------
void attach(std::span<const IRType> types, std::vector<RuntimeTypeMember>* named)
// The fields generated code reads, named as its code generators address them
{
    // Each entry is stored under the enum position of its class, which is also its position in the
    // shapes table and in types, so the order of the assignments does not matter. The string is
    // the name generated code uses, and the C++ member may be called something else; renaming the
    // member needs a change only in the last argument.
    named[TempOperatorIndex] = {TALVO_RUNTIME_FIELD("tuples", TempOperator, tuples)};
    // The lock is the SharedMutex's one word, declared as a u64
    named[ContinuousViewStateIndex] = {RuntimeTypeMember{"lock", IRType(IRTypeKind::Int64), offsetof(ContinuousViewState, latch)}, TALVO_RUNTIME_FIELD("version", ContinuousViewState, version),
                                       TALVO_RUNTIME_FIELD("newEntries", ContinuousViewState, newEntries)};
    // The C++ field is begin, yet generated code asks for from. The range morsels here share the
    // pair from and to whatever their C++ fields are called.
    named[TableScanOperatorMorselIndex] = {TALVO_RUNTIME_FIELD("from", TableScanOperator::Morsel, begin), TALVO_RUNTIME_FIELD("to", TableScanOperator::Morsel, end)};
    named[SystemTableScanOperatorMorselIndex] = {TALVO_RUNTIME_FIELD("from", SystemTableScanOperator::Morsel, from), TALVO_RUNTIME_FIELD("to", SystemTableScanOperator::Morsel, to),
                                                 TALVO_RUNTIME_FIELD("offsets", SystemTableScanOperator::Morsel, offsets), TALVO_RUNTIME_FIELD("data", SystemTableScanOperator::Morsel, data)};
    // The field called first becomes from. Its neighbour is 4 bytes further on, so loops over this
    // morsel have to load 32-bit bounds.
    named[InlineTableOperatorMorselIndex] = {TALVO_RUNTIME_FIELD("from", InlineTableOperator::Morsel, first), TALVO_RUNTIME_FIELD("to", InlineTableOperator::Morsel, end)};
    named[StreamScanOperatorMorselIndex] = {TALVO_RUNTIME_FIELD("from", StreamScanOperator::Morsel, from), TALVO_RUNTIME_FIELD("to", StreamScanOperator::Morsel, to)};
    // The name to stands for a field called last here, while other range morsels bind it to end or
    // to. The shared name alone does not settle whether the bound itself belongs to the range, so
    // a loop must not be copied from another scan unchecked.
    named[GenerateSeriesOperatorMorselIndex] = {TALVO_RUNTIME_FIELD("from", GenerateSeriesOperator::Morsel, first), TALVO_RUNTIME_FIELD("to", GenerateSeriesOperator::Morsel, last)};
    // No assertion above covers the reader. Its offsets are taken from the class by member name,
    // so its fields can move without an edit here, but a rename or removal has to be repeated in
    // this entry.
    named[CSVScanOperatorReaderIndex] = {TALVO_RUNTIME_FIELD("values", CSVScanOperator::Reader, values), TALVO_RUNTIME_FIELD("nulls", CSVScanOperator::Reader, nulls),
                                         TALVO_RUNTIME_FIELD("column", CSVScanOperator::Reader, column)};
    named[FileOutputOperatorIndex] = {TALVO_RUNTIME_FIELD("buffer", FileOutputOperator, buffer)};
    // The operator and its writer are separate classes that both offer a field named buffer. Which
    // one is meant depends on the IR type of the base address, so the two must not be swapped.
    named[FileOutputOperatorWriterIndex] = {TALVO_RUNTIME_FIELD("buffer", FileOutputOperator::Writer, buffer), TALVO_RUNTIME_FIELD("sequence", FileOutputOperator::Writer, sequence)};
    named[KdTreeOperatorMergeGroupMorselIndex] = {TALVO_RUNTIME_FIELD("head", KdTreeOperator::MergeGroupMorsel, head), TALVO_RUNTIME_FIELD("bucket", KdTreeOperator::MergeGroupMorsel, bucket)};
    named[KdTreeOperatorPartitionScanMorselIndex] = {TALVO_RUNTIME_FIELD("begin", KdTreeOperator::PartitionScanMorsel, begin), TALVO_RUNTIME_FIELD("end", KdTreeOperator::PartitionScanMorsel, end)};
    // Only the link of the 88-byte element is named. Generated code can walk the list with it, but
    // reaches nothing else in the element by name.
    named[RobinHoodHashTableListElementIndex] = {TALVO_RUNTIME_FIELD("next", RobinHoodHashTableListElement, next)};
    named[RegexOperatorIndex] = {TALVO_RUNTIME_FIELD("numRows", RegexOperator, rowCount), TALVO_RUNTIME_FIELD("rows", RegexOperator, rows)};
    // All three fields of the 24-byte morsel are named: the range, and the morsel's number under
    // the name ord.
    named[SortOperatorMorselIndex] = {TALVO_RUNTIME_FIELD("from", SortOperator::Morsel, begin), TALVO_RUNTIME_FIELD("to", SortOperator::Morsel, end), TALVO_RUNTIME_FIELD("ord", SortOperator::Morsel, number)};
    // The IR names differ from the C++ ones throughout except for level: reading is input, writing
    // is levelStart, and readingBlocks is levelSize. Search for both names before changing the
    // meaning of one of these fields.
    named[SortOperatorSegmentTreeStateIndex] = {TALVO_RUNTIME_FIELD("reading", SortOperator::SegmentTreeState, input), TALVO_RUNTIME_FIELD("writing", SortOperator::SegmentTreeState, levelStart),
                                                TALVO_RUNTIME_FIELD("readingBlocks", SortOperator::SegmentTreeState, levelSize), TALVO_RUNTIME_FIELD("level", SortOperator::SegmentTreeState, level)};
    // limit is the capacity of the sample, not an end address as the name means in the chunk types
    // further down. seen and data are pinned by offset above, while capacity is not.
    named[SampleOperatorIndex] = {TALVO_RUNTIME_FIELD("limit", SampleOperator, capacity), TALVO_RUNTIME_FIELD("elementsSeen", SampleOperator, seen), TALVO_RUNTIME_FIELD("data", SampleOperator, data)};
    named[SampleOperatorMorselIndex] = {TALVO_RUNTIME_FIELD("from", SampleOperator::Morsel, begin), TALVO_RUNTIME_FIELD("to", SampleOperator::Morsel, end)};
    named[TupleMaterializationChunkedIndex] = {TALVO_RUNTIME_FIELD("firstChunk", TupleMaterializationChunked, head), TALVO_RUNTIME_FIELD("lastChunk", TupleMaterializationChunked, tail),
                                               TALVO_RUNTIME_FIELD("totalSize", TupleMaterializationChunked, total)};
    // limit is bound to writePosition, so a scan stops behind the last written byte and not at the
    // end of the chunk's memory. Using the chunk's size instead would run into bytes that were
    // never filled.
    named[TupleMaterializationChunkedChunkIndex] = {TALVO_RUNTIME_FIELD("next", TupleMaterializationChunked::Chunk, next), TALVO_RUNTIME_FIELD("limit", TupleMaterializationChunked::Chunk, writePosition)};
    named[TupleMaterializationChunkedMorselIndex] = {TALVO_RUNTIME_FIELD("from", TupleMaterializationChunked::Morsel, begin), TALVO_RUNTIME_FIELD("to", TupleMaterializationChunked::Morsel, end)};
    // Here hashTable is the directory and hashTableSize the capacity. The same two names are used
    // for RobinHoodHashTable, where they stand for slots and capacity, so the name is shared but
    // the layout behind it is not.
    named[ChainingHashTableIndex] = {TALVO_RUNTIME_FIELD("hashTableSize", ChainingHashTable, capacity), TALVO_RUNTIME_FIELD("hashTable", ChainingHashTable, directory), TALVO_RUNTIME_FIELD("hashTableShift", ChainingHashTable, shift),
                                     TALVO_RUNTIME_FIELD("extraSlots", ChainingHashTable, extraSlotCount), TALVO_RUNTIME_FIELD("filter", ChainingHashTable, filter),
                                     TALVO_RUNTIME_FIELD("filterShift", ChainingHashTable, filterShift)};
    // The scan morsels of the chaining table, the Robin Hood table and the aggregation target
    // share the names from, to and info. The third one is the field context in all three classes.
    named[ChainingHashTableScanMorselIndex] = {TALVO_RUNTIME_FIELD("from", ChainingHashTable::ScanMorsel, begin), TALVO_RUNTIME_FIELD("to", ChainingHashTable::ScanMorsel, end), TALVO_RUNTIME_FIELD("info", ChainingHashTable::ScanMorsel, context)};
    // There is no shift among the names, unlike for the chaining table. count is left out as well,
    // although its offset is checked above.
    named[RobinHoodHashTableIndex] = {TALVO_RUNTIME_FIELD("elementSize", RobinHoodHashTable, entrySize), TALVO_RUNTIME_FIELD("hashTableSize", RobinHoodHashTable, capacity), TALVO_RUNTIME_FIELD("extraSlots", RobinHoodHashTable, extraSlotCount),
                                      TALVO_RUNTIME_FIELD("hashTable", RobinHoodHashTable, slots)};
    named[RobinHoodHashTableScanMorselIndex] = {TALVO_RUNTIME_FIELD("from", RobinHoodHashTable::ScanMorsel, begin), TALVO_RUNTIME_FIELD("to", RobinHoodHashTable::ScanMorsel, end), TALVO_RUNTIME_FIELD("info", RobinHoodHashTable::ScanMorsel, context)};
    // What generated code calls hashTable is the member cache. The fields cacheSlots and cacheMask
    // have fixed offsets but no names, so they cannot be reached by name through this type.
    named[PreaggregationIndex] = {TALVO_RUNTIME_FIELD("hashTable", Preaggregation, cache)};
    named[PreaggregationEntryChunkIndex] = {TALVO_RUNTIME_FIELD("next", Preaggregation::EntryChunk, next), TALVO_RUNTIME_FIELD("limit", Preaggregation::EntryChunk, end)};
    // This type is also used for the inserted array of the aggregation fragment below, whose
    // elements are pointers to it. Its two fields fill 16 bytes, which the assertion above checks.
    named[PreaggregationEntryHeaderIndex] = {TALVO_RUNTIME_FIELD("hash", Preaggregation::EntryHeader, hash), TALVO_RUNTIME_FIELD("next", Preaggregation::EntryHeader, next)};
    named[AggregationTargetIndex] = {TALVO_RUNTIME_FIELD("fragments", AggregationTarget, fragments)};
    // The two inserted words are one array of entry pointers for generated code
    named[AggregationTargetFragmentIndex] = {TALVO_RUNTIME_FIELD("hashTable", AggregationTarget::Fragment, directory), TALVO_RUNTIME_FIELD("hashTableShift", AggregationTarget::Fragment, shift),
                                             TALVO_RUNTIME_FIELD("count", AggregationTarget::Fragment, count), TALVO_RUNTIME_FIELD("chunks", AggregationTarget::Fragment, chunks),
                                             RuntimeTypeMember{"inserted", IRType::makeArray(types[PreaggregationEntryHeaderIndex].pointerTo(), 2), offsetof(AggregationTarget::Fragment, insertedMark)}};
    // The set operations' group states, read and written in place by generated code
    named[IntersectIndex] = {TALVO_RUNTIME_FIELD("lastInput", Intersect, lastInput)};
    // counts is written out because it is an array: two 64-bit numbers, 16 bytes in a row. The C++
    // member must keep two elements of that width, since the length and the element type are
    // stated here by hand and do not follow a change in the class.
    named[IntersectAllIndex] = {RuntimeTypeMember{"counts", IRType::makeArray(IRType(IRTypeKind::Int64), 2), offsetof(IntersectAll, counts)}, TALVO_RUNTIME_FIELD("lastInput", IntersectAll, lastInput)};
    named[ExceptAllIndex] = {TALVO_RUNTIME_FIELD("count", ExceptAll, count)};
    named[ExceptIndex] = {TALVO_RUNTIME_FIELD("keep", Except, keep)};
    named[UnionAllIndex] = {TALVO_RUNTIME_FIELD("count", UnionAll, count)};
    named[AggregationTargetScanMorselIndex] = {TALVO_RUNTIME_FIELD("from", AggregationTarget::ScanMorsel, begin), TALVO_RUNTIME_FIELD("to", AggregationTarget::ScanMorsel, end), TALVO_RUNTIME_FIELD("info", AggregationTarget::ScanMorsel, context)};
    using Trie = ::LinearProbingHashTrie;
    // Only the number of levels is named. The root table has no name here; generated code gets it
    // as the result of prepareForInsertEntries or walks to it with an Iterator.
    named[LinearProbingHashTrieIndex] = {TALVO_RUNTIME_FIELD("levels", Trie, levelCount)};
    // payload is the whole chain word, not an address. With one record at 0x1000 and the final
    // flag it reads 0x10020001: shifted right by 16 that is 0x1002, and clearing the two flag bits
    // gives 0x1000. The values 1 and 2 are lock states without an address, so a slot has to go
    // through getOrBuildNested before its word is followed.
    named[LinearProbingHashTrieEntryIndex] = {TALVO_RUNTIME_FIELD("hash", Trie::Entry, hash), TALVO_RUNTIME_FIELD("payload", Trie::Entry, chain)};
    // The slots have no member of their own, as their number varies; they start right behind this
    // word. A shift of 60 means 16 slots, and a hash whose top four bits are 1010 starts probing
    // at slot 10, at byte 8 + 10 * 16 = 168. Tables have at least 4 slots, so the shift stays at
    // 62 or below and never reaches 64, which would be undefined.
    named[LinearProbingHashTrieHashTableIndex] = {TALVO_RUNTIME_FIELD("shift", Trie::HashTable, shift)};
    // level counts from 0 at the root, whereas the hash function expects level plus
    // hashLevelOffset: with an offset of 2, depth 1 is hashed as level 3. top is written out to
    // give it a typed pointer, so its fields can be reached by name. It points into the stack
    // vector, which therefore must not reallocate during a walk.
    named[LinearProbingHashTrieIteratorIndex] = {TALVO_RUNTIME_FIELD("trie", Trie::Iterator, trie), TALVO_RUNTIME_FIELD("level", Trie::Iterator, depth), TALVO_RUNTIME_FIELD("hashLevelOffset", Trie::Iterator, levelOffset),
                                                 RuntimeTypeMember{"top", types[LinearProbingHashTrieIteratorStackEntryIndex].pointerTo(), offsetof(Trie::Iterator, top)}};
    // For a table, container is its header, so the first slot lies 8 bytes further on; for a chain
    // it is the first record. end is null for chains, so a loop that compares position with end
    // suits tables only, and a chain is followed through its links.
    named[LinearProbingHashTrieIteratorStackEntryIndex] = {TALVO_RUNTIME_FIELD("entryType", Trie::Iterator::StackEntry, kind), TALVO_RUNTIME_FIELD("container", Trie::Iterator::StackEntry, begin),
                                                           TALVO_RUNTIME_FIELD("position", Trie::Iterator::StackEntry, current), TALVO_RUNTIME_FIELD("end", Trie::Iterator::StackEntry, end)};
    // The bounds are typed as slot pointers, so one step is 16 bytes. A morsel covers empty slots
    // too, and a scan has to skip those whose hash is 0.
    named[LinearProbingHashTrieScanMorselIndex] = {RuntimeTypeMember{"from", types[LinearProbingHashTrieEntryIndex].pointerTo(), offsetof(Trie::ScanMorsel, from)},
                                                   RuntimeTypeMember{"to", types[LinearProbingHashTrieEntryIndex].pointerTo(), offsetof(Trie::ScanMorsel, to)}};
    // The type refers to itself. That works because attach receives the types of the group as
    // existing objects and adds only the members, so entries may point to each other in either
    // direction.
    named[LinearProbingHashTrieTupleIndex] = {RuntimeTypeMember{"next", types[LinearProbingHashTrieTupleIndex].pointerTo(), offsetof(Trie::Tuple, next)}};
    named[RadixPartitionExchangeMorselIndex] = {TALVO_RUNTIME_FIELD("source", RadixPartition::ExchangeMorsel, source), TALVO_RUNTIME_FIELD("partition", RadixPartition::ExchangeMorsel, partition)};
    named[RadixPartitionScanMorselIndex] = {TALVO_RUNTIME_FIELD("from", RadixPartition::ScanMorsel, from), TALVO_RUNTIME_FIELD("to", RadixPartition::ScanMorsel, to)};
    // output is a typed pointer to the Output records, while fstSplit has no pointerTo: the split
    // is stored inside the object. Turning the split into a pointer in C++ would need a change
    // here as well, or generated code would take the address for the numbers.
    named[RadixPartitionLocalIndex] = {TALVO_RUNTIME_FIELD("entrySize", RadixPartitionLocal, entrySize), RuntimeTypeMember{"output", types[RadixPartitionLocalOutputIndex].pointerTo(), offsetof(RadixPartitionLocal, outputs)},
                                       RuntimeTypeMember{"fstSplit", types[RadixPartitionLocalSplitInfoIndex], offsetof(RadixPartitionLocal, split)}};
    // As in the tuple record of the trie, next points to its own type, so a chunk list can be
    // walked without casts.
    named[RadixPartitionLocalEntryChunkIndex] = {RuntimeTypeMember{"next", types[RadixPartitionLocalEntryChunkIndex].pointerTo(), offsetof(RadixPartitionLocal::EntryChunk, next)},
                                                 TALVO_RUNTIME_FIELD("limit", RadixPartitionLocal::EntryChunk, limit)};
    // Only the hash is named, while the header type of the preaggregation also offers next. Code
    // that follows entry links cannot be moved from there to these entries unchanged.
    named[RadixPartitionLocalEntryHeaderIndex] = {TALVO_RUNTIME_FIELD("hash", RadixPartitionLocal::EntryHeader, hash)};
    // size is the count field, and the name does not say bytes. writer and limit are the pair at
    // offsets 8 and 16 that the assertion above fixes.
    named[RadixPartitionLocalOutputIndex] = {TALVO_RUNTIME_FIELD("size", RadixPartitionLocal::Output, count), TALVO_RUNTIME_FIELD("writer", RadixPartitionLocal::Output, write), TALVO_RUNTIME_FIELD("limit", RadixPartitionLocal::Output, limit)};
    named[RadixPartitionLocalSplitInfoIndex] = {TALVO_RUNTIME_FIELD("fanOut", RadixPartitionLocal::SplitInfo, fanOut)};
}
//---------------------------------------------------------------------------
/// The types of the group, created on first use
constinit RuntimeTypeGroup group(shapes, attach);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#define TALVO_GETTER(suffix, name, Class) \
    const IRType& irTypeOf##suffix() { return operatorruntimetypes::group[operatorruntimetypes::suffix##Index]; }
// Expands to one function per row, for example irTypeOfTempOperator, which returns the group's
// element at TempOperatorIndex. The suffix has to match the getter name declared in the class's
// header, as LinearProbingHashTrie.hpp does for the trie types; a mismatch shows up only when
// linking. Callers get a reference to the group's own type object, not a copy.
TALVO_OPERATOR_RUNTIME_TYPES(TALVO_GETTER)
#undef TALVO_GETTER
#undef TALVO_OPERATOR_RUNTIME_TYPES
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#pragma GCC diagnostic pop
//---------------------------------------------------------------------------
