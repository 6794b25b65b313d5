#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/FileView.hpp"
#include "rts/storage/FileMappedRelation.hpp"
#include "infra/util/SmallVector.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/storage/RelationWriterLock.hpp"
#include "rts/storage/TileColumnDirectory.hpp"
#include "rts/storage/TileFormat.hpp"
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
class TileAnalysis;
class RowFormat;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// A relation stored in tiles (storage kind 3): the two memory-mapped files
/// of TileFormat, tuples numbered in insertion order, tile k holding tuples
/// k x T to k x T + T - 1 column by column. The tile layout is the
/// relation's RelationLayout: column c of tuple j of a tile lies at tile
/// data + o(c) x T + j x w(c), with T the tile size recorded in the data
/// file, never the setting's current value (a relation written with one
/// tile size is read with it).
///
/// Concurrency: inserts, file growth and string allocations run under the
/// relation mutex. Readers take no lock: at attach they read the published
/// tuple count, then take snapshots of the mappings, which hold every tuple
/// it counts, and read through them. A
/// tile's latch word is shared by readers of its tile info (compare-and-swap
/// increments, atomic decrements) and held exclusively by a writer that
/// rewrites the tile. The path summaries in memory are read without a lock
/// while the tile building may change them.
///
/// Transactions: as RelationWriterLock describes; the published counts are
/// the headers' tuple count and used string bytes. The tile building runs
/// over committed tuples only: an insert that completes a tile offers the
/// tiles below to the tile group builder when they are all committed, else
/// the commit that publishes them does, after its end. String bytes of the
/// tile building are published at once (they belong to committed tiles);
/// those of a rolled-back transaction that lie below them stay unused.
class RelationTiles : public FileMappedRelation {
    public:
    struct Reader;
    struct JSONBReader;
    struct Writer;
    struct ComputationLayout;
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;
    /// The source path of the messages raised by the format
    static constexpr const char sourcePath[] = "rts/storage/RelationTiles";
    /// The size of an insert local state
    static constexpr uint64_t insertLocalStateSize() { return statisticsLocalStateSize(); }

    /// A slot of the extracted-path summary in memory: the header's fields and a copy of the path
    struct ExtractedSummary : ExtractedPathSlot {
        /// The path bytes
        SmallVector<uint8_t, 64> path;
    };
    /// A slot of the frequent-path summary in memory: the header's fields and a copy of the path
    struct FrequentSummary : FrequentPathSlot {
        /// The path bytes
        SmallVector<uint8_t, 64> path;
    };

    private:
    /// log2 of the tuples per tile, as the data file records it; set by open
    uint32_t tileShift = 0;
    /// The first tiles of the tile groups being built, so that no two
    /// builders work on one group; guarded by relationMutex
    std::vector<uint64_t> groupsInBuild;
    /// Must tuples keep their numbers (indexes refer to them)? Set by the relation logic
    std::atomic<bool> keepTupleNumbers{false};
    /// The scans attached now, and scanGateClosed while a reorganisation
    /// moves tuples: a scan reads a group either wholly before or wholly
    /// after its reorganisation
    std::atomic<uint64_t> scanGate{0};
    /// The bit of a closed scan gate
    static constexpr uint64_t scanGateClosed = uint64_t(1) << 63;

    /// Reserves string bytes under the relation mutex; publishes them when asked
    static uint64_t reserveStringHeld(Writer& writer, uint64_t length, bool publish);
    /// Takes the tile size; raises 22023 when its tile blocks would not all be 8-byte aligned
    void useTileShift(uint32_t shift, const RelationLayout& layout);


    public:
    /// Serialises inserts, file growth and the string-file allocations of the tile building
    mutable std::mutex relationMutex;

    /// The writer lock as a gate, and the transaction side of the relation
    /// around it (appended counts under the relation mutex, publication at
    /// commit, the deferred tile building after it)
    class WriterLock final : public RelationWriterLock {
        /// The relation
        RelationTiles& relation;

        protected:
        uint64_t publishedTuples() const override;
        uint64_t publishedStringBytes() const override;
        void storePublished(uint64_t tuples, uint64_t stringBytes) override;
        void syncAppended(uint64_t fromTuples, uint64_t toTuples, uint64_t fromBytes, uint64_t toBytes) override;
        void syncHeaders() override;
        void afterCommit(uint64_t fromTuples, uint64_t toTuples) override;

