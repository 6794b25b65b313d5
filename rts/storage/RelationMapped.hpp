#pragma once
//---------------------------------------------------------------------------
#include "rts/storage/FileMappedRelation.hpp"
#include "rts/storage/RelationWriterLock.hpp"
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
class Transaction;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// A relation whose tuples lie in two memory-mapped files: the data file
/// holds the fixed-size part of every tuple in blocks of 65536 tuples, each
/// block column by column; the string file holds the bytes of long strings.
/// Append-only: a tuple's id is its position in insertion order.
///
/// Data file: u64 size (tuples stored, published last by an insert), u64
/// capacity (tuple slots, a multiple of 65536), then the blocks; a block is
/// the relation layout's tuples turned column-wise: the column at tuple
/// offset o starts at o x 65536, the null bytes at nullOffset x 65536.
/// String file: u64 used, u64 capacity, then the string bytes back to back.
/// A long string (more than 12 bytes) is stored as u32 length, the 4-byte
/// prefix and the u64 offset of its bytes from the string data start.
///
/// Concurrency: inserts and file growth are serialised by the insert mutex;
/// readers take no lock: they work on snapshots of the mappings taken when
/// they attach and see the tuples published before. A growth may move a
/// mapping; the old one lives while a snapshot holds it. A scan hands out
/// long strings that point into its string snapshot, and the plan may keep
/// them beyond the scan (temps, sorts, hash tables), so a reader keeps its
/// string snapshots until it is destroyed with the plan's state. The
/// statistics are fed before the mutex is taken.
///
/// Transactions: as RelationWriterLock describes; the published counts are
/// the headers' sizes.
class RelationMapped : public FileMappedRelation {
    public:
    /// The tuples of a block
    static constexpr uint64_t blockSize = 65536;
    /// log2 of blockSize
    static constexpr unsigned blockShift = 16;
    /// The bytes of each file's header
    static constexpr uint64_t headerSize = 16;
    /// The most tuples one call of ReaderLocalState::next returns
    static constexpr uint32_t batchSize = 512;
    /// The smallest step by which the string file grows
    static constexpr uint64_t minimumStringGrowth = 1024;

    struct Writer;
    struct Reader;
    struct ReaderLocalState;
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;

    private:
    /// Serialises inserts and file growth
    std::mutex insertMutex;

    public:
    /// The writer lock as a gate, and the transaction side of the relation
    /// around it (appended counts under the insert mutex, publication at
    /// commit). A member, so that the relation stays a plain record for
    /// generated code.
    class WriterLock final : public RelationWriterLock {
        /// The relation
        RelationMapped& relation;

        protected:
        uint64_t publishedTuples() const override;
        uint64_t publishedStringBytes() const override;
        void storePublished(uint64_t tuples, uint64_t stringBytes) override;
        void syncAppended(uint64_t fromTuples, uint64_t toTuples, uint64_t fromBytes, uint64_t toBytes) override;
        void syncHeaders() override;

        public:
        /// Constructor
        explicit WriterLock(RelationMapped& relation) : RelationWriterLock(relation.insertMutex), relation(relation) {}
    };
    /// The writer lock
    WriterLock writerLock{*this};

    private:
    /// Extends the data file by whole blocks; only under the insert mutex when size = capacity
    void growData();
    /// Lets the files take huge folios once the data file holds more than one block
    void adviseFolios(uint64_t blocks);
    /// Stores a string value into a slot; under the insert mutex
    static void storeString(Writer& writer, uint8_t* slot, const uint8_t* value);
    /// Fills a writer from the current mappings
    void refreshWriter(Writer& writer) const;
    /// Fills a sample from an attached reader: up to 1024 tuples chosen at random
    void buildSample(const Reader& reader, TableSample& sample) const;

    public:
    /// Constructor; no layout, no statistics, two closed views
    RelationMapped();

