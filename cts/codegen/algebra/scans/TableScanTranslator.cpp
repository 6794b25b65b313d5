#include "cts/codegen/algebra/scans/TableScanTranslator.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/scans/BatchProbeTarget.hpp"
#include "cts/codegen/algebra/scans/ScanTranslation.hpp"
#include "cts/codegen/index/IndexLookupLogic.hpp"
#include "cts/codegen/index/IndexRuntimeCalls.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/execution/DummyJob.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <stdexcept>
#include <string>
#include <tsl/hopscotch_map.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* tableScanTranslatorSource = "cts/codegen/algebra/scans/TableScanTranslator";
/// The largest estimated share of a table's tuples passing a full scan's
/// predicates for which the scan checks restrictions ahead, in batches.
/// Measured: a pass over a batch costs less than the branch per tuple it
/// replaces already where one tuple in ten fails (63% pass in TPC-H Q4 and
/// Q21, 1.3% in Q14); where nearly all pass the branch is well predicted.
constexpr double batchCheckShare = 0.9;
/// The fewest tuples of a table whose scan may prefetch its consumer's hash
/// probes: the batches' room for the hashes is not worth it for fewer
constexpr double probeHashesMinTuples = 65536;
//---------------------------------------------------------------------------
/// The per-tuple callback of a table scan: binds the tuple's columns and
/// computations, checks the predicates and passes the tuple up
class TupleConsumer final : public TupleCallback {
    /// The scan
    const TableScan& scan;
    /// The context of the morsel
    ConsumerContext& consumer;
    /// The required columns
    const std::vector<uint32_t>& requiredColumns;
    /// Restrictions not to check
    const DynamicBitSet& skip;
    /// The other restrictions and the residuals (positions after the
    /// restrictions) that a scan may check ahead, over a batch
    DynamicBitSet batched;
    /// The string equalities whose first halves a batch compares ahead; the
    /// consumer still checks them
    DynamicBitSet heads;
    /// The IN lists that a scan may check over a batch's selection, at the
    /// restrictions' count plus their index: those of number and date
    /// columns, then each of a string column on its own, so that a stage
    /// loads strings only of the tuples that passed the cheaper checks;
    /// then the other cheap conditions of batchResidualColumns
    std::vector<DynamicBitSet> refineStages;
    /// The union of refineStages
    DynamicBitSet refined;
    /// Those in skip, batched or refined
    DynamicBitSet skipBatched;
    /// The estimated tuples per tuple passing the scan's predicates
    double distance;
    /// The hash join or early probe that the scan hands its tuples to, when
    /// a batch tests or prefetches its probes; null otherwise
    BatchProbeTarget* probes = nullptr;
    /// The columns of the keys of the probe test, in key order; none without
    std::vector<uint32_t> filterColumns;
    /// The columns of the prefetched probes' keys, in key order; none without
    std::vector<uint32_t> probeColumns;

    /// Emits the processing of one tuple without the restrictions in unchecked
    void consumeSkipping(IRUInt64 tupleId, AttributeAccessor& accessor, const DynamicBitSet& unchecked);

    public:
    /// Constructor; batches: may a scan check restrictions ahead? distance:
    /// the estimated tuples per passing tuple
    TupleConsumer(const TableScan& scan, ConsumerContext& consumer, const std::vector<uint32_t>& requiredColumns, const DynamicBitSet& skip, bool batches = false, double distance = 1);

