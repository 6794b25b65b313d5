#include "rts/runtime/RuntimeTypes.hpp"
#include "cts/backend/CoroutineState.hpp"
#include "cts/backend/Tracer.hpp"
#include "infra/parallel/JobBase.hpp"
#include "infra/util/Collation.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Int128Logic.hpp"
#include "rts/database/Database.hpp"
#include "rts/execution/DummyJob.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeLookupIterator.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/CSVScanOperator.hpp"
#include "rts/operator/CSVWriterOperator.hpp"
#include "rts/operator/ChainingHashTable.hpp"
#include "rts/operator/ChunkedBuffer.hpp"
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
#include "rts/operator/SystemTableScanOperator.hpp"
#include "rts/operator/TableScanOperator.hpp"
#include "rts/operator/TempOperator.hpp"
#include "rts/operator/TupleMaterializationBuffer.hpp"
#include "rts/operator/TupleMaterializationChunked.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/Regex.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/BoolRuntime.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/IntegerRuntime.hpp"
#include "rts/runtime/types/JSONRuntime.hpp"
#include "rts/runtime/types/NumericRuntime.hpp"
#include "rts/runtime/types/SmallIntRuntime.hpp"
#include "rts/runtime/types/StringTarget.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/UnknownRuntime.hpp"
#include "rts/runtime/types/VoidRuntime.hpp"
#include "rts/storage/RelationMapped.hpp"
#include "rts/storage/RelationPagedOld.hpp"
#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include "rts/transaction/Transaction.hpp"
#include <atomic>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <type_traits>
#include <vector>
//---------------------------------------------------------------------------
// Most run-time classes have virtual functions or mix access levels, which
// makes offsetof conditionally supported; GCC defines it for every class
// without virtual bases, which is all that these layouts need.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char runtimeTypesSource[] = "rts/runtime/RuntimeTypes";
//---------------------------------------------------------------------------
/// The classes of static run-time functions: getter suffix, declared name, C++ class
#define TALVO_STATELESS_RUNTIME_TYPES(X) \
    X(VoidRuntime, "talvo::VoidRuntime", VoidRuntime) \
    X(UnknownRuntime, "talvo::UnknownRuntime", UnknownRuntime) \
    X(Tracer, "talvo::Tracer", Tracer) \
    X(SmallIntRuntime, "talvo::SmallIntRuntime", SmallIntRuntime) \
    X(RuntimeFunctions, "talvo::RuntimeFunctions", RuntimeFunctions) \
    X(NumericRuntime, "talvo::NumericRuntime", NumericRuntime) \
    X(IntegerRuntime, "talvo::IntegerRuntime", IntegerRuntime) \
    X(DoubleRuntime, "talvo::DoubleRuntime", DoubleRuntime) \
    X(TextRuntime, "talvo::TextRuntime", TextRuntime) \
    X(BoolRuntime, "talvo::BoolRuntime", BoolRuntime) \
    X(BigNumericRuntime, "talvo::BigNumericRuntime", BigNumericRuntime) \
    X(Int128Logic, "talvo::Int128Logic", Int128Logic) \
    X(BigIntRuntime, "talvo::BigIntRuntime", BigIntRuntime)