    /// Creates (or, with openExisting, opens) the two files, or anonymous
    /// areas without a database path, sets the layout and builds the
    /// statistics: fresh for a created relation; for an opened one from the
    /// stored sample when it counted about as many tuples as the files hold,
    /// else from a sample built from the data. sample (may be null) receives
    /// the sample the statistics were built from. Raises 58000 or 58030.
    void open(Database& database, const RelationLayout& layout, uint64_t tableObjectId, bool openExisting, TableSample* sample);
    /// open for a database path (empty: no files)
    void open(const std::string& databasePath, const RelationLayout& layout, uint64_t tableObjectId, bool openExisting, TableSample* sample);
    /// The tuples a reader attached now would see
    uint64_t tupleCount() const;
    /// Writes the statistics as a sample
    void computeSample(TableSample& sample) { Relation::computeSample(sample); }
    /// Makes the published tuples and their strings durable in the files;
    /// raises 58030 when the system cannot write them. Nothing to do without files.
    void flush() { writerLock.flush(); }
    /// The tuples known to be durable: those the files held when they were
    /// opened, raised by every flush
    uint64_t durableTupleCount() { return writerLock.durableTupleCount(); }
    /// The size of a reader local state for the relation's layout
    uint64_t readerLocalStateSize() const;
    /// The size of an insert local state
    static constexpr uint64_t insertLocalStateSize() { return statisticsLocalStateSize(); }
    /// A snapshot of the data mapping
    std::shared_ptr<FileViewMapping> dataMapping() const { return dataView.mapping(); }
    /// A snapshot of the string mapping
    std::shared_ptr<FileViewMapping> stringMapping() const { return stringView.mapping(); }

    // Run-time functions
    /// Fills a writer; in a registered transaction, makes it the writing
    /// transaction (waiting for another's end) and registers the publication
    /// of its tuples at its commit and the cut at its rollback
    static void setupInsert(Writer* writer, RelationMapped* relation);
    /// Initialises an insert local state (a statistics local state)
    static void initializeInsertLocalState(Writer* writer, StatisticsLocalState* state);
    /// Appends a tuple in the relation layout; returns its tuple id
    static uint64_t insert(Writer* writer, const uint8_t* tuple, StatisticsLocalState* state);
    /// Hands an insert local state's statistics back
    static void destroyInsertLocalState(Writer* writer, StatisticsLocalState* state);
    /// Takes snapshots of both mappings into the reader; returns the number
    /// of tuples the scan sees: the published ones, and for the writing
    /// transaction its own as well, up to the start of a statement that
    /// appends
    static uint64_t attachReader(RelationMapped* relation, Reader* reader);
    /// Releases the reader's data snapshot and clears its count and
    /// pointers; the string snapshots stay until the reader is destroyed
    static void detachReader(RelationMapped* relation, Reader* reader);
    /// Prefetches the first bytes of the long strings of one column of a
    /// block (column: its array of 16-byte strings) at the count rows listed
    /// in selection, so that a batch's consumer does not wait on each in turn
    static void prefetchStrings(const uint8_t* column, const uint32_t* selection, const uint8_t* strings, uint64_t count);
    /// Prefetches the values of one fixed-width column of a block (column:
    /// its array of width-byte values) at the count ascending rows listed in
    /// selection, when they lie more than a cache line apart on average: the
    /// misses of a batch's consumer then overlap instead of stalling it one
    /// by one. Denser selections read the lines nearly in order, which the
    /// hardware prefetches already.
    static void prefetchValues(const uint8_t* column, const uint32_t* selection, uint64_t width, uint64_t count);
};
//---------------------------------------------------------------------------
/// The state of an inserting plan step; its pointers are used only under
/// the insert mutex, and its snapshots keep them valid
struct RelationMapped::Writer {
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;

    /// The data file's two counters (size, capacity)
    uint64_t* header;
    /// Block 0 of the data mapping
    uint8_t* data;
    /// The string data start
    uint8_t* strings;
    /// The relation
    RelationMapped* relation;
    /// Keeps the data mapping alive
    std::shared_ptr<FileViewMapping> dataSnapshot;
    /// Keeps the string mapping alive
    std::shared_ptr<FileViewMapping> stringSnapshot;
    /// Is the writer one of the relation's statementWriters?
    bool statementWriter;

