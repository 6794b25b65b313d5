#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/FileView.hpp"
#include "infra/util/SharedCell.hpp"
#include "rts/storage/Relation.hpp"
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class FileViewChunked;
class TableSample;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// A relation that keeps only the most recent streamBufferCapacity tuples
/// appended to it, in memory, for the continuous views defined over it.
/// Nothing of it is persisted or logged.
///
/// Data area (an anonymous FileView): u64 count (tuples ever inserted, the
/// next tuple number), u64 capacity (0 until the first setupInsert, then
/// streamBufferCapacity), then the ring buffer, column by column: the
/// column at tuple offset o owns [o x capacity, (o + w) x capacity) and
/// holds the value of tuple t at o x capacity + (t mod capacity) x w; the
/// null bytes form one more such array. The products are 64-bit: a tuple
/// offset of 128 bytes or more times 2^25 does not fit 32 bits.
///
/// Long strings lie in two chunked string files, A for the tuples of even
/// generations (t / capacity), B for odd ones; a stored long string points
/// into its file directly (storage class 0). Every chunk starts with u64
/// used, u64 capacity of its string area; the first chunk also holds the
/// first tuple of the generation whose strings the file keeps. The first
/// insert of a generation replaces the file of its parity by a fresh one:
/// its strings belonged to tuples two generations back, all overwritten by
/// then; scans still holding the old file keep it alive.
///
/// Concurrency: inserts are serialised by the insert mutex and publish a
/// tuple by exchanging the count after all its bytes are written; writer
/// setup by the setup mutex (the data area is reserved exactly once).
/// Readers take no lock; a reader learns after the fact (checkLimit, the
/// string file check of the scan) that the writer overtook it.
class RelationStream : public Relation {
    public:
    struct Writer;
    struct Reader;
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;

    /// The tuples the ring buffer holds; generated code bakes it into column offsets
    static constexpr uint64_t streamBufferCapacity = uint64_t(1) << 25;
    /// The bytes of the data header (count, capacity)
    static constexpr uint64_t headerSize = 16;
    /// The bytes of a string chunk's header (used, capacity, first tuple)
    static constexpr uint64_t stringHeaderSize = 24;
    /// The smallest step by which a string file grows
    static constexpr uint64_t minimumStringGrowth = 1024;

    private:
    /// The data header and ring buffer; its mapping never moves after the first setupInsert
    FileView dataView;
    /// String file A (index 0, even generations) and B (index 1, odd
    /// generations); replaced (never changed in place) at a generation's
    /// first insert and grown under the insert mutex
    SharedCell<FileViewChunked> stringFiles[2];
    /// Serialises insert
    std::mutex insertMutex;
    /// Serialises setupInsert
    std::mutex setupMutex;

    /// Stores a string value into a slot, its long bytes into the string
    /// file of the given parity; under the insert mutex
    void storeString(unsigned parity, uint8_t* slot, const uint8_t* value);
    /// Replaces the string file of a parity by an empty one whose first
    /// tuple is the given one; under the insert mutex
    void startGeneration(unsigned parity, uint64_t firstTuple);
    /// Reserves the ring buffer unless done before; 58030 "unable to grow
    /// data file" when refused
    void reserveData();
    /// Points a writer at the current data mapping
    void refreshWriter(Writer& writer) const;

    public:
    /// Constructor; no layout, a closed data view and no string files
    RelationStream();
    /// Destructor
    ~RelationStream();

    /// Creates the anonymous data view and both string files and the
    /// statistics for the layout, which the logic owns; 58000 "unable to
    /// allocate table data" when memory is refused
    void create(const RelationLayout* layout);
    /// The tuples inserted so far
    uint64_t tupleCount() const;
    /// A snapshot of the string file that holds the strings of a tuple: B
    /// when its generation is odd, A otherwise
    std::shared_ptr<FileViewChunked> stringFileOf(uint64_t tuple) const;
    /// The first tuple of the generation whose strings a string file holds
    static uint64_t stringFileFirstTuple(const FileViewChunked& file);
    /// A snapshot of the data mapping
    std::shared_ptr<FileViewMapping> dataMapping() const { return dataView.mapping(); }
    /// Writes the statistics as a sample
    void computeSample(TableSample& sample) { Relation::computeSample(sample); }
    /// The size of an insert local state
    static constexpr uint64_t insertLocalStateSize() { return statisticsLocalStateSize(); }