    /// The scan's computations
    const std::vector<ScanComputation>* computations() const override { return &scan.getComputations(); }
    /// Emits the processing of one tuple; continues behind it
    void consume(IRUInt64 tupleId, AttributeAccessor& accessor) override;
    /// The conjunction of the batched restrictions
    IRBool batchCondition(AttributeAccessor& accessor) override;
    /// Are there batched restrictions, refine stages or probes?
    bool hasBatchCondition() const override { return batched.count() != 0 || heads.count() != 0 || !refineStages.empty() || probes; }
    /// The conjunction of the refined residuals of a stage
    IRBool refineCondition(AttributeAccessor& accessor, uint32_t stage) override;
    /// The number of refine stages, the probe test last
    uint32_t refineStageCount() const override { return static_cast<uint32_t>(refineStages.size() + !filterColumns.empty()); }
    /// The required columns of strings that may be stored out of line
    std::vector<uint32_t> prefetchedStringColumns() const override;
    /// The required columns of fixed width that no batched restriction reads
    std::vector<uint32_t> prefetchedValueColumns() const override;
    /// The table's estimated tuples per tuple passing the scan's predicates
    double passingDistance() const override { return distance; }
    /// consume without the batched restrictions and the refined residuals
    void consumeBatched(IRUInt64 tupleId, AttributeAccessor& accessor) override;
    /// Lets batches test or prefetch (when hashes) the probes of the
    /// consumer when it is a hash join or an early probe whose keys are
    /// columns of numbers, dates or times
    void findProbes(bool hashes);
    /// Does a batch prefetch the consumer's probes?
    bool prefetchesProbes() const override { return !probeColumns.empty(); }
    /// The consumer's hash of the probe keys over the tuple
    IRUInt64 probeHash(AttributeAccessor& accessor) override;
    /// The consumer's prefetch
    void emitProbePrefetch(IRPtr hashes, IRUInt64 count) override { probes->emitProbePrefetch(hashes, count); }
};
//---------------------------------------------------------------------------
TupleConsumer::TupleConsumer(const TableScan& scan, ConsumerContext& consumer, const std::vector<uint32_t>& requiredColumns, const DynamicBitSet& skip, bool batches, double distance)
    : scan(scan), consumer(consumer), requiredColumns(requiredColumns), skip(skip), distance(distance)