/// The classes whose objects generated code handles
#define TALVO_OBJECT_RUNTIME_TYPES(X) \
    X(Transaction, "talvo::Transaction", Transaction) \
    X(Database, "talvo::Database", Database) \
    X(ExecutionPlan, "talvo::ExecutionPlan", ExecutionPlan) \
    X(GlobalStateHeader, "talvo::GlobalStateHeader", GlobalStateHeader) \
    X(LocalStateHeader, "talvo::LocalStateHeader", LocalStateHeader) \
    X(JobBase, "talvo::JobBase", JobBase) \
    X(DummyJob, "talvo::DummyJob", DummyJob) \
    X(BackendCoroutineState, "talvo::Backend::CoroutineState", Backend::CoroutineState) \
    X(OutputTarget, "talvo::OutputTarget", OutputTarget) \
    X(FixedBufferTarget, "talvo::FixedBufferTarget", FixedBufferTarget) \
    X(StringTarget, "talvo::StringTarget", StringTarget) \
    X(CollateSpec, "talvo::CollateSpec", ResolvedCollation) \
    X(TempOperator, "talvo::TempOperator", TempOperator) \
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
    X(Regex, "talvo::Regex", Regex) \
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
    X(JSONArrayScanner, "talvo::JSONArrayScanner", JSONArrayScanner) \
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
    X(RadixPartitionLocalSplitInfo, "talvo::RadixPartitionLocal::SplitInfo", RadixPartitionLocal::SplitInfo) \
    X(RelationMapped, "talvo::RelationMapped", RelationMapped) \
    X(RelationMappedReader, "talvo::RelationMapped::Reader", RelationMapped::Reader) \
    X(RelationMappedReaderLocalState, "talvo::RelationMapped::ReaderLocalState", RelationMapped::ReaderLocalState) \
    X(RelationMappedWriter, "talvo::RelationMapped::Writer", RelationMapped::Writer) \
    X(RelationPagedOld, "talvo::RelationPagedOld", RelationPagedOld) \
    X(RelationPagedOldReader, "talvo::RelationPagedOld::Reader", RelationPagedOld::Reader) \
    X(RelationPagedOldReaderLocalState, "talvo::RelationPagedOld::ReaderLocalState", RelationPagedOld::ReaderLocalState) \
    X(RelationPagedOldWriter, "talvo::RelationPagedOld::Writer", RelationPagedOld::Writer) \
    X(RelationPagedPartitionFullPageInsertLocalState, "talvo::RelationPagedPartition::FullPageInsertLocalState", RelationPagedPartition::FullPageInsertLocalState) \
    X(RelationPagedPartitionWriterGlobalState, "talvo::RelationPagedPartition::WriterGlobalState", RelationPagedPartition::WriterGlobalState) \
    X(RelationPagedPartitionDeleteLocalState, "talvo::RelationPagedPartition::DeleteLocalState", RelationPagedPartition::DeleteLocalState) \
    X(PartitionedIndex, "talvo::PartitionedIndex", PartitionedIndex) \
    X(BTreeIndex, "BTreeIndex", PartitionedIndex) \
    X(PartitionedIndexPartitionIterator, "talvo::PartitionedIndex::PartitionIterator", PartitionedIndex::PartitionIterator) \
    X(BTreeIndexPartition, "BTreeIndexPartition", BTreeIndexPartition) \
    X(BTreeIndexPartitionLookupIterator, "BTreeIndexPartition::LookupIterator", BTreeIndexPartition::LookupIterator) \
    X(BTreeIndexPartitionLeafPage, "BTreeIndexPartition::LeafPage", BTreeIndexPartition::LeafPage)