    // Run-time functions
    /// Fills a writer; the first setup (or attach) of the stream reserves
    /// the ring buffer (58030 "unable to grow data file" when refused)
    static void setupInsert(Writer* writer, RelationStream* relation);
    /// Initialises an insert local state (a statistics local state)
    static void initializeInsertLocalState(Writer* writer, StatisticsLocalState* state);
    /// Appends a tuple in the relation layout; returns its tuple number
    static uint64_t insert(Writer* writer, const uint8_t* row, StatisticsLocalState* state);
    /// Calls the insert callbacks of the continuous views over the stream
    /// that the current transaction sees, each with a pointer to the row pointer
    static void handleInsertCallbacks(Writer* writer, const uint8_t* row);
    /// Hands an insert local state's statistics back
    static void destroyInsertLocalState(Writer* writer, StatisticsLocalState* state);
    /// Takes a snapshot of the data mapping into the reader and fixes its
    /// tuple count; returns the first readable tuple
    static uint64_t attachReader(RelationStream* relation, Reader* reader);
    /// Releases the reader's snapshot and clears what attachReader set
    static void detachReader(RelationStream* relation, Reader* reader);
};
//---------------------------------------------------------------------------
/// The state of an inserting plan step; its pointers stay valid while its
/// snapshot holds the data mapping
struct RelationStream::Writer {
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;

    /// The data header: count, capacity
    uint64_t* header;
    /// The ring buffer
    uint8_t* data;
    /// The relation
    RelationStream* relation;
    /// Keeps the data mapping alive
    std::shared_ptr<FileViewMapping> snapshot;

    /// Releases the snapshot
    static void destroy(Writer* writer);
};
//---------------------------------------------------------------------------
/// The state of one scan: the common reader part, the count and the first
/// readable tuple fixed by attachReader, and the data snapshot through
/// which the scan reads and sees the live count
struct RelationStream::Reader : RelationReader {
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;

    /// The tuple count at attach
    uint64_t tupleCount;
    /// The ring buffer of the snapshot
    const uint8_t* data;
    /// The data snapshot
    std::shared_ptr<FileViewMapping> snapshot;
    /// The oldest tuple whose slot the next insert after attach does not reuse
    uint64_t firstReadable;
    /// The relation
    RelationStream* relation;

    /// The tuple count now
    uint64_t liveCount() const;

    /// Stores the common part and clears the rest
    static void init(Reader* reader, const uint32_t* columns, uint32_t columnCount, const Restriction* restrictions, const RestrictionValue* restrictionValues, uint32_t restrictionCount);
    /// Raises 22000 "Stream Buffer Overflow!" when the writer has
    /// overwritten the tuple's slot or may be writing into it
    static void checkLimit(Reader* reader, uint64_t tuple);
    /// Releases the snapshot
    static void destroy(Reader* reader);
};
//---------------------------------------------------------------------------
struct RelationStream::Descriptors {
    static const RuntimeFunctionDescriptor setupInsert;
    static const RuntimeFunctionDescriptor initializeInsertLocalState;
    static const RuntimeFunctionDescriptor insert;
    static const RuntimeFunctionDescriptor handleInsertCallbacks;
    static const RuntimeFunctionDescriptor destroyInsertLocalState;
    static const RuntimeFunctionDescriptor attachReader;
    static const RuntimeFunctionDescriptor detachReader;
};
//---------------------------------------------------------------------------
struct RelationStream::Writer::Descriptors {
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
struct RelationStream::Reader::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor checkLimit;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