// The restrictions a batch can check
{
    const auto& restrictions = scan.getRestrictions();
    for (uint32_t position = 0; batches && position < restrictions.size(); ++position)
        if (!skip.contains(position) && isBatchRestriction(restrictions[position], scan))
            batched.insert(position);
        else if (!skip.contains(position) && isStringHeadRestriction(restrictions[position], scan))
            heads.insert(position);
    const auto& residuals = scan.getResiduals();
    auto first = static_cast<uint32_t>(restrictions.size());
    for (uint32_t index = 0; batches && index < residuals.size(); ++index)
        if (isBatchResidual(*residuals[index], scan)) batched.insert(first + index);
    DynamicBitSet numbers, conditions;
    std::vector<DynamicBitSet> strings;
    for (uint32_t index = 0; batches && index < residuals.size(); ++index) {
        std::vector<uint32_t> columns = batchResidualColumns(*residuals[index], scan);
        if (columns.empty()) continue;
        refined.insert(first + index);
        if (residuals[index]->getKind() != ExpressionKind::In) {
            conditions.insert(first + index);
            continue;
        }
        if (!isStringRepresentation(scan.getAttributes()[columns.front()].iu->type)) {
            numbers.insert(first + index);
            continue;
        }
        strings.emplace_back();
        strings.back().insert(first + index);
    }
    if (numbers.count()) refineStages.push_back(std::move(numbers));
    for (DynamicBitSet& stage : strings) refineStages.push_back(std::move(stage));
    // The other conditions last: they may compare many times, over the fewest tuples
    if (conditions.count()) refineStages.push_back(std::move(conditions));
    skipBatched = DynamicBitSet::unionOf(DynamicBitSet::unionOf(skip, batched), refined);
}
//---------------------------------------------------------------------------
void TupleConsumer::consumeSkipping(IRUInt64 tupleId, AttributeAccessor& accessor, const DynamicBitSet& unchecked)
// The shared binding and checks, then the hand-over
{
    consumeTableTuple(consumer, scan, requiredColumns, accessor, tupleId, unchecked, [](ConsumerContext& context) {
        if (!context.getContext().codegen->isTerminated()) context.consume();
    });
}
//---------------------------------------------------------------------------
void TupleConsumer::consume(IRUInt64 tupleId, AttributeAccessor& accessor)
// Every check but those in skip
{
    consumeSkipping(tupleId, accessor, skip);
}
//---------------------------------------------------------------------------
IRBool TupleConsumer::batchCondition(AttributeAccessor& accessor)
// Absent without checks ahead
{
    if (!hasBatchCondition()) return IRBool();
    // Only refine stages or probes: every tuple enters the batch
    if (batched.count() == 0 && heads.count() == 0) return IRBool(*consumer.getContext().codegen, true);
    return batchRestrictionCondition(consumer, scan, accessor, batched, heads);
}
//---------------------------------------------------------------------------
IRBool TupleConsumer::refineCondition(AttributeAccessor& accessor, uint32_t stage)
// The stage's residuals, or the probe test
{
    if (stage < refineStages.size()) return batchResidualCondition(consumer, scan, accessor, refineStages[stage]);
    IRBool passes;
    withScanColumns(consumer, scan, accessor, filterColumns, [&](ConsumerContext& context) { passes = probes->probeFilter(context); });
    return passes;
}
//---------------------------------------------------------------------------
std::vector<uint32_t> TupleConsumer::prefetchedStringColumns() const
// A declared length that fits the inline bytes keeps most values inline
{
    std::vector<uint32_t> result;
    for (uint32_t column : requiredColumns) {
        TypeWord type = scan.getAttributes()[column].iu->type;
        uint32_t declared = typeword::modifier1(type);
        if (isStringRepresentation(type) && (declared == 0 || declared > RuntimeString::inlineCapacity)) result.push_back(column);
    }
    return result;
}
//---------------------------------------------------------------------------
std::vector<uint32_t> TupleConsumer::prefetchedValueColumns() const
// The batch loaded the restricted columns already
{
    std::vector<uint32_t> result;
    const auto& restrictions = scan.getRestrictions();
    for (uint32_t column : requiredColumns) {
        const IU* iu = scan.getAttributes()[column].iu.get();
        if (!iu || isStringRepresentation(iu->type)) continue;
        bool restricted = false;
        for (uint32_t position : batched)
            if (position < restrictions.size() && restrictions[position].attribute == column) restricted = true;
        if (!restricted) result.push_back(column);
    }
    return result;
}
//---------------------------------------------------------------------------
void TupleConsumer::consumeBatched(IRUInt64 tupleId, AttributeAccessor& accessor)
// The batched restrictions and the refined residuals held already
{
    consumeSkipping(tupleId, accessor, skipBatched);
}
//---------------------------------------------------------------------------
void TupleConsumer::findProbes(bool hashes)
// Keys the scan computes or loads as strings stay out: their hash could cost
// more than the probe's miss
{
    auto* target = dynamic_cast<BatchProbeTarget*>(consumer.nextTranslator());
    if (!target) return;
    const auto& attributes = scan.getAttributes();
    auto columnsOf = [&](const std::vector<const IU*>& keys) {
        std::vector<uint32_t> columns;
        for (const IU* key : keys) {
            uint32_t column = 0;
            while (column < attributes.size() && attributes[column].iu.get() != key) ++column;
            if (column == attributes.size() || isStringRepresentation(key->type)) return std::vector<uint32_t>();
            columns.push_back(column);
        }
        return columns;
    };
    double share = 1;
    filterColumns = columnsOf(target->filteredProbeKeys(consumer, share));
    // The consumer gets the tuples passing the test: those it reads lie further apart
    if (!filterColumns.empty() && share > 0) distance /= share;
    if (hashes) probeColumns = columnsOf(target->prefetchedProbeKeys(consumer));
    if (!filterColumns.empty() || !probeColumns.empty()) probes = target;
}
//---------------------------------------------------------------------------
IRUInt64 TupleConsumer::probeHash(AttributeAccessor& accessor)
// The key columns lazily, in a nested context
{
    IRUInt64 hash;
    withScanColumns(consumer, scan, accessor, probeColumns, [&](ConsumerContext& context) { hash = probes->probeHash(context); });
    return hash;
}
//---------------------------------------------------------------------------
/// The key position of each attribute that is a key column of an index
using IndexKeyMap = tsl::hopscotch_map<uint32_t, uint32_t>;
//---------------------------------------------------------------------------
/// The columns of an index-only tuple, read from the current index entry
class IndexKeyAccessor final : public AttributeAccessor {
    /// The current entry
    IndexEntryAccessor* entry;
    /// The key positions of the attributes
    const IndexKeyMap* keyMap;

    public:
    /// Constructor
    IndexKeyAccessor(CodeGen& codegen, IndexEntryAccessor& entry, const IndexKeyMap& keyMap) : AttributeAccessor(codegen), entry(&entry), keyMap(&keyMap) {}