        public:
        /// Constructor
        explicit WriterLock(RelationTiles& relation) : RelationWriterLock(relation.relationMutex), relation(relation) {}
    };
    /// The writer lock
    WriterLock writerLock{*this};
    /// The tile group builder the inserts and commits call: buildTileGroup;
    /// tests observe the calls through it
    void (*tileGroupBuilder)(Writer& writer, uint64_t n) = &buildTileGroup;
    /// The extracted-path summary; loaded by open, maintained by the tile building
    std::array<ExtractedSummary, TileFormat::extractedSlotCount> extractedPaths;
    /// The frequent-path summary; loaded by open, maintained by the tile building
    std::array<FrequentSummary, TileFormat::frequentSlotCount> frequentPaths;

    /// Constructor; no layout, no statistics, both files closed, every summary slot free
    RelationTiles();

    /// A u64 of a file header (the tuple count, the capacity, the used string bytes), read or written atomically
    static std::atomic_ref<uint64_t> headerWord(const FileViewMapping& mapping, unsigned index) { return std::atomic_ref<uint64_t>(reinterpret_cast<uint64_t*>(mapping.getAddress())[index]); }

    /// Creates (or, with openExisting, opens) the two files, or anonymous
    /// areas for an in-memory database, sets the layout, loads the path
    /// summaries and builds the statistics: fresh for a new relation; for an
    /// opened one from the stored sample when it counted about as many
    /// tuples as the files hold, else from a sample drawn from the tiles.
    /// A new relation records the setting's tile size, an opened one is read
    /// with the size it records. sample (may be null) receives the sample.
    /// Raises 58000 or 58030.
    void open(Database& database, const RelationLayout& layout, uint64_t relationId, bool openExisting, TableSample* sample);
    /// open for a database path (empty: in memory)
    void open(const std::string& databasePath, const RelationLayout& layout, uint64_t relationId, bool openExisting, TableSample* sample);
    /// Copies both summaries of the data file header into the slots
    void loadSummaries();
    /// Draws a sample of at most 1024 tuples through an attached reader
    void buildSample(const Reader& reader, TableSample& sample) const;

    /// log2 of the tuples per tile
    uint32_t getTileShift() const { return tileShift; }
    /// The tuples per tile
    uint64_t tuplesPerTile() const { return TileFormat::tuplesPerTile(tileShift); }
    /// The bytes of a tile block
    uint64_t tileBlockSize() const;
    /// The tuples a reader attached now would see: the header's count, cut to
    /// what the data mapping's whole tile blocks hold
    uint64_t tupleCount() const;
    /// The index of the extracted-path slot that holds the path; -1 for none
    /// and for the empty path. Under the relation mutex, as the summaries
    /// change while tiles are built.
    int32_t findExtractedPath(uint32_t length, const uint8_t* path) const;
    /// Copies the sketch of the extracted-path slot that holds the path;
    /// false for none. Under the relation mutex.
    bool copyExtractedSketch(uint32_t length, const uint8_t* path, uint8_t sketch[64]) const;
    /// The count of the frequent-path slot that holds the path; for a path in
    /// no slot the smallest count of all slots (the Space-Saving bound).
    /// Under the relation mutex.
    uint64_t frequentPathCount(uint32_t length, const uint8_t* path) const;
    /// A snapshot of the data mapping
    std::shared_ptr<FileViewMapping> dataMapping() const { return dataView.mapping(); }
    /// A snapshot of the string mapping
    std::shared_ptr<FileViewMapping> stringMapping() const { return stringView.mapping(); }
    /// Makes the published tuples and their strings durable in the files;
    /// raises 58030 when the system cannot write them. Nothing to do without files.
    void flush() { writerLock.flush(); }
    /// The tuples known to be durable: those the files held when they were
    /// opened, raised by every flush and commit
    uint64_t durableTupleCount() { return writerLock.durableTupleCount(); }
    /// Must tuples keep their numbers? Then tile groups are never reorganised
    bool keepsTupleNumbers() const { return keepTupleNumbers.load(std::memory_order_relaxed); }
    /// Sets whether tuples must keep their numbers (a table with indexes does)
    void setKeepsTupleNumbers(bool keep) { keepTupleNumbers.store(keep, std::memory_order_relaxed); }

