#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRType.hpp"
#include "cts/ir/RuntimeSignature.hpp"
#include <cstdint>
#include <span>
//---------------------------------------------------------------------------
struct HashTrieJoinOperator;
struct LinearProbingHashTrie;
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The IR declarations of the run-time classes that generated code handles:
// one object type per class, named by its qualified name, with the size and
// alignment of the class as built and a member list that names the fields
// generated code reads (at their offsets in the class) and pads every other
// byte with int8 arrays "padding 1", "padding 2", ... Each getter returns
// the one process-wide type of its class. The getters are defined in the
// folder of their class (<Folder>RuntimeTypes.cpp), whose types are created
// together on the first call of any of its getters, from any thread
// (RuntimeTypeGroup). The classes of cts/backend (Tracer,
// Backend::CoroutineState) declare their getters with them.
//---------------------------------------------------------------------------
class ChunkedBuffer;
class ChunkedQueue;
struct CSVScanOperator;
struct CSVWriterOperator;
struct FileOutputOperator;
struct JSONArrayScanner;
class Database;
class FixedBufferTarget;
struct KdTreeLocalCollector;
struct KdTreeOperator;
struct MemoryChunk;
class OutputTarget;
struct RadixPartition;
struct RadixPartitionLocal;
struct Regex;
struct RegexOperator;
class RelationMapped;
class RelationTiles;
struct RobinHoodHashTableListElement;
class RelationPagedOld;
class RelationStream;
struct ResolvedCollation;
struct SampleOperator;
struct SortOperator;
struct StreamScanStringRegion;
class StringTarget;
struct TempOperator;
class Transaction;
struct TupleMaterializationBuffer;
class TupleMaterializationChunked;
//---------------------------------------------------------------------------
// Classes of static run-time functions without state (1 byte, alignment 1)
/// "talvo::VoidRuntime"
const IRType& irTypeOfVoidRuntime();
/// "talvo::UnknownRuntime"
const IRType& irTypeOfUnknownRuntime();
/// "talvo::SmallIntRuntime"
const IRType& irTypeOfSmallIntRuntime();
/// "talvo::RuntimeFunctions"
const IRType& irTypeOfRuntimeFunctions();
/// "talvo::NumericRuntime"
const IRType& irTypeOfNumericRuntime();
/// "talvo::IntegerRuntime"
const IRType& irTypeOfIntegerRuntime();
/// "talvo::DoubleRuntime"
const IRType& irTypeOfDoubleRuntime();
/// "talvo::TextRuntime"
const IRType& irTypeOfTextRuntime();
/// "talvo::BoolRuntime"
const IRType& irTypeOfBoolRuntime();
/// "talvo::BigNumericRuntime"
const IRType& irTypeOfBigNumericRuntime();
/// "talvo::Int128Logic"
const IRType& irTypeOfInt128Logic();
/// "talvo::BigIntRuntime"
const IRType& irTypeOfBigIntRuntime();

// Execution state and shared services
/// "talvo::Transaction"; members "canceled", "database" (TransactionMembers)
const IRType& irTypeOfTransaction();
/// "talvo::Database"
const IRType& irTypeOfDatabase();
/// "talvo::ExecutionPlan"
const IRType& irTypeOfExecutionPlan();
/// "talvo::GlobalStateHeader"; members "transaction", "currentLocalState", "threadCount"
const IRType& irTypeOfGlobalStateHeader();
/// "talvo::LocalStateHeader"; member "localStateSize"
const IRType& irTypeOfLocalStateHeader();
/// "talvo::JobBase"
const IRType& irTypeOfJobBase();
/// "talvo::DummyJob": the job of one morsel
const IRType& irTypeOfDummyJob();
/// "talvo::OutputTarget"
const IRType& irTypeOfOutputTarget();
/// "talvo::FixedBufferTarget"; members "value", "length"
const IRType& irTypeOfFixedBufferTarget();
/// "talvo::StringTarget": the output target that builds a text value
const IRType& irTypeOfStringTarget();
/// "talvo::CollateSpec": a resolved collation (locale and element mask)
const IRType& irTypeOfCollateSpec();