/// Every declared class
#define TALVO_RUNTIME_TYPES(X) TALVO_STATELESS_RUNTIME_TYPES(X) TALVO_OBJECT_RUNTIME_TYPES(X)
//---------------------------------------------------------------------------
/// The position of each declared class in the table
enum TypeIndex : uint32_t {
#define TALVO_TYPE_INDEX(suffix, name, Class) suffix##Index,
    TALVO_RUNTIME_TYPES(TALVO_TYPE_INDEX)
#undef TALVO_TYPE_INDEX
        typeCount
};
//---------------------------------------------------------------------------
// Sizes and offsets that generated code relies on
#define TALVO_STATELESS_SIZE(suffix, name, Class) static_assert(sizeof(Class) == 1 && alignof(Class) == 1, "a class of static run-time functions has no state");
TALVO_STATELESS_RUNTIME_TYPES(TALVO_STATELESS_SIZE)
#undef TALVO_STATELESS_SIZE
static_assert(runtimesignature::isData128<RuntimeString> && runtimesignature::isData128<ClockValue>, "strings and clock readings travel as data128");
static_assert(sizeof(OutputTarget) == 8 && sizeof(JobBase) == 8);
static_assert(sizeof(DummyJob) == 16 && alignof(DummyJob) == 8);
static_assert(sizeof(FixedBufferTarget) == 80 && offsetof(FixedBufferTarget, buffer) == 8 && offsetof(FixedBufferTarget, length) == 72);
static_assert(sizeof(StringTarget) == 32 && alignof(StringTarget) == 8);
static_assert(sizeof(ResolvedCollation) == 16 && alignof(ResolvedCollation) == 8);
static_assert(sizeof(GlobalStateHeader) == 216 && offsetof(GlobalStateHeader, transactionContext) == 0 && offsetof(GlobalStateHeader, currentArea) == 24 && offsetof(GlobalStateHeader, threadCount) == 48);
static_assert(sizeof(LocalStateHeader) == 64 && offsetof(LocalStateHeader, slotSize) == 0);
static_assert(sizeof(TableScanOperator::Job) == 72 && sizeof(TableScanOperator::Morsel) == 16 && offsetof(TableScanOperator::Morsel, end) == 8);
static_assert(sizeof(TempOperator) == 32 && offsetof(TempOperator, tuples) == 0);
static_assert(sizeof(SystemTableScanOperator) == 8 && sizeof(SystemTableScanOperator::Job) == 40 && sizeof(SystemTableScanOperator::Reader) == 32 && alignof(SystemTableScanOperator::Reader) == 8);
static_assert(sizeof(SystemTableScanOperator::Morsel) == 32 && offsetof(SystemTableScanOperator::Morsel, offsets) == 16 && offsetof(SystemTableScanOperator::Morsel, data) == 24);
static_assert(sizeof(TupleMaterializationChunked::ScanJob) == 56 && alignof(TupleMaterializationChunked::ScanJob) == 8);
static_assert(sizeof(InlineTableOperator::Job) == 24 && sizeof(GenerateSeriesOperator::Job) == 40);
static_assert(sizeof(InlineTableOperator::Morsel) == 8 && alignof(InlineTableOperator::Morsel) == 4);
static_assert(offsetof(InlineTableOperator::Morsel, first) == 0 && offsetof(InlineTableOperator::Morsel, end) == 4);
static_assert(sizeof(GenerateSeriesOperator::Morsel) == 16 && offsetof(GenerateSeriesOperator::Morsel, first) == 0 && offsetof(GenerateSeriesOperator::Morsel, last) == 8);
static_assert(sizeof(TupleMaterializationBuffer) == 32);
// Generated code places the statistics local state behind these states
static_assert(sizeof(RelationPagedPartition::FullPageInsertLocalState) == 24 && sizeof(RelationPagedPartition::WriterGlobalState) == 8);
static_assert(sizeof(RelationPagedPartition::DeleteLocalState) == 40 && offsetof(RelationPagedPartition::DeleteLocalState, access) == 0 && offsetof(RelationPagedPartition::DeleteLocalState, slot) == 24);
static_assert(sizeof(Regex) == 32 && alignof(Regex) == 8);
static_assert(sizeof(SortOperator) == 216 && sizeof(SortOperator::Job) == 40 && sizeof(SortOperator::Morsel) == 24 && sizeof(SortOperator::SegmentTreeState) == 56);
static_assert(offsetof(SortOperator::SegmentTreeState, input) == 8 && offsetof(SortOperator::SegmentTreeState, levelStart) == 16 && offsetof(SortOperator::SegmentTreeState, levelSize) == 24 && offsetof(SortOperator::SegmentTreeState, level) == 48);
static_assert(sizeof(SampleOperator) == 2592 && offsetof(SampleOperator, seen) == 16 && offsetof(SampleOperator, data) == 24 && sizeof(SampleOperator::Morsel) == 16);
static_assert(sizeof(KdTreeOperator) == 5928 && sizeof(KdTreeLocalCollector) == 5688 && sizeof(RobinHoodHashTableListElement) == 88);
static_assert(sizeof(KdTreeOperator::MergeGroupMorsel) == 16 && sizeof(KdTreeOperator::PartitionScanMorsel) == 16);
static_assert(sizeof(RegexOperator) == 56 && offsetof(RegexOperator, rowCount) == 8 && offsetof(RegexOperator, rows) == 48);
static_assert(offsetof(TupleMaterializationChunked, head) == 0 && offsetof(TupleMaterializationChunked, tail) == 8 && offsetof(TupleMaterializationChunked, total) == 24);
static_assert(sizeof(TupleMaterializationChunked::Chunk) == 24 && offsetof(TupleMaterializationChunked::Chunk, next) == 8 && offsetof(TupleMaterializationChunked::Chunk, writePosition) == 16);
static_assert(sizeof(TupleMaterializationChunked::Morsel) == 16 && offsetof(TupleMaterializationChunked::Morsel, end) == 8);
static_assert(sizeof(ChainingHashTable) == 56 && offsetof(ChainingHashTable, directory) == 8 && offsetof(ChainingHashTable, shift) == 16 && offsetof(ChainingHashTable, extraSlotCount) == 20);
static_assert(sizeof(ChainingHashTable::Collector) == 88 && sizeof(ChainingHashTable::ScanJob) == 40 && sizeof(ChainingHashTable::ScanMorsel) == 24);
static_assert(sizeof(RobinHoodHashTable) == 80 && offsetof(RobinHoodHashTable, extraSlotCount) == 20 && offsetof(RobinHoodHashTable, slots) == 24 && offsetof(RobinHoodHashTable, count) == 72);
static_assert(sizeof(RobinHoodHashTable::Collector) == 56 && sizeof(RobinHoodHashTable::ScanJob) == 48 && sizeof(RobinHoodHashTable::ScanMorsel) == 24);
static_assert(sizeof(Preaggregation) == 28704 && offsetof(Preaggregation, entrySize) == 28672 && sizeof(Preaggregation::EntryChunk) == 16 && sizeof(Preaggregation::EntryHeader) == 16);
static_assert(sizeof(AggregationTarget) == 24592 && sizeof(AggregationTarget::Fragment) == 48 && offsetof(AggregationTarget::Fragment, insertedMark) == 32 && sizeof(AggregationTarget::ScanMorsel) == 24);
static_assert(sizeof(GroupingSetsTarget) == 32 && sizeof(GroupingSetsOperator) == 16 && sizeof(GroupingSetsOperator::ScanJob) == 56);
// Generated trie walks and radix partitioning read these fields in place
static_assert(offsetof(LinearProbingHashTrie, levelCount) == 0 && alignof(LinearProbingHashTrie) == 16);
static_assert(sizeof(LinearProbingHashTrie::Entry) == 16 && sizeof(LinearProbingHashTrie::HashTable) == 8 && sizeof(LinearProbingHashTrie::Tuple) == 8);
static_assert(sizeof(LinearProbingHashTrie::Iterator) == 48 && offsetof(LinearProbingHashTrie::Iterator, depth) == 32 && offsetof(LinearProbingHashTrie::Iterator, top) == 40);
static_assert(sizeof(LinearProbingHashTrie::Iterator::StackEntry) == 32 && offsetof(LinearProbingHashTrie::Iterator::StackEntry, current) == 16);
static_assert(sizeof(LinearProbingHashTrie::ScanJob) == 40 && sizeof(LinearProbingHashTrie::ScanMorsel) == 16 && sizeof(HashTrieJoinOperator) == 32);
static_assert(sizeof(RadixPartition::ExchangeMorsel) == 16 && sizeof(RadixPartition::ScanMorsel) == 16 && sizeof(RadixPartitionLocal::SplitInfo) == 12);
static_assert(offsetof(RadixPartitionLocal, outputs) == 24 && offsetof(RadixPartitionLocal, split) == 40 && offsetof(RadixPartitionLocal::SplitInfo, fanOut) == 4);
static_assert(offsetof(RadixPartitionLocal::Output, write) == 8 && offsetof(RadixPartitionLocal::Output, limit) == 16);
// The mapped relation's reader parts follow in their fixed order; the reader
// local state's column pointers follow its fixed part
static_assert(sizeof(RelationReader) == 40 && offsetof(RelationMapped::Reader, tupleCount) == 40 && sizeof(RelationMapped::Reader) == 120);
static_assert(offsetof(RelationMapped::ReaderLocalState, positions) == 40 && sizeof(RelationMapped::ReaderLocalState::positions) == 512 * sizeof(uint32_t));
static_assert(offsetof(RelationMapped::ReaderLocalState, blockFirstTuple) == 2088 && offsetof(RelationMapped::ReaderLocalState, nullIndicators) == 2104 && sizeof(RelationMapped::ReaderLocalState) == 2112);
static_assert(sizeof(RelationMapped::Writer) == 72 && RelationMapped::insertLocalStateSize() == 24);
// Generated inserts read the index's leading flag byte
static_assert(offsetof(PartitionedIndex, skipInserts) == 0 && sizeof(PartitionedIndex::skipInserts) == 1);
static_assert(sizeof(PartitionedIndex::PartitionIterator) == 16 && alignof(PartitionedIndex::PartitionIterator) == 8);
// Generated leaf searches read the entry count at byte 24 of a leaf
static_assert(sizeof(BTreeIndexPartition::LeafPage) == 72 && offsetof(BTreeIndexPartition::LeafPage, header.node.count) == 24);
//---------------------------------------------------------------------------
/// A field that generated code reads: its member name, IR type and offset
struct NamedMember {
    /// The member name; static text
    const char* name;
    /// The IR type
    IRType type;
    /// The byte offset in the class
    uint64_t offset;
};
//---------------------------------------------------------------------------
/// The named member for a field of a class, typed and placed as in the class
#define TALVO_FIELD(memberName, Class, field) NamedMember{memberName, irTypeOfField<decltype(Class::field)>(), offsetof(Class, field)}
//---------------------------------------------------------------------------
/// The names of padding members, by number
constexpr const char* paddingNames[] = {"padding 1", "padding 2", "padding 3", "padding 4", "padding 5", "padding 6", "padding 7", "padding 8"};
//---------------------------------------------------------------------------
[[noreturn]] void invalidLayout(const IRType& type, const char* problem)
// A layout that contradicts its class is a fault of this file
{
    throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(runtimeTypesSource, "invalid layout of run-time type {0}: {1}"), type.objectName(), problem));
}
//---------------------------------------------------------------------------
void setLayout(IRType& type, std::vector<NamedMember>&& named)
// The named members in offset order with one int8 array over every gap
{
    std::vector<IRType::Member> members;
    uint64_t size = type.aggregateSize(), position = 0;
    unsigned paddings = 0;
    auto pad = [&](uint64_t until) {
        if (until == position) return;
        if (paddings == std::size(paddingNames)) invalidLayout(type, "too many gaps");
        members.push_back({IRType::makeArray(IRType(IRTypeKind::Int8), static_cast<uint32_t>(until - position)), paddingNames[paddings++], position});
        position = until;
    };
    for (NamedMember& member : named) {
        uint32_t alignment = 1;
        uint64_t memberSize = member.type.sizeAndAlignment(&alignment);
        if (member.offset < position) invalidLayout(type, "members overlap or are out of order");
        if (member.offset % alignment) invalidLayout(type, "member misaligned");
        pad(member.offset);
        members.push_back({std::move(member.type), member.name, member.offset});
        position += memberSize;
    }
    if (position > size) invalidLayout(type, "members exceed the size");
    pad(size);
    type.setMembers(std::move(members));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The declared types, complete with their member lists; a friend of the
/// classes whose fields generated code reads
struct RuntimeTypeTable {
    /// The types by TypeIndex
    IRType types[typeCount];

    /// Destructor: drops the member lists first, since types whose members
    /// point back to them (a chunk's next chunk) hold each other
    ~RuntimeTypeTable() {
        for (IRType& type : types) type.setMembers({});
    }

    /// Creates every type, then attaches the member lists
    void build();
    /// Attaches the member lists; may ask getters for types of this table
    void attachMembers();
};
//---------------------------------------------------------------------------
void RuntimeTypeTable::build()
// Creation first, so that member lists can refer to any type
{
#define TALVO_DECLARE(suffix, name, Class) types[suffix##Index] = IRType::makeObject(name, sizeof(Class), alignof(Class));
    TALVO_RUNTIME_TYPES(TALVO_DECLARE)
#undef TALVO_DECLARE
    attachMembers();
}
//---------------------------------------------------------------------------
void RuntimeTypeTable::attachMembers()
// The fields generated code reads, named as its code generators address them
{
    using CoroutineState = Backend::CoroutineState;
    std::vector<NamedMember> named[typeCount];
    // The flag lies behind the memory pool and before the database pointer,
    // each with a gap on both sides: the indices of TransactionMembers
    static_assert(offsetof(Transaction, canceled) > 0 && offsetof(Transaction, canceled) + 1 < offsetof(Transaction, database));
    static_assert(offsetof(Transaction, database) + sizeof(Transaction::database) < sizeof(Transaction));
    named[TransactionIndex] = {TALVO_FIELD("canceled", Transaction, canceled), TALVO_FIELD("database", Transaction, database)};
    // The current area begins with its header
    static_assert(std::is_same_v<decltype(GlobalStateHeader::currentArea), uint8_t*>);
    named[GlobalStateHeaderIndex] = {TALVO_FIELD("transaction", GlobalStateHeader, transactionContext),
                                     NamedMember{"currentLocalState", types[LocalStateHeaderIndex].pointerTo(), offsetof(GlobalStateHeader, currentArea)}, TALVO_FIELD("threadCount", GlobalStateHeader, threadCount)};
    named[LocalStateHeaderIndex] = {TALVO_FIELD("localStateSize", LocalStateHeader, slotSize)};
    named[BackendCoroutineStateIndex] = {TALVO_FIELD("resumeFunc", CoroutineState, resumeFunc), TALVO_FIELD("resumeFuncArg", CoroutineState, resumeFuncArg), TALVO_FIELD("state", CoroutineState, state),
                                         TALVO_FIELD("previousState", CoroutineState, previousState), TALVO_FIELD("returnValues", CoroutineState, returnValues)};
    named[FixedBufferTargetIndex] = {TALVO_FIELD("value", FixedBufferTarget, buffer), TALVO_FIELD("length", FixedBufferTarget, length)};
    named[TempOperatorIndex] = {TALVO_FIELD("tuples", TempOperator, tuples)};
    named[TableScanOperatorMorselIndex] = {TALVO_FIELD("from", TableScanOperator::Morsel, begin), TALVO_FIELD("to", TableScanOperator::Morsel, end)};
    named[SystemTableScanOperatorMorselIndex] = {TALVO_FIELD("from", SystemTableScanOperator::Morsel, from), TALVO_FIELD("to", SystemTableScanOperator::Morsel, to),
                                                 TALVO_FIELD("offsets", SystemTableScanOperator::Morsel, offsets), TALVO_FIELD("data", SystemTableScanOperator::Morsel, data)};
    named[InlineTableOperatorMorselIndex] = {TALVO_FIELD("from", InlineTableOperator::Morsel, first), TALVO_FIELD("to", InlineTableOperator::Morsel, end)};
    named[GenerateSeriesOperatorMorselIndex] = {TALVO_FIELD("from", GenerateSeriesOperator::Morsel, first), TALVO_FIELD("to", GenerateSeriesOperator::Morsel, last)};
    named[CSVScanOperatorReaderIndex] = {TALVO_FIELD("values", CSVScanOperator::Reader, values), TALVO_FIELD("nulls", CSVScanOperator::Reader, nulls)};
    named[FileOutputOperatorIndex] = {TALVO_FIELD("buffer", FileOutputOperator, buffer)};
    named[FileOutputOperatorWriterIndex] = {TALVO_FIELD("buffer", FileOutputOperator::Writer, buffer), TALVO_FIELD("sequence", FileOutputOperator::Writer, sequence)};
    named[KdTreeOperatorMergeGroupMorselIndex] = {TALVO_FIELD("head", KdTreeOperator::MergeGroupMorsel, head), TALVO_FIELD("bucket", KdTreeOperator::MergeGroupMorsel, bucket)};
    named[KdTreeOperatorPartitionScanMorselIndex] = {TALVO_FIELD("begin", KdTreeOperator::PartitionScanMorsel, begin), TALVO_FIELD("end", KdTreeOperator::PartitionScanMorsel, end)};
    named[RobinHoodHashTableListElementIndex] = {TALVO_FIELD("next", RobinHoodHashTableListElement, next)};
    named[RegexOperatorIndex] = {TALVO_FIELD("numRows", RegexOperator, rowCount), TALVO_FIELD("rows", RegexOperator, rows)};
    named[SortOperatorMorselIndex] = {TALVO_FIELD("from", SortOperator::Morsel, begin), TALVO_FIELD("to", SortOperator::Morsel, end), TALVO_FIELD("ord", SortOperator::Morsel, number)};
    named[SortOperatorSegmentTreeStateIndex] = {TALVO_FIELD("reading", SortOperator::SegmentTreeState, input), TALVO_FIELD("writing", SortOperator::SegmentTreeState, levelStart),
                                                TALVO_FIELD("readingBlocks", SortOperator::SegmentTreeState, levelSize), TALVO_FIELD("level", SortOperator::SegmentTreeState, level)};
    named[SampleOperatorIndex] = {TALVO_FIELD("limit", SampleOperator, capacity), TALVO_FIELD("elementsSeen", SampleOperator, seen), TALVO_FIELD("data", SampleOperator, data)};
    named[SampleOperatorMorselIndex] = {TALVO_FIELD("from", SampleOperator::Morsel, begin), TALVO_FIELD("to", SampleOperator::Morsel, end)};
    named[TupleMaterializationChunkedIndex] = {TALVO_FIELD("firstChunk", TupleMaterializationChunked, head), TALVO_FIELD("lastChunk", TupleMaterializationChunked, tail),
                                               TALVO_FIELD("totalSize", TupleMaterializationChunked, total)};
    named[TupleMaterializationChunkedChunkIndex] = {TALVO_FIELD("next", TupleMaterializationChunked::Chunk, next), TALVO_FIELD("limit", TupleMaterializationChunked::Chunk, writePosition)};
    named[TupleMaterializationChunkedMorselIndex] = {TALVO_FIELD("from", TupleMaterializationChunked::Morsel, begin), TALVO_FIELD("to", TupleMaterializationChunked::Morsel, end)};
    named[ChainingHashTableIndex] = {TALVO_FIELD("hashTableSize", ChainingHashTable, capacity), TALVO_FIELD("hashTable", ChainingHashTable, directory), TALVO_FIELD("hashTableShift", ChainingHashTable, shift),
                                     TALVO_FIELD("extraSlots", ChainingHashTable, extraSlotCount)};
    named[ChainingHashTableScanMorselIndex] = {TALVO_FIELD("from", ChainingHashTable::ScanMorsel, begin), TALVO_FIELD("to", ChainingHashTable::ScanMorsel, end), TALVO_FIELD("info", ChainingHashTable::ScanMorsel, context)};
    named[RobinHoodHashTableIndex] = {TALVO_FIELD("elementSize", RobinHoodHashTable, entrySize), TALVO_FIELD("hashTableSize", RobinHoodHashTable, capacity), TALVO_FIELD("extraSlots", RobinHoodHashTable, extraSlotCount),
                                      TALVO_FIELD("hashTable", RobinHoodHashTable, slots)};
    named[RobinHoodHashTableScanMorselIndex] = {TALVO_FIELD("from", RobinHoodHashTable::ScanMorsel, begin), TALVO_FIELD("to", RobinHoodHashTable::ScanMorsel, end), TALVO_FIELD("info", RobinHoodHashTable::ScanMorsel, context)};
    named[PreaggregationIndex] = {TALVO_FIELD("hashTable", Preaggregation, cache)};
    named[PreaggregationEntryChunkIndex] = {TALVO_FIELD("next", Preaggregation::EntryChunk, next), TALVO_FIELD("limit", Preaggregation::EntryChunk, end)};
    named[PreaggregationEntryHeaderIndex] = {TALVO_FIELD("hash", Preaggregation::EntryHeader, hash), TALVO_FIELD("next", Preaggregation::EntryHeader, next)};
    named[AggregationTargetIndex] = {TALVO_FIELD("fragments", AggregationTarget, fragments)};
    // The two inserted words are one array of entry pointers for generated code
    named[AggregationTargetFragmentIndex] = {TALVO_FIELD("hashTable", AggregationTarget::Fragment, directory), TALVO_FIELD("hashTableShift", AggregationTarget::Fragment, shift),
                                             TALVO_FIELD("count", AggregationTarget::Fragment, count), TALVO_FIELD("chunks", AggregationTarget::Fragment, chunks),
                                             NamedMember{"inserted", IRType::makeArray(types[PreaggregationEntryHeaderIndex].pointerTo(), 2), offsetof(AggregationTarget::Fragment, insertedMark)}};
    // The set operations' group states, read and written in place by generated code
    named[IntersectIndex] = {TALVO_FIELD("lastInput", Intersect, lastInput)};
    named[IntersectAllIndex] = {NamedMember{"counts", IRType::makeArray(IRType(IRTypeKind::Int64), 2), offsetof(IntersectAll, counts)}, TALVO_FIELD("lastInput", IntersectAll, lastInput)};
    named[ExceptAllIndex] = {TALVO_FIELD("count", ExceptAll, count)};
    named[ExceptIndex] = {TALVO_FIELD("keep", Except, keep)};
    named[UnionAllIndex] = {TALVO_FIELD("count", UnionAll, count)};
    named[AggregationTargetScanMorselIndex] = {TALVO_FIELD("from", AggregationTarget::ScanMorsel, begin), TALVO_FIELD("to", AggregationTarget::ScanMorsel, end), TALVO_FIELD("info", AggregationTarget::ScanMorsel, context)};
    using Trie = ::LinearProbingHashTrie;
    named[LinearProbingHashTrieIndex] = {TALVO_FIELD("levels", Trie, levelCount)};
    named[LinearProbingHashTrieEntryIndex] = {TALVO_FIELD("hash", Trie::Entry, hash), TALVO_FIELD("payload", Trie::Entry, chain)};
    named[LinearProbingHashTrieHashTableIndex] = {TALVO_FIELD("shift", Trie::HashTable, shift)};
    named[LinearProbingHashTrieIteratorIndex] = {TALVO_FIELD("trie", Trie::Iterator, trie), TALVO_FIELD("level", Trie::Iterator, depth), TALVO_FIELD("hashLevelOffset", Trie::Iterator, levelOffset),
                                                 NamedMember{"top", types[LinearProbingHashTrieIteratorStackEntryIndex].pointerTo(), offsetof(Trie::Iterator, top)}};
    named[LinearProbingHashTrieIteratorStackEntryIndex] = {TALVO_FIELD("entryType", Trie::Iterator::StackEntry, kind), TALVO_FIELD("container", Trie::Iterator::StackEntry, begin),
                                                           TALVO_FIELD("position", Trie::Iterator::StackEntry, current), TALVO_FIELD("end", Trie::Iterator::StackEntry, end)};
    named[LinearProbingHashTrieScanMorselIndex] = {NamedMember{"from", types[LinearProbingHashTrieEntryIndex].pointerTo(), offsetof(Trie::ScanMorsel, from)},
                                                   NamedMember{"to", types[LinearProbingHashTrieEntryIndex].pointerTo(), offsetof(Trie::ScanMorsel, to)}};
    named[LinearProbingHashTrieTupleIndex] = {NamedMember{"next", types[LinearProbingHashTrieTupleIndex].pointerTo(), offsetof(Trie::Tuple, next)}};
    named[RadixPartitionExchangeMorselIndex] = {TALVO_FIELD("source", RadixPartition::ExchangeMorsel, source), TALVO_FIELD("partition", RadixPartition::ExchangeMorsel, partition)};
    named[RadixPartitionScanMorselIndex] = {TALVO_FIELD("from", RadixPartition::ScanMorsel, from), TALVO_FIELD("to", RadixPartition::ScanMorsel, to)};
    named[RadixPartitionLocalIndex] = {TALVO_FIELD("entrySize", RadixPartitionLocal, entrySize), NamedMember{"output", types[RadixPartitionLocalOutputIndex].pointerTo(), offsetof(RadixPartitionLocal, outputs)},
                                       NamedMember{"fstSplit", types[RadixPartitionLocalSplitInfoIndex], offsetof(RadixPartitionLocal, split)}};
    named[RadixPartitionLocalEntryChunkIndex] = {NamedMember{"next", types[RadixPartitionLocalEntryChunkIndex].pointerTo(), offsetof(RadixPartitionLocal::EntryChunk, next)},
                                                 TALVO_FIELD("limit", RadixPartitionLocal::EntryChunk, limit)};
    named[RadixPartitionLocalEntryHeaderIndex] = {TALVO_FIELD("hash", RadixPartitionLocal::EntryHeader, hash)};
    named[RadixPartitionLocalOutputIndex] = {TALVO_FIELD("size", RadixPartitionLocal::Output, count), TALVO_FIELD("writer", RadixPartitionLocal::Output, write), TALVO_FIELD("limit", RadixPartitionLocal::Output, limit)};
    named[RadixPartitionLocalSplitInfoIndex] = {TALVO_FIELD("fanOut", RadixPartitionLocal::SplitInfo, fanOut)};
    named[RelationMappedReaderIndex] = {TALVO_FIELD("tupleCount", RelationMapped::Reader, tupleCount), TALVO_FIELD("data", RelationMapped::Reader, data), TALVO_FIELD("strings", RelationMapped::Reader, strings)};
    named[RelationMappedReaderLocalStateIndex] = {TALVO_FIELD("positions", RelationMapped::ReaderLocalState, positions), TALVO_FIELD("blockFirstTuple", RelationMapped::ReaderLocalState, blockFirstTuple),
                                                  TALVO_FIELD("strings", RelationMapped::ReaderLocalState, strings), TALVO_FIELD("nullIndicators", RelationMapped::ReaderLocalState, nullIndicators)};
    named[RelationPagedOldReaderIndex] = {TALVO_FIELD("maxTid", RelationPagedOld::Reader, maxTid)};
    named[RelationPagedOldReaderLocalStateIndex] = {TALVO_FIELD("isMatchesDense", RelationPagedOld::ReaderLocalState, isMatchesDense), TALVO_FIELD("columnPointersCG", RelationPagedOld::ReaderLocalState, columnPointersCG),
                                                    TALVO_FIELD("matchCount", RelationPagedOld::ReaderLocalState, matchCount), TALVO_FIELD("matches", RelationPagedOld::ReaderLocalState, matches),
                                                    TALVO_FIELD("tidBase", RelationPagedOld::ReaderLocalState, tidBase), TALVO_FIELD("stringsStart", RelationPagedOld::ReaderLocalState, stringsStart),
                                                    TALVO_FIELD("nullBytesPointer", RelationPagedOld::ReaderLocalState, nullBytesPointer), TALVO_FIELD("tidsPointer", RelationPagedOld::ReaderLocalState, tidsPointer)};
    for (uint32_t index = 0; index < typeCount; ++index) setLayout(types[index], std::move(named[index]));
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The table once complete; null before
std::atomic<const RuntimeTypeTable*> completeTable{nullptr};
/// The table while its member lists are built; protected by tableMutex
RuntimeTypeTable* tableUnderConstruction = nullptr;
//---------------------------------------------------------------------------
std::recursive_mutex& tableMutex()
// Serialises the creation; recursive, because building a member list asks getters for the types it refers to
{
    static std::recursive_mutex mutex;
    return mutex;
}
//---------------------------------------------------------------------------
const RuntimeTypeTable& buildTable()
// Creates the table once; a failed attempt is repeated by the next call
{
    std::lock_guard lock(tableMutex());
    if (const RuntimeTypeTable* table = completeTable.load(std::memory_order_acquire)) return *table;
    if (tableUnderConstruction) return *tableUnderConstruction;
    // Destroyed at exit, releasing the types in reverse order of creation
    static RuntimeTypeTable table;
    tableUnderConstruction = &table;
    try {
        table.build();
    } catch (...) {
        tableUnderConstruction = nullptr;
        throw;
    }
    tableUnderConstruction = nullptr;
    completeTable.store(&table, std::memory_order_release);
    return table;
}
//---------------------------------------------------------------------------
const RuntimeTypeTable& runtimeTypeTable()
// One atomic load once the table exists
{
    const RuntimeTypeTable* table = completeTable.load(std::memory_order_acquire);
    return table ? *table : buildTable();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#define TALVO_GETTER(suffix, name, Class) \
    const IRType& irTypeOf##suffix() { return runtimeTypeTable().types[suffix##Index]; }
TALVO_RUNTIME_TYPES(TALVO_GETTER)
#undef TALVO_GETTER
//---------------------------------------------------------------------------
std::span<const IRType> declaredRuntimeTypes()
// The whole table
{
    return runtimeTypeTable().types;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