    // The write side; see Writer
    /// Fills a writer from the current mappings, outside any transaction
    static void prepareWriter(Writer* writer, RelationTiles* relation);
    /// Replaces the writer's snapshots by the current mappings
    void refreshWriter(Writer& writer) const;
    /// Grows the data file by an eighth, at least one tile block; under the relation mutex
    void growData();
    /// Reserves length bytes of the string area; returns their string offset.
    /// With lock (the tile building, outside an insert), takes the relation
    /// mutex and publishes the bytes at once; without (an insert, under the
    /// mutex), they are published with the tuple.
    static uint64_t reserveString(Writer& writer, uint64_t length, bool lock);
    /// Reserves string bytes for the tile building while the caller holds the
    /// relation mutex, and publishes them at once: a rollback of the writing
    /// transaction cuts the string area back to the published bytes, and
    /// must never hand the building's bytes out again
    static uint64_t reserveBuildingString(Writer& writer, uint64_t length);
    /// Stores a string value into a 16-byte slot: inline up to 12 bytes,
    /// else its bytes in the string area and their string offset; under the
    /// relation mutex. A temporary value is released.
    static void storeString(Writer& writer, uint8_t* slot, const uint8_t* value);
    /// Stores a tuple as tuple number n; under the relation mutex, n below the capacity
    static void storeTuple(Writer& writer, const uint8_t* row, uint64_t n);
    /// Overwrites tuple n with a row whose strings hold string offsets; takes the relation mutex
    static void rewriteTuple(Writer& writer, const uint8_t* row, uint64_t n);
    /// Reads tuple n back into a row; strings keep their string offsets
    static void loadTuple(Writer& writer, uint8_t* row, uint64_t n);
    /// Makes what building a tile group wrote durable: the group's tile
    /// blocks, the data header with the summaries and the used string area;
    /// raises 58030 when the system cannot write them. Nothing without files
    void syncTileGroup(uint64_t firstTile, uint64_t tiles);
    /// Closes the scan gate for a reorganisation when no scan is attached,
    /// after another reorganisation that holds it; false when a scan is
    /// attached (then nothing may move)
    bool tryCloseScanGate();
    /// Opens the scan gate again
    void openScanGate() noexcept { scanGate.store(0, std::memory_order_release); }

    // Tile groups: the analysis states of the reordercount tiles of a group,
    // the state of tile k at position k mod reordercount
    using TileGroup = std::vector<std::unique_ptr<TileAnalysis>>;
    /// Builds the tile group that ends below tuple n, the first tuple of a
    /// new tile, when the complete tiles make a whole group: analyses the
    /// documents, reorganises the group and writes each tile's extracted
    /// columns. Runs outside the relation mutex, from any thread and for any
    /// boundary again: a group that another call builds, or whose tiles all
    /// have tile infos, is left alone. A group with a stored document that
    /// is not jsonb is left without tile infos
    static void buildTileGroup(Writer& writer, uint64_t n);
    /// Builds the tile groups that the tile boundaries in (fromTuples,
    /// toTuples] complete, side by side, each with a writer of its own;
    /// reports a failing group on standard error and leaves it unbuilt
    void buildTileGroups(uint64_t fromTuples, uint64_t toTuples);
    /// Moves tuples between the tiles of a group so that documents of one
    /// shape share tiles; after the group's itemsets were merged. Holds
    /// every tile of the group exclusively meanwhile. Nothing moves when
    /// the relation keeps its tuple numbers
    static void reorganiseTileGroup(Writer& writer, TileGroup& group);
    /// Writes rowA into tuple a and rowB into tuple b; with a journal (the
    /// string offset of 16 + 2 x W reserved bytes), first records them in
    /// the exchange journal (TileFormat) and clears it afterwards
    static void exchangeTuples(Writer& writer, uint64_t a, const uint8_t* rowA, uint64_t b, const uint8_t* rowB, uint64_t journal);
    /// The journal argument of exchangeTuples without files: no journal
    static constexpr uint64_t noExchangeJournal = ~uint64_t(0);
    /// Completes an exchange that the journal records as in progress: a
    /// crash cut it off. Raises 58030 for a journal outside the files
    void completeExchange();
    /// Called between the two tuple writes of an exchange; tests stop
    /// exchanges half-way through it
    void (*exchangeObserver)(RelationTiles& relation) = nullptr;
    /// Writes the extracted columns, the tile info and the summaries of the
    /// tile of state; nothing for an info without entries
    static void writeTileExtraction(Writer& writer, TileAnalysis& state, TileInfo& info);