// Run-time operators with their jobs and morsels
/// "talvo::TempOperator"; member "tuples"
const IRType& irTypeOfTempOperator();
/// "talvo::TempOperator::ScanJob": the job that scans a temp operator
const IRType& irTypeOfTempOperatorScanJob();
/// "talvo::TableScanOperator::Job"
const IRType& irTypeOfTableScanOperatorJob();
/// "talvo::TableScanOperator::Morsel"; members "from", "to"
const IRType& irTypeOfTableScanOperatorMorsel();
/// "talvo::SystemTableScanOperator": declared for generated code, passed to no function
const IRType& irTypeOfSystemTableScanOperator();
/// "talvo::SystemTableScanOperator::Job"
const IRType& irTypeOfSystemTableScanOperatorJob();
/// "talvo::SystemTableScanOperator::Morsel"; members "from", "to", "offsets", "data"
const IRType& irTypeOfSystemTableScanOperatorMorsel();
/// "talvo::SystemTableScanOperator::Reader": the row snapshot of a system-table scan
const IRType& irTypeOfSystemTableScanOperatorReader();
/// "talvo::InlineTableOperator::Job"
const IRType& irTypeOfInlineTableOperatorJob();
/// "talvo::InlineTableOperator::Morsel"; members "from", "to"
const IRType& irTypeOfInlineTableOperatorMorsel();
/// "talvo::GenerateSeriesOperator::Job"
const IRType& irTypeOfGenerateSeriesOperatorJob();
/// "talvo::StreamScanOperator::Job"
const IRType& irTypeOfStreamScanOperatorJob();
/// "talvo::StreamScanOperator::Morsel"; members "from", "to"
const IRType& irTypeOfStreamScanOperatorMorsel();
/// "StreamScanStringRegion": the string file a stream scan worker holds
const IRType& irTypeOfStreamScanStringRegion();
/// "ChunkedQueue": the entry queue of a continuous view
const IRType& irTypeOfChunkedQueue();
/// "talvo::GenerateSeriesOperator::Morsel"; members "from", "to"
const IRType& irTypeOfGenerateSeriesOperatorMorsel();
/// "talvo::CSVScanOperator": the operator of a CSV or text scan
const IRType& irTypeOfCSVScanOperator();
/// "talvo::CSVScanOperator::Reader"; members "values", "nulls"
const IRType& irTypeOfCSVScanOperatorReader();
/// "talvo::CSVScanOperator::Job"
const IRType& irTypeOfCSVScanOperatorJob();
/// "talvo::CSVScanOperator::Morsel"
const IRType& irTypeOfCSVScanOperatorMorsel();
/// "talvo::CSVScanOperator::DataSource": the client data of COPY FROM STDIN
const IRType& irTypeOfCSVScanOperatorDataSource();
/// "talvo::CSVWriterOperator"
const IRType& irTypeOfCSVWriterOperator();
/// "talvo::CSVWriterOperator::Printer"
const IRType& irTypeOfCSVWriterOperatorPrinter();
/// "talvo::OutputStreamChunked": a ChunkedBuffer that output is appended to
const IRType& irTypeOfOutputStreamChunked();
/// "talvo::FileOutputOperator"; member "buffer"
const IRType& irTypeOfFileOutputOperator();
/// "talvo::FileOutputOperator::Writer"; members "buffer", "sequence"
const IRType& irTypeOfFileOutputOperatorWriter();
/// "talvo::Regex": a compiled pattern in the plan state
const IRType& irTypeOfRegex();
/// "talvo::RegexOperator"; members "numRows", "rows"
const IRType& irTypeOfRegexOperator();
/// "talvo::SortOperator"
const IRType& irTypeOfSortOperator();
/// "talvo::SortOperator::Job"
const IRType& irTypeOfSortOperatorJob();
/// "talvo::SortOperator::Morsel"; members "from", "to", "ord"
const IRType& irTypeOfSortOperatorMorsel();
/// "talvo::SortOperator::SegmentTreeState"; members "reading", "writing", "readingBlocks", "level"
const IRType& irTypeOfSortOperatorSegmentTreeState();
/// "talvo::SampleOperator"; members "limit", "elementsSeen", "data"
const IRType& irTypeOfSampleOperator();
/// "talvo::SampleOperator::Job"
const IRType& irTypeOfSampleOperatorJob();
/// "talvo::SampleOperator::Morsel"; members "from", "to"
const IRType& irTypeOfSampleOperatorMorsel();
/// "talvo::KdTreeOperator": the build side of the k-d band join
const IRType& irTypeOfKdTreeOperator();
/// "talvo::KdTreeOperator::ScanJob": the job that scans the k-d tree's tuples
const IRType& irTypeOfKdTreeOperatorScanJob();
/// "talvo::KdTreeOperator::MergeGroupMorsel"; members "head", "bucket"
const IRType& irTypeOfKdTreeOperatorMergeGroupMorsel();
/// "talvo::KdTreeOperator::PartitionScanMorsel"; members "begin", "end"
const IRType& irTypeOfKdTreeOperatorPartitionScanMorsel();
/// "talvo::KdTreeLocalCollector": a worker's part of the k-d tree's build side
const IRType& irTypeOfKdTreeLocalCollector();
/// "talvo::RobinHoodHashTableListElement": a collector's table of one partition; member "next"
const IRType& irTypeOfRobinHoodHashTableListElement();
/// "talvo::JSONArrayScanner": the cursor of json_array_elements
const IRType& irTypeOfJSONArrayScanner();