    /// The key column of the attribute; std::out_of_range for another attribute
    SQLValue loadAttribute(uint32_t column) override {
        auto found = keyMap->find(column);
        if (found == keyMap->end()) throw std::out_of_range("Couldn't find key.");
        return entry->attribute(found->second);
    }
};
//---------------------------------------------------------------------------
/// Hands every entry an index lookup finds to the scan's consumer as an
/// index-only tuple
class IndexOnlyTupleCallback final : public IndexMatchHandler {
    /// The scan's consumer
    TupleConsumer* consumer;
    /// The key positions of the attributes
    const IndexKeyMap* keyMap;

    public:
    /// Constructor
    IndexOnlyTupleCallback(TupleConsumer& consumer, const IndexKeyMap& keyMap) : consumer(&consumer), keyMap(&keyMap) {}

    /// The entry's key columns are the tuple
    void handle(IRUInt64 tid, IndexEntryAccessor& accessor) override {
        IndexKeyAccessor keys(*tid.codegen, accessor, *keyMap);
        consumer->consume(tid, keys);
    }
};
//---------------------------------------------------------------------------
/// Reads the tuple of every entry an index lookup finds from the relation
/// and hands it to the scan's consumer
class IndexTupleFetchCallback final : public IndexMatchHandler {
    /// The scan's consumer
    TupleConsumer* consumer;
    /// The relation's scan generator
    RelationScanLogic* scanLogic;
    /// The reader's global state
    IRPtr globalState;
    /// The reader's local state; absent when it has none
    IRPtr localState;

    public:
    /// Constructor
    IndexTupleFetchCallback(TupleConsumer& consumer, RelationScanLogic& scanLogic, IRPtr globalState, IRPtr localState) : consumer(&consumer), scanLogic(&scanLogic), globalState(globalState), localState(localState) {}