    // Run-time functions
    /// Fills a writer from the current mappings; in a registered transaction,
    /// makes it the writing transaction (waiting for another's end) and
    /// registers the publication of its tuples at its commit and the cut at
    /// its rollback
    static void setupInsert(Writer* writer, RelationTiles* relation);
    /// Appends a row; returns its tuple number. Offers the tiles completed
    /// below a new tile to the tile group builder when they are all committed
    static uint64_t insert(Writer* writer, const uint8_t* row, StatisticsLocalState* state);
    /// Initialises an insert local state (a statistics local state)
    static void initializeInsertLocalState(Writer* writer, StatisticsLocalState* state);
    /// Hands an insert local state's statistics back
    static void destroyInsertLocalState(Writer* writer, StatisticsLocalState* state);
    /// Takes fresh snapshots of both mappings; returns the tuples the scan
    /// sees: the published ones, and for the writing transaction its own as
    /// well, up to the start of a statement that appends
    static uint64_t attachReader(RelationTiles* relation, Reader* reader);
    /// Releases both snapshots and clears the count and the areas
    static void detachReader(RelationTiles* relation, Reader* reader);
    /// Fills the computation layout of a key path of the documents of the
    /// relation column that the layout names in the reader's tile; the path
    /// (a temporary string) is released. A column number beyond the
    /// relation's names no column: only the key filter is asked
    static void computeComputationLayout(JSONBReader* reader, ComputationLayout* layout, RuntimeString path, TypeWord requested);
    /// An extracted value as a double
    static double loadDouble(const uint8_t* base, const uint8_t* strings, uint64_t index, uint32_t kind);
    /// An extracted value as a bigint
    static int64_t loadInt(const uint8_t* base, const uint8_t* strings, uint64_t index, uint32_t kind);
    /// An extracted value as a decimal in the scale of the requested type
    static int64_t loadNumeric(const uint8_t* base, const uint8_t* strings, uint64_t index, uint32_t kind, TypeWord requested);
    /// An extracted value as text (a temporary)
    static RuntimeString loadText(const uint8_t* base, const uint8_t* strings, uint64_t index, uint32_t kind);

    /// The entry index of the reader's extracted column of the documents of
    /// a relation column that serves a path for the requested type, -1 when
    /// none does; a match replaces the low 32 bits of requested by the
    /// column's extraction kind
    static int32_t findExtractedColumn(const JSONBReader& reader, std::string_view path, TypeWord& requested, uint32_t column);
};
//---------------------------------------------------------------------------
/// The state of one scan: the common reader part, the tuple count fixed at
/// attach, the areas and the snapshots that keep them mapped
struct RelationTiles::Reader : RelationReader {
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;

    /// The tuples visible to the scan
    uint64_t tupleCount;
    /// The first tile block of the data snapshot
    const uint8_t* data;
    /// The string area of the string snapshot
    const uint8_t* strings;
    /// The data snapshot; released by the detach
    std::shared_ptr<FileViewMapping> dataSnapshot;
    /// The string snapshot of the last attach; kept until destroy, since the
    /// long strings and documents the scan hands out point into it
    std::shared_ptr<FileViewMapping> stringSnapshot;
    /// The relation while attached, whose string file the JSONB readers of
    /// the scan's tiles read tile infos from
    RelationTiles* relation;
    /// The other string snapshots of earlier attaches of the same reader (a
    /// scan run again); kept until destroy
    std::vector<std::shared_ptr<FileViewMapping>> earlierStringSnapshots;
    /// Guards tileStringSnapshots: the JSONB readers of every worker add to it
    mutable std::mutex tileSnapshotLatch;
    /// The newer string snapshots the JSONB readers of the scan's tiles read
    /// through; kept until destroy, as the values read through them are
    mutable std::vector<std::shared_ptr<FileViewMapping>> tileStringSnapshots;

    /// The snapshot of the relation's current string mapping, kept with the reader
    const FileViewMapping* keepCurrentStrings() const;

    /// Stores the common part and clears the rest
    static void init(Reader* reader, const uint32_t* columns, uint32_t columnCount, const Restriction* restrictions, const RestrictionValue* restrictionValues, uint32_t restrictionCount);
    /// Detaches a reader still attached and releases every snapshot
    static void destroy(Reader* reader);
};
//---------------------------------------------------------------------------
/// The reader of one tile's extracted columns; holds the tile shared from
/// init to destroy, so that no writer rewrites it meanwhile.
///
/// A tile info is published (its offset stored in the tile header) after
/// its bytes and its extracted columns were written into the string
/// mapping current at the time. A scan attached earlier may see the offset
/// while its own string snapshot predates those bytes: the file grew in
/// place beyond the snapshot's length, or it moved and an anonymous
/// snapshot is a copy from before the writes. The JSONB reader therefore
/// reads a tile info through the scan's snapshot only while that is the
/// current mapping (at its current length), and else through a snapshot
/// of the current mapping, which the scan's reader keeps until it is
/// destroyed: every published tile info is whole in it, and the values
/// read from it may outlive the tile in the plan.
struct RelationTiles::JSONBReader {
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;