// Tuple materialisation
/// "talvo::TupleMaterializationBuffer"
const IRType& irTypeOfTupleMaterializationBuffer();
/// "talvo::TupleMaterializationChunked"; members "firstChunk", "lastChunk", "totalSize"
const IRType& irTypeOfTupleMaterializationChunked();
/// "talvo::TupleMaterializationChunked::Chunk"; members "next", "limit"
const IRType& irTypeOfTupleMaterializationChunkedChunk();
/// "talvo::TupleMaterializationChunked::Morsel"; members "from", "to"
const IRType& irTypeOfTupleMaterializationChunkedMorsel();

// Hash tables, aggregation and grouping sets
/// "talvo::ChainingHashTable"; members "hashTableSize", "hashTable", "hashTableShift", "extraSlots"
const IRType& irTypeOfChainingHashTable();
/// "talvo::ChainingHashTable::Collector"
const IRType& irTypeOfChainingHashTableCollector();
/// "talvo::ChainingHashTable::ScanJob"
const IRType& irTypeOfChainingHashTableScanJob();
/// "talvo::ChainingHashTable::ScanMorsel"; members "from", "to", "info"
const IRType& irTypeOfChainingHashTableScanMorsel();
/// "talvo::RobinHoodHashTable"; members "elementSize", "hashTableSize", "extraSlots", "hashTable"
const IRType& irTypeOfRobinHoodHashTable();
/// "talvo::RobinHoodHashTable::Collector"
const IRType& irTypeOfRobinHoodHashTableCollector();
/// "talvo::RobinHoodHashTable::ScanJob"
const IRType& irTypeOfRobinHoodHashTableScanJob();
/// "talvo::RobinHoodHashTable::ScanMorsel"; members "from", "to", "info"
const IRType& irTypeOfRobinHoodHashTableScanMorsel();
/// "talvo::Preaggregation"; member "hashTable" (the cache)
const IRType& irTypeOfPreaggregation();
/// "talvo::Preaggregation::EntryChunk"; members "next", "limit"
const IRType& irTypeOfPreaggregationEntryChunk();
/// "talvo::Preaggregation::EntryHeader"; members "hash", "next"
const IRType& irTypeOfPreaggregationEntryHeader();
/// "talvo::AggregationTarget"; member "fragments"
const IRType& irTypeOfAggregationTarget();
/// "talvo::AggregationTarget::Fragment"; members "hashTable", "hashTableShift", "count", "chunks", "inserted"
const IRType& irTypeOfAggregationTargetFragment();
/// "talvo::AggregationTarget::ScanMorsel"; members "from", "to", "info"
const IRType& irTypeOfAggregationTargetScanMorsel();
/// "talvo::GroupingSetsTarget"
const IRType& irTypeOfGroupingSetsTarget();
/// "talvo::GroupingSetsOperator"
const IRType& irTypeOfGroupingSetsOperator();
/// "talvo::GroupingSetsOperator::ScanJob"
const IRType& irTypeOfGroupingSetsOperatorScanJob();
// The group states of the set operations
/// "talvo::Intersect" (4, 4); member "lastInput"
const IRType& irTypeOfIntersect();
/// "talvo::IntersectAll" (20, 1); members "counts", "lastInput"
const IRType& irTypeOfIntersectAll();
/// "talvo::ExceptAll" (8, 8); member "count"
const IRType& irTypeOfExceptAll();
/// "talvo::Except" (1, 1); member "keep"
const IRType& irTypeOfExcept();
/// "talvo::UnionAll" (8, 8); member "count"
const IRType& irTypeOfUnionAll();
// Hash tries and radix partitioning
/// "LinearProbingHashTrie"; member "levels"
const IRType& irTypeOfLinearProbingHashTrie();
/// "LinearProbingHashTrie::Entry"; members "hash", "payload"
const IRType& irTypeOfLinearProbingHashTrieEntry();
/// "LinearProbingHashTrie::HashTable"; member "shift"
const IRType& irTypeOfLinearProbingHashTrieHashTable();
/// "LinearProbingHashTrie::Iterator"; members "trie", "level", "hashLevelOffset", "top"
const IRType& irTypeOfLinearProbingHashTrieIterator();
/// "LinearProbingHashTrie::Iterator::StackEntry"; members "entryType", "container", "position", "end"
const IRType& irTypeOfLinearProbingHashTrieIteratorStackEntry();
/// "LinearProbingHashTrie::ScanJob"
const IRType& irTypeOfLinearProbingHashTrieScanJob();
/// "LinearProbingHashTrie::ScanMorsel"; members "from", "to"
const IRType& irTypeOfLinearProbingHashTrieScanMorsel();
/// "LinearProbingHashTrie::Tuple"; member "next"
const IRType& irTypeOfLinearProbingHashTrieTuple();
/// "HashTrieJoinOperator"
const IRType& irTypeOfHashTrieJoinOperator();
/// "talvo::RadixPartition"
const IRType& irTypeOfRadixPartition();
/// "talvo::RadixPartition::ExchangeMorsel"; members "source", "partition"
const IRType& irTypeOfRadixPartitionExchangeMorsel();
/// "talvo::RadixPartition::ScanMorsel"; members "from", "to"
const IRType& irTypeOfRadixPartitionScanMorsel();
/// "talvo::RadixPartitionLocal"; members "entrySize", "output", "fstSplit"
const IRType& irTypeOfRadixPartitionLocal();
/// "talvo::RadixPartitionLocal::EntryChunk"; members "next", "limit"
const IRType& irTypeOfRadixPartitionLocalEntryChunk();
/// "talvo::RadixPartitionLocal::EntryHeader"; member "hash"
const IRType& irTypeOfRadixPartitionLocalEntryHeader();
/// "talvo::RadixPartitionLocal::Output"; members "size", "writer", "limit"
const IRType& irTypeOfRadixPartitionLocalOutput();
/// "talvo::RadixPartitionLocal::SplitInfo"; member "fanOut"
const IRType& irTypeOfRadixPartitionLocalSplitInfo();