    /// Leaves the relation's statementWriters and releases both snapshots
    static void destroy(Writer* writer);
};
//---------------------------------------------------------------------------
/// The state of one scan: the common reader part, the tuple count fixed by
/// attachReader and the snapshots it reads through. The string snapshots
/// outlive the detach: the long strings the scan handed out point into
/// them.
struct RelationMapped::Reader : RelationReader {
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;

    /// The tuples visible to the scan
    uint64_t tupleCount;
    /// Block 0 of the data snapshot
    const uint8_t* data;
    /// The string data start of the string snapshot
    const uint8_t* strings;
    /// The data snapshot; released by the detach
    std::shared_ptr<FileViewMapping> dataSnapshot;
    /// The string snapshot of the last attach; kept until destroy
    std::shared_ptr<FileViewMapping> stringSnapshot;
    /// The other string snapshots of earlier attaches of the same reader (a
    /// scan run again); kept until destroy
    std::vector<std::shared_ptr<FileViewMapping>> earlierStringSnapshots;

    /// Stores the common part and clears the rest
    static void init(Reader* reader, const uint32_t* columns, uint32_t columnCount, const Restriction* restrictions, const RestrictionValue* restrictionValues, uint32_t restrictionCount);
    /// Releases what the reader still holds
    static void destroy(Reader* reader);
};
//---------------------------------------------------------------------------
/// The state of one worker of a scan. The column pointers, one per column of
/// the relation, follow the fixed part (see columnPointers).
struct RelationMapped::ReaderLocalState {
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;

    /// The reader
    const Reader* reader;
    /// The layout
    const RelationLayout* layout;
    /// The current morsel's first tuple
    uint64_t morselBegin;
    /// The current morsel's end
    uint64_t morselEnd;
    /// The next tuple to examine
    uint64_t position;
    /// The rows (within the current block) of the tuples the last next returned
    uint32_t positions[batchSize];
    /// The tuple id of row 0 of the current block
    uint64_t blockFirstTuple;
    /// The string data start
    const uint8_t* strings;
    /// The current block's null indicators
    const uint8_t* nullIndicators;

    /// The column pointers behind the fixed part: the start of each column's region in the current block
    const uint8_t** columnPointers() { return reinterpret_cast<const uint8_t**>(this + 1); }

    /// Clears the morsel bounds, the position and the block's first tuple
    static void init(ReaderLocalState* state, const Reader* reader, const RelationLayout* layout);
    /// Starts the morsel [begin, end)
    static void setupMorsel(ReaderLocalState* state, uint64_t begin, uint64_t end);
    /// Places the rows of the next qualifying tuples of one block in
    /// positions; their number, 0 when the morsel is exhausted (64 bits:
    /// the bytecode VM calls run-time functions of (pointer) -> i64)
    static uint64_t next(ReaderLocalState* state);
    /// Nothing to release
    static void destroy(ReaderLocalState* state);
};
//---------------------------------------------------------------------------
struct RelationMapped::Descriptors {
    static const RuntimeFunctionDescriptor setupInsert;
    static const RuntimeFunctionDescriptor initializeInsertLocalState;
    static const RuntimeFunctionDescriptor insert;
    static const RuntimeFunctionDescriptor destroyInsertLocalState;
    static const RuntimeFunctionDescriptor attachReader;
    static const RuntimeFunctionDescriptor detachReader;
    static const RuntimeFunctionDescriptor prefetchStrings;
    static const RuntimeFunctionDescriptor prefetchValues;
};
//---------------------------------------------------------------------------
struct RelationMapped::Writer::Descriptors {
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
struct RelationMapped::Reader::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
struct RelationMapped::ReaderLocalState::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor setupMorsel;
    static const RuntimeFunctionDescriptor next;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