    /// The tile data (the first byte after the tile header)
    const uint8_t* tileData;
    /// The string area the tile info and its extracted columns are read from
    const uint8_t* strings;
    /// The tile's tile info; null when the tile has none
    std::unique_ptr<TileInfo> tileInfo;
    /// The row layout of the tile's extracted columns; null likewise
    std::unique_ptr<RowFormat> layout;
    /// The tile header size
    uint32_t tileHeaderSize;

    /// Takes a shared hold on the tile of the scan's reader and reads its
    /// tile info; a tile info or extracted columns that do not lie inside
    /// the string area raise XX000 (the hold is released first)
    static void init(JSONBReader* reader, const uint8_t* tileData, const Reader* scan, uint32_t tileHeaderSize);
    /// Releases the hold and the tile info
    static void destroy(JSONBReader* reader);
};
//---------------------------------------------------------------------------
/// Where the extracted values of a key path lie in a tile and how far they
/// can be trusted; column is the one member the caller fills
struct RelationTiles::ComputationLayout {
    /// The reader classification of a path in a tile
    enum State : uint8_t {
        /// Parse the documents
        ParseDocuments = 0,
        /// No document of the tile has the path
        Absent = 2,
        /// The column holds the value where its null bit is clear; elsewhere parse
        Inexact = 3,
        /// The column holds every value; a set null bit means no value
        ExactWithGaps = 4,
        /// Every tuple has its value in the column
        ExactComplete = 5
    };

    /// The tile's extracted column data
    uint64_t address;
    /// The column's row offset o' in the extracted columns' row layout
    uint64_t columnOffset;
    /// The null-byte offset N' of that layout
    uint64_t nullOffset;
    /// The extraction kind of the column
    uint32_t kind;
    /// The null-byte count B' of that layout
    uint32_t nullBytes;
    /// The column's null bit
    uint32_t nullBit;
    /// The State
    uint8_t state;
    /// The relation column whose documents hold the path; set by the caller
    uint32_t column;
    /// The string area the column's long strings are offsets into
    uint64_t strings;
};
//---------------------------------------------------------------------------
/// The state of an inserting plan step; its pointers are valid while its
/// snapshots are held and used only under the relation mutex
struct RelationTiles::Writer {
    /// The descriptors through which generated code calls the run-time functions
    struct Descriptors;

    /// The data file header (tuple count, capacity)
    uint64_t* header;
    /// The first tile block
    uint8_t* data;
    /// The string area
    uint8_t* strings;
    /// The relation
    RelationTiles* relation;
    /// Keeps the data mapping alive
    std::shared_ptr<FileViewMapping> dataSnapshot;
    /// Keeps the string mapping alive
    std::shared_ptr<FileViewMapping> stringSnapshot;
    /// Is the writer one of the writing transaction's statement writers?
    bool statementWriter;

    /// Leaves the statement's writers and releases both snapshots
    static void destroy(Writer* writer);
};
//---------------------------------------------------------------------------
struct RelationTiles::Descriptors {
    static const RuntimeFunctionDescriptor insert;
    static const RuntimeFunctionDescriptor setupInsert;
    static const RuntimeFunctionDescriptor initializeInsertLocalState;
    static const RuntimeFunctionDescriptor destroyInsertLocalState;
    static const RuntimeFunctionDescriptor attachReader;
    static const RuntimeFunctionDescriptor detachReader;
    static const RuntimeFunctionDescriptor computeComputationLayout;
    static const RuntimeFunctionDescriptor loadDouble;
    static const RuntimeFunctionDescriptor loadInt;
    static const RuntimeFunctionDescriptor loadNumeric;
    static const RuntimeFunctionDescriptor loadText;
};
//---------------------------------------------------------------------------
struct RelationTiles::Reader::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
struct RelationTiles::JSONBReader::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
struct RelationTiles::Writer::Descriptors {
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