// Relation storage
/// "talvo::RelationMapped"
const IRType& irTypeOfRelationMapped();
/// "talvo::RelationMapped::Reader"; members "tupleCount", "data", "strings"
const IRType& irTypeOfRelationMappedReader();
/// "talvo::RelationMapped::ReaderLocalState" (its fixed part; one pointer
/// per column follows); members "positions", "blockFirstTuple", "strings",
/// "nullIndicators"
const IRType& irTypeOfRelationMappedReaderLocalState();
/// "talvo::RelationMapped::Writer"
const IRType& irTypeOfRelationMappedWriter();
/// "talvo::RelationStream"
const IRType& irTypeOfRelationStream();
/// "talvo::RelationStream::Reader"; members "tupleCount", "data",
/// "firstReadable", "relation" (member indices 1, 2, 4, 5)
const IRType& irTypeOfRelationStreamReader();
/// "talvo::RelationStream::Writer"
const IRType& irTypeOfRelationStreamWriter();
/// "talvo::RelationTiles"
const IRType& irTypeOfRelationTiles();
/// "talvo::RelationTiles::Reader"; members "tupleCount", "data", "strings", "relation"
const IRType& irTypeOfRelationTilesReader();
/// "talvo::RelationTiles::JSONBReader"
const IRType& irTypeOfRelationTilesJSONBReader();
/// "talvo::RelationTiles::ComputationLayout"; members "address",
/// "columnOffset", "nullOffset", "kind", "nullBytes", "nullBit", "state",
/// "column", "strings"
const IRType& irTypeOfRelationTilesComputationLayout();
/// "talvo::RelationTiles::Writer"
const IRType& irTypeOfRelationTilesWriter();
/// "talvo::RelationPagedOld"
const IRType& irTypeOfRelationPagedOld();
/// "talvo::RelationPagedOld::Reader"; member "maxTid"
const IRType& irTypeOfRelationPagedOldReader();
/// "talvo::RelationPagedOld::ReaderLocalState" (its fixed part; one pointer
/// per column follows); members "isMatchesDense", "columnPointersCG",
/// "matchCount", "matches", "tidBase", "stringsStart", "nullBytesPointer",
/// "tidsPointer"
const IRType& irTypeOfRelationPagedOldReaderLocalState();
/// "talvo::RelationPagedOld::Writer"
const IRType& irTypeOfRelationPagedOldWriter();
// The B-tree index
/// "talvo::PartitionedIndex": the run-time object of an index; its first
/// byte is the flag that makes generated inserts skip the index
const IRType& irTypeOfPartitionedIndex();
/// "BTreeIndex": the same object as the lookup and bulk-load functions take it
const IRType& irTypeOfBTreeIndex();
/// "talvo::PartitionedIndex::PartitionIterator"
const IRType& irTypeOfPartitionedIndexPartitionIterator();
/// "BTreeIndexPartition": one B-tree of an index
const IRType& irTypeOfBTreeIndexPartition();
/// "BTreeIndexPartition::LookupIterator": a lookup's cursor in generated code's state
const IRType& irTypeOfBTreeIndexPartitionLookupIterator();
/// "BTreeIndexPartition::LeafPage": the 72-byte header of a leaf
const IRType& irTypeOfBTreeIndexPartitionLeafPage();
//---------------------------------------------------------------------------
/// The member indices of "talvo::Transaction": the class keeps the
/// cancellation flag before the database pointer, so code generators take
/// the indices from here
struct TransactionMembers {
    /// "canceled", int8
    static constexpr uint32_t canceled = 1;
    /// "database", talvo::Database*
    static constexpr uint32_t database = 3;
};
//---------------------------------------------------------------------------
/// Every declared run-time type, in declaration order
std::span<const IRType> declaredRuntimeTypes();
//---------------------------------------------------------------------------
TALVO_RUNTIME_OBJECT_TYPE(ChunkedBuffer, irTypeOfOutputStreamChunked);
TALVO_RUNTIME_OBJECT_TYPE(ChunkedQueue, irTypeOfChunkedQueue);
TALVO_RUNTIME_OBJECT_TYPE(CSVScanOperator, irTypeOfCSVScanOperator);
TALVO_RUNTIME_OBJECT_TYPE(CSVWriterOperator, irTypeOfCSVWriterOperator);
TALVO_RUNTIME_OBJECT_TYPE(Database, irTypeOfDatabase);
TALVO_RUNTIME_OBJECT_TYPE(FileOutputOperator, irTypeOfFileOutputOperator);
TALVO_RUNTIME_OBJECT_TYPE(FixedBufferTarget, irTypeOfFixedBufferTarget);
TALVO_RUNTIME_OBJECT_TYPE(KdTreeLocalCollector, irTypeOfKdTreeLocalCollector);
TALVO_RUNTIME_OBJECT_TYPE(KdTreeOperator, irTypeOfKdTreeOperator);
TALVO_RUNTIME_OBJECT_TYPE(JSONArrayScanner, irTypeOfJSONArrayScanner);
TALVO_RUNTIME_OBJECT_TYPE(MemoryChunk, irTypeOfTupleMaterializationChunkedChunk);
TALVO_RUNTIME_OBJECT_TYPE(::HashTrieJoinOperator, irTypeOfHashTrieJoinOperator);
TALVO_RUNTIME_OBJECT_TYPE(::LinearProbingHashTrie, irTypeOfLinearProbingHashTrie);
TALVO_RUNTIME_OBJECT_TYPE(OutputTarget, irTypeOfOutputTarget);
TALVO_RUNTIME_OBJECT_TYPE(RadixPartition, irTypeOfRadixPartition);
TALVO_RUNTIME_OBJECT_TYPE(RadixPartitionLocal, irTypeOfRadixPartitionLocal);
TALVO_RUNTIME_OBJECT_TYPE(Regex, irTypeOfRegex);
TALVO_RUNTIME_OBJECT_TYPE(RegexOperator, irTypeOfRegexOperator);
TALVO_RUNTIME_OBJECT_TYPE(RelationMapped, irTypeOfRelationMapped);
TALVO_RUNTIME_OBJECT_TYPE(RelationPagedOld, irTypeOfRelationPagedOld);
TALVO_RUNTIME_OBJECT_TYPE(RelationStream, irTypeOfRelationStream);
TALVO_RUNTIME_OBJECT_TYPE(RelationTiles, irTypeOfRelationTiles);
TALVO_RUNTIME_OBJECT_TYPE(ResolvedCollation, irTypeOfCollateSpec);
TALVO_RUNTIME_OBJECT_TYPE(SampleOperator, irTypeOfSampleOperator);
TALVO_RUNTIME_OBJECT_TYPE(SortOperator, irTypeOfSortOperator);
TALVO_RUNTIME_OBJECT_TYPE(RobinHoodHashTableListElement, irTypeOfRobinHoodHashTableListElement);
TALVO_RUNTIME_OBJECT_TYPE(StreamScanStringRegion, irTypeOfStreamScanStringRegion);
TALVO_RUNTIME_OBJECT_TYPE(StringTarget, irTypeOfStringTarget);
TALVO_RUNTIME_OBJECT_TYPE(TempOperator, irTypeOfTempOperator);
TALVO_RUNTIME_OBJECT_TYPE(Transaction, irTypeOfTransaction);
TALVO_RUNTIME_OBJECT_TYPE(TupleMaterializationBuffer, irTypeOfTupleMaterializationBuffer);
TALVO_RUNTIME_OBJECT_TYPE(TupleMaterializationChunked, irTypeOfTupleMaterializationChunked);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
