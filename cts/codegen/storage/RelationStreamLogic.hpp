#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include <cstdint>
#include <memory>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct TableObjectId;
//---------------------------------------------------------------------------
/// The logic of a stream (storage kind 2): an append-only ring buffer in
/// memory (rts/storage RelationStream) of which only the newest
/// RelationStream::streamBufferCapacity tuples can be read; tuple t lies in
/// slot t mod capacity, column i as an array of capacity elements at data +
/// offset(i) x capacity, the null bytes at data + fixedSize x capacity.
/// Nothing is stored on disk and no statistics sample is kept. Inserts hand
/// each tuple to the continuous views' insert callbacks; the stream scan
/// operator reads it; updates, deletes and ordinary table scans are refused.
class RelationStreamLogic : public RelationLogic {
    /// The row layout of all columns; filled by prepare
    RowLayout rows;

    public:
    /// Constructor; not prepared
    explicit RelationStreamLogic(TableObjectId owner);
    /// Destructor
    ~RelationStreamLogic() override;

    /// The stream's row format, all columns: the rows inserted and handed to
    /// the insert callbacks; only after prepare
    const RowLayout& rowLayout() const { return rows; }

    /// Computes the row layout and the relation layout as every format does
    void prepare(const CatalogTableObject& entry) override;
    /// A new empty stream; nothing is loaded, whatever openExisting says
    Relation* openStorage(Database& database, bool openExisting, TableSample* sample) override;
    /// Destroys the stream
    void closeStorage(Relation* relation) override;
    /// Every tuple ever inserted
    uint64_t currentCardinality(Relation* relation, uint64_t hint) override;
    /// Never: a scan of a stream waits for tuples to come
    bool isEmpty(Relation* relation) override;
    /// Nothing is stored
    bool writeSample(Database& database, const TableSample& sample) override;
    /// Nothing is stored
    bool readSample(Database& database, TableSample& sample) override;
    /// The generator of inserts; the flag is not used
    std::unique_ptr<RelationInsertLogic> createInsertLogic(bool exclusiveAccess) override;
    /// The generator of the stream scan's tuple loops
    std::unique_ptr<RelationScanLogic> createScanLogic(ScanColumns& columns) override;
};
//---------------------------------------------------------------------------
/// The code generator of inserts into a stream: the row image goes to the
/// run-time insert, then to the continuous views' callbacks
class RelationStreamInsertLogic : public RelationInsertLogic {
    public:
    /// Constructor
    explicit RelationStreamInsertLogic(RelationStreamLogic& logic) : RelationInsertLogic(logic) {}

    /// The size of a RelationStream::Writer
    uint32_t globalStateSize() const override;
    /// The size of a statistics local state
    uint32_t localStateSize() const override;
    /// Emits RelationStream::setupInsert
    void setupGlobalState(IRPtr globalState, IRPtr relation) override;
    /// Emits RelationStream::Writer::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// Emits RelationStream::initializeInsertLocalState
    void initializeLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits RelationStream::destroyInsertLocalState
    void destroyLocalState(IRPtr globalState, IRPtr localState) override;
    /// Emits the row image, RelationStream::insert, then
    /// RelationStream::handleInsertCallbacks on the same image
    void insert(IRPtr globalState, const SQLValue* values, uint32_t count, IRPtr localState) override;
};
//---------------------------------------------------------------------------
/// The loads of one slot of a stream's data area: column i's element at
/// data + offset(i) x capacity + slot x width, its null bit in the slot's
/// null bytes behind the column arrays. Strings are loaded as the run-time
/// insert stored them, with flag 0.
class StreamAttributeAccessor final : public AttributeAccessor {
    /// The stream's row layout
    const RowLayout& rows;
    /// The data area
    IRPtr data;
    /// The slot
    IRUInt64 slot;

    public:
    /// Constructor
    StreamAttributeAccessor(const RowLayout& rows, IRPtr data, IRUInt64 slot) : AttributeAccessor(*data.codegen), rows(rows), data(data), slot(slot) {}

    /// The value of a column of the slot's tuple
    SQLValue loadAttribute(uint32_t column) override;
};
//---------------------------------------------------------------------------
/// The code generator of the tuple loops over a stream for the stream scan
/// operator (its job is not the format's: ordinary table scans of a stream
/// are refused). The reader publishes the data area; restrictions are
/// checked by the consumer.
class RelationStreamScanLogic : public RelationScanLogic {
    /// The stream logic
    RelationStreamLogic& streamLogic;

    /// Emits the loop "name" over the tuple ids [first, end)
    void scanRange(IRPtr globalState, TupleCallback& callback, IRUInt64 first, IRUInt64 end, const char* name);

    public:
    /// Constructor
    RelationStreamScanLogic(RelationStreamLogic& logic, ScanColumns& columns) : RelationScanLogic(logic, columns), streamLogic(logic) {}

    /// Emits the loads of the positions [from, to) of a StreamScanOperator::Morsel
    static std::pair<IRUInt64, IRUInt64> loadMorsel(IRPtr morsel);

    /// The size of a RelationStream::Reader
    uint32_t globalStateSize() const override;
    /// Emits RelationStream::Reader::init
    void setupGlobalState(IRPtr globalState, IRPtr requiredColumns, IRUInt32 requiredColumnCount, IRPtr restrictionInfo, IRPtr restrictionValues, IRUInt32 restrictionCount) override;
    /// Emits RelationStream::Reader::destroy
    void cleanupGlobalState(IRPtr globalState) override;
    /// RelationStream::attachReader (its result: the first readable tuple id) and detachReader
    ReaderAttachment readerAttachment() const override;
    /// Raises XX000: a stream is read by the stream scan's job only
    void setupJob(IRPtr job, IRPtr globalState, IRValue attached) override;
    /// Raises XX000, as setupJob
    void destroyJob(IRPtr job, IRPtr globalState) override;
    /// Emits the loop "SampleTuples" over the one tuple
    void scanTuple(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRUInt64 tupleId) override;
    /// Emits the loop "Tuples" over a StreamScanOperator::Morsel
    void scanMorsel(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRPtr morsel) override;
    /// Emits the loads of the required columns of the tuple's slot
    std::unique_ptr<TupleValues> loadTuple(IRPtr globalState, IRPtr localState, IRUInt64 tupleId) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