    /// The format reads the tuple by its id
    void handle(IRUInt64 tid, IndexEntryAccessor& /*accessor*/) override { scanLogic->scanTuple(globalState, localState, *consumer, tid); }
};
//---------------------------------------------------------------------------
/// Does the index search start at the value of the range restriction? The
/// search runs from its key to the end of the index order, so the value must
/// bound the key column from that side: from below on an ascending column,
/// from above on a descending one. Any other range is only checked per tuple.
bool indexRangeStartsSearch(const TableScan& scan, const TableScan::IndexScan& indexScan)
// The mode against the order of the key column after the prefix
{
    if (!indexScan.rangeRestrictionIndex || !indexScan.index) return false;
    const auto& columns = indexScan.index->columns;
    size_t position = indexScan.prefixRestrictionIndexes.size();
    if (position >= columns.size()) return false;
    bool ascending = columns[position].ascending;
    switch (scan.getRestrictions()[*indexScan.rangeRestrictionIndex].mode) {
        case RestrictionMode::GreaterOrEqual:
        case RestrictionMode::Greater:
        case RestrictionMode::ClosedRange:
        case RestrictionMode::OpenClosedRange:
        case RestrictionMode::ClosedOpenRange:
        case RestrictionMode::OpenRange: return ascending;
        case RestrictionMode::LessOrEqual:
        case RestrictionMode::Less: return !ascending;
        default: return false;
    }
}
//---------------------------------------------------------------------------
/// Does an index scan return only rows within its range restriction? The
/// search includes its start and runs to the end of the index order, so only
/// an inclusive bound without a second one qualifies (">=" ascending, "<="
/// descending), and only when no NULL keys lie at that end: they sort first
/// or the column holds none.
bool indexScanEnforcesRange(const TableScan& scan, const TableScan::IndexScan& indexScan)
// The range's mode and the key column after the prefix
{
    if (!indexRangeStartsSearch(scan, indexScan)) return false;
    const IndexColumn& keyColumn = indexScan.index->columns[indexScan.prefixRestrictionIndexes.size()];
    RestrictionMode mode = scan.getRestrictions()[*indexScan.rangeRestrictionIndex].mode;
    if (mode != (keyColumn.ascending ? RestrictionMode::GreaterOrEqual : RestrictionMode::LessOrEqual)) return false;
    if (keyColumn.nullsFirst) return true;
    const CatalogTable* table = scan.getTable();
    return table && keyColumn.column < table->columns.size() && !typeword::isNullable(table->columns[keyColumn.column].type);
}
//---------------------------------------------------------------------------
/// The index access path of a scan when it gives the search a key: a prefix
/// value or a range start. Without one the scan reads the whole table and
/// checks its restrictions per tuple; an offset or limit of such a path
/// cannot be honoured then and is refused.
const TableScan::IndexScan* indexSearchOf(const TableScan& scan)
// The prefix, else the range start
{
    const auto& indexScan = scan.getIndexScan();
    if (!indexScan) return nullptr;
    if (!indexScan->prefixRestrictionIndexes.empty() || indexRangeStartsSearch(scan, *indexScan)) return &*indexScan;
    if (indexScan->offset || indexScan->limit) throw RuntimeException(sqlstate::InternalError, sourceMessage(tableScanTranslatorSource, "index scan with an offset or limit but without a search key"));
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TableScanTranslator::TableScanTranslator(CompilationContext& context, TableScan* op, Pipeline& pipeline)
    : ParallelTranslator(context, op, pipeline.addSource(this, indexSearchOf(*op) ? 0 : 1))
// Expression translators, required columns, the restrictions the index
// lookup guarantees, the format's scan logic and its state
{
    createScanExpressionTranslators(context, *op, *this->pipeline);
    columns.requiredColumns = computeRequiredColumns(*op);
    if (const TableScan::IndexScan* indexScan = indexSearchOf(*op)) {
        if (!indexScan->index || !indexScan->index->logic) throw RuntimeException(sqlstate::InternalError, sourceMessage(tableScanTranslatorSource, "index without index logic"));
        indexRestrictions.resizeWords(static_cast<uint32_t>((op->getRestrictions().size() + 63) / 64));
        // "=" and "is" fix the prefix exactly; a range is checked again per
        // tuple unless the search returns exactly the rows within it
        for (uint32_t position : indexScan->prefixRestrictionIndexes) indexRestrictions.insert(position);
        if (indexScanEnforcesRange(*op, *indexScan)) indexRestrictions.insert(*indexScan->rangeRestrictionIndex);
        // A range start positions on one attribute behind the prefix
        const PartitionedIndexLogic& logic = PartitionedIndexLogic::of(*indexScan->index->logic);
        uint32_t prefixCount = static_cast<uint32_t>(indexScan->prefixRestrictionIndexes.size());
        indexLookup = indexRangeStartsSearch(*op, *indexScan) ? logic.createRangeLookup(prefixCount + 1) : logic.createLookup(prefixCount);
        lookupOffset = this->pipeline->allocateLocalState(indexLookup->iteratorSize(), 8);
    }
    CatalogTable* table = op->getTable();
    if (!table || !table->logic) throw RuntimeException(sqlstate::InternalError, sourceMessage(tableScanTranslatorSource, "table without storage logic"));
    columns.projected = columns.requiredColumns.size() < table->columns.size();
    columns.probeHashes = !indexSearchOf(*op) && op->baseCardinality() >= probeHashesMinTuples;
    reserveReader(context, *this->pipeline, RelationLogic::of(*table->logic));
}
//---------------------------------------------------------------------------
TableScanTranslator::~TableScanTranslator()
// The scan logic goes with the translator
{
}
//---------------------------------------------------------------------------
TableScan& TableScanTranslator::scan() const
// The operator
{
    return *static_cast<TableScan*>(op);
}
//---------------------------------------------------------------------------
Relation* TableScanTranslator::relation() const
// Through the database of the current transaction
{
    Database* database = catalogOfContext();
    if (!database) throw RuntimeException(sqlstate::InternalError, sourceMessage(tableScanTranslatorSource, "no database to scan"));
    return database->lookupVisibleStorage(scan().getTableId());
}
//---------------------------------------------------------------------------
IRPtr TableScanTranslator::globalState() const
// The reader's
{
    return readerGlobalState(*context);
}
//---------------------------------------------------------------------------
PartitionedIndex* TableScanTranslator::indexStorage() const
// Through the database of the current transaction
{
    Database* database = catalogOfContext();
    if (!database) throw RuntimeException(sqlstate::InternalError, sourceMessage(tableScanTranslatorSource, "index without run-time index"));
    return database->lookupVisibleIndexStorage(scan().getIndexScan()->indexId);
}
//---------------------------------------------------------------------------
std::string TableScanTranslator::displayName()
// The table's name
{
    CatalogTable* table = scan().getTable();
    return table ? "tablescan " + table->name : "tablescan";
}
//---------------------------------------------------------------------------
void TableScanTranslator::setupGlobalState()
// The reader with the required columns
{
    emitReaderSetup(*context);
}
//---------------------------------------------------------------------------
void TableScanTranslator::cleanupGlobalState()
// The reader's destruction
{
    emitReaderCleanup(*context);
}
//---------------------------------------------------------------------------
void TableScanTranslator::initializeLocalState(Pipeline& target)
// The reader's only for formats with a reader-local state; the lookup
// iterator starts empty
{
    emitReaderLocalSetup(*context, target, indexSearchOf(scan()) != nullptr);
    if (indexLookup) indexLookup->generateSetupLookup(IRPtr(*context->codegen, indexStorage()), target.localStatePointer(*context, lookupOffset), false, false);
}
//---------------------------------------------------------------------------
void TableScanTranslator::destroyLocalState(Pipeline& target)
// Also after a failed or cancelled run: the release of an iterator that a
// finished lookup released already does nothing
{
    if (indexLookup) indexLookup->generateDestroyLookup(target.localStatePointer(*context, lookupOffset));
    emitReaderLocalDestroy(*context, target);
}
//---------------------------------------------------------------------------
void TableScanTranslator::preemptLocalState(Pipeline& target)
// A leaving worker gives up what a consumer that needed no more tuples left
// held; the released iterator stays usable for the next lookup
{
    if (indexLookup) indexLookup->generateDestroyLookup(target.localStatePointer(*context, lookupOffset));
    emitReaderLocalPreempt(*context, target);
}
//---------------------------------------------------------------------------
void TableScanTranslator::setupJob(IRPtr jobArea)
// Attach, then the format's job over what the reader sees; an index scan
// is one morsel
{
    if (!indexSearchOf(scan())) {
        emitReaderJobSetup(*context, jobArea, relation());
        return;
    }
    scanLogic->attachReader(IRPtr(*context->codegen, relation()), globalState());
    emitRuntimeCall(*context->codegen, DummyJob::Descriptors::init, {jobArea.id});
}
//---------------------------------------------------------------------------
void TableScanTranslator::destroyJob(IRPtr jobArea)
// The job, then the detach
{
    if (!indexSearchOf(scan())) {
        emitReaderJobDestroy(*context, jobArea, relation());
        return;
    }
    scanLogic->detachReader(IRPtr(*context->codegen, relation()), globalState());
}
//---------------------------------------------------------------------------
void TableScanTranslator::generateMorselLoop(Pipeline& target)
// The morsel loop of the base for a full scan; attach, the lookup, detach
// for an index scan
{
    if (!indexSearchOf(scan())) {
        ParallelTranslator::generateMorselLoop(target);
        return;
    }
    CodeGen& codegen = *context->codegen;
    scanLogic->attachReader(IRPtr(codegen, relation()), globalState());
    produceWithoutMorsels(target, [this](ConsumerContext& consumer) { produceIndexScan(consumer); });
    scanLogic->detachReader(IRPtr(codegen, relation()), globalState());
}
//---------------------------------------------------------------------------
void TableScanTranslator::produceIndexScan(ConsumerContext& consumer)
// Key values from the prefix restrictions and the range start (when the
// search can start there), evaluated once; the lookup iterator in the local
// state; tuples from the entries when every required column is a key column (or
// the tid), else fetched by tuple id.
// A NULL compared by "=", or by "is" with a column without NULLs, matches
// no row, so the lookup is skipped then.
{
    CodeGen& codegen = *context->codegen;
    const TableScan& table = scan();
    const TableScan::IndexScan& indexScan = *table.getIndexScan();
    const auto& restrictions = table.getRestrictions();
    bool rangeStart = indexRangeStartsSearch(table, indexScan);
    const IndexLookupLogic* lookup = indexLookup.get();
    IRPtr statePointer = pipeline->localStatePointer(*context, lookupOffset);
    IRPtr index(codegen, indexStorage());

    std::vector<uint32_t> keyRestrictions = indexScan.prefixRestrictionIndexes;
    if (rangeStart) keyRestrictions.push_back(*indexScan.rangeRestrictionIndex);
    std::vector<TransientValue> kept;
    kept.reserve(keyRestrictions.size());
    std::vector<SQLValue> keys;
    IRBool nullKey;
    const PartitionedIndexLogic& indexLogic = PartitionedIndexLogic::of(*indexScan.index->logic);
    for (uint32_t position : keyRestrictions) {
        const ScanRestriction& restriction = restrictions[position];
        kept.push_back(consumer.evaluateOwned(restriction.value.get()));
        TypeWord columnType = table.getAttributes()[restriction.attribute].iu->type;
        keys.push_back(restriction.mode == RestrictionMode::Equal ? indexEqualityKeyValue(kept.back().value, columnType) : indexKeyValue(kept.back().value, columnType));
        // Only "is" finds NULL keys, and only in a column that holds NULLs;
        // a range start is never NULL
        bool findsNull = restriction.mode == RestrictionMode::Is && indexLogic.keyColumnHoldsNulls(static_cast<uint32_t>(keys.size() - 1));
        if (!findsNull && keys.back().isNull != SQLValue::noValue) nullKey = IRBool(&codegen, keys.back().isNull).orIfPresent(nullKey);
    }
    IndexKeyMap keyMap;
    for (uint32_t position = 0; position < indexScan.index->columns.size(); ++position) keyMap.emplace(indexScan.index->columns[position].column, position);
    bool indexOnly = true;
    for (uint32_t column : columns.requiredColumns)
        if (table.getAttributes()[column].iu.get() != table.getTid() && !keyMap.contains(column)) indexOnly = false;

    lookup->generateSetupLookup(index, statePointer, false, false);
    // The reader is never handed the restrictions, so fetched tuples are
    // checked by the consumer as in a full scan
    TupleConsumer tuples(table, consumer, columns.requiredColumns, indexRestrictions);
    IRUInt64 offset = indexScan.offset ? IRUInt64(codegen, indexScan.offset) : IRUInt64();
    IRUInt64 limit = indexScan.limit ? IRUInt64(codegen, indexScan.limit) : IRUInt64();
    auto search = [&](IndexMatchHandler& handler) {
        auto run = [&]() { lookup->generateLookup(index, statePointer, handler, keys.data(), static_cast<uint32_t>(keys.size()), indexScan.singleton, offset, limit); };
        if (keys.empty() || !nullKey.isPresent()) {
            run();
            return;
        }
        codegen.ifThen(!nullKey, [body = &run]() { (*body)(); });
    };
    if (indexOnly) {
        IndexOnlyTupleCallback callback(tuples, keyMap);
        search(callback);
    } else {
        IndexTupleFetchCallback callback(tuples, *scanLogic, globalState(), readerLocalState(*context, *pipeline));
        search(callback);
    }
    lookup->generateDestroyLookup(statePointer);
    for (TransientValue& value : kept) value.free();
}
//---------------------------------------------------------------------------
void TableScanTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// The morsel lies at the start of the local state; an index scan's one
// morsel is its lookup
{
    if (indexSearchOf(scan())) {
        produceIndexScan(consumer);
        return;
    }
    // The reader is never handed the restrictions, so the consumer checks
    // them also where the format could have filtered. Checks ahead pay
    // where tuples fail often enough that the branch per tuple mispredicts
    // and the loads behind it wait; where nearly all pass, they only add a loop.
    TableScan& table = scan();
    const double passing = table.getCardinality(), base = table.baseCardinality();
    bool selective = passing <= batchCheckShare * base;
    TupleConsumer tuples(table, consumer, columns.requiredColumns, indexRestrictions, selective, (passing > 0 && base > passing) ? base / passing : 1);
    tuples.findProbes(columns.probeHashes);
    emitReaderMorsel(*context, *pipeline, tuples, localState);
}
//---------------------------------------------------------------------------
std::unique_ptr<OperatorTranslator> makeTableScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* /*requiredIUs*/)
// The scan decides by the IUs' users
{
    return std::make_unique<TableScanTranslator>(context, static_cast<TableScan*>(op), *pipeline);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
