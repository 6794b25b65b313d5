#include "cts/codegen/algebra/joins/IndexNLJoinTranslator.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/joins/JoinCondition.hpp"
#include "cts/algebra/joins/JoinMethodChoice.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/scans/ScanTranslation.hpp"
#include "cts/codegen/index/IndexLookupLogic.hpp"
#include "cts/codegen/index/IndexRuntimeCalls.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* indexNLJoinSource = "cts/codegen/algebra/joins/IndexNLJoinTranslator";
//---------------------------------------------------------------------------
/// Binds a row read by tuple id and hands it to the join's checks
class FetchedRow final : public TupleCallback {
    /// The join
    IndexNLJoinTranslator* translator;
    /// The context of the left tuple
    ConsumerContext* consumer;
    /// What happens to a qualifying row
    const IndexNLJoinTranslator::RowAction* action;

    public:
    /// Constructor
    FetchedRow(IndexNLJoinTranslator& translator, ConsumerContext& consumer, const IndexNLJoinTranslator::RowAction& action) : translator(&translator), consumer(&consumer), action(&action) {}

    /// The scan's computations
    const std::vector<ScanComputation>* computations() const override;
    /// Binds the row and emits the join's checks
    void consume(IRUInt64 tupleId, AttributeAccessor& accessor) override;
};
//---------------------------------------------------------------------------
const std::vector<ScanComputation>* FetchedRow::computations() const
// Of the right table scan
{
    return &static_cast<TableScan*>(static_cast<Join*>(translator->op)->getInput(1))->getComputations();
}
//---------------------------------------------------------------------------
void FetchedRow::consume(IRUInt64 tupleId, AttributeAccessor& accessor)
// Bound as a table scan binds its tuple, then the join's checks
{
    auto& scan = *static_cast<TableScan*>(static_cast<Join*>(translator->op)->getInput(1));
    IndexNLJoinTranslator* join = translator;
    const IndexNLJoinTranslator::RowAction* rowAction = action;
    consumeTableTuple(*consumer, scan, join->columns.requiredColumns, accessor, tupleId, join->usedRestrictions, [join, rowAction](ConsumerContext& row) { join->emitEntryCheck(row, *rowAction); });
}
//---------------------------------------------------------------------------
/// Reads the row of every entry a lookup finds
class FetchByTid final : public IndexMatchHandler {
    /// The row's consumer
    FetchedRow* row;
    /// The reader
    RelationScanLogic* scanLogic;
    /// The reader's global state
    IRPtr globalState;
    /// The reader's local state; absent when it has none
    IRPtr localState;

    public:
    /// Constructor
    FetchByTid(FetchedRow& row, RelationScanLogic& scanLogic, IRPtr globalState, IRPtr localState) : row(&row), scanLogic(&scanLogic), globalState(globalState), localState(localState) {}
    /// The format reads the visible tuple by its id
    void handle(IRUInt64 tid, IndexEntryAccessor& /*accessor*/) override { scanLogic->scanTuple(globalState, localState, *row, tid); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IndexNLJoinTranslator::IndexNLJoinTranslator(CompilationContext& context, Join* join, Pipeline* parent, IUSet* requiredIUs)
    : JoinTranslator(context, *join, parent->addTranslator(this, 0), requiredIUs ? IUSet(*requiredIUs) : IUSet()), keys(std::make_unique<JoinKeys>())
// The left input in the parent pipeline; the right table scan gets no
// translator, its rows are read by tuple id
{
    Operator* left = join->getInput(0);
    Operator* right = join->getInput(1);
    auto* scan = dynamic_cast<TableScan*>(right);
    if (!scan || !scan->getTable() || !scan->getTable()->logic) throw RuntimeException(sqlstate::InternalError, sourceMessage(indexNLJoinSource, "indexnl join without a table scan on its right"));

    IUSet needed(this->requiredIUs);
    if (Expression* condition = join->getCondition()) condition->collectIUs(needed);
    for (IU* iu : needed) {
        if (!iu->producer || iu->producer == join) continue;
        Operator* side = join->childTowards(iu->producer);
        if (side == left)
            leftRequiredIUs.insert(iu);
        else if (side == right && this->requiredIUs.contains(iu))
            rightRequiredIUs.insert(iu);
    }
    join->splitCondition(*keys, false);

    context.createTranslator(left, parent, IUSet(leftRequiredIUs));
    if (Expression* condition = join->getCondition()) context.createExpressionTranslator(condition, parent);
    createScanExpressionTranslators(context, *scan, *parent);
    columns.requiredColumns = computeRequiredColumns(*scan);

    // Equi-keys whose right side is a column of the table can fix index
    // columns; the last key of a mark join with a nullable marker only when
    // its NULLs cannot make the mark unknown
    IU* marker = join->getMarker();
    IUKeyPositions positions = indexLookupKeyPositions(*join, *keys);
    double scanRows = 0, rowsPerLookup = 0;
    IndexLookup lookup = scan->buildIndexLookup(context.optimizerOptions, positions, scanRows, rowsPerLookup);
    if (lookup.keySources.empty()) throw RuntimeException(sqlstate::InternalError, sourceMessage(indexNLJoinSource, "no index serves the indexnl join"));
    prefixRestrictionIndexes = lookup.keySources;
    prefixIsJoinKey = lookup.fromJoinKey;
    indexId = lookup.indexId;

    residualKeys.resizeWords(static_cast<uint32_t>((keys->keys.size() + 63) / 64));
    std::vector<bool> covered(keys->keys.size(), false);
    usedRestrictions.resizeWords(static_cast<uint32_t>((scan->getRestrictions().size() + 63) / 64));
    for (size_t i = 0; i < prefixRestrictionIndexes.size(); ++i) {
        uint32_t source = prefixRestrictionIndexes[i];
        if (prefixIsJoinKey[i]) {
            auto& key = keys->keys[source];
            lookupValues.push_back(key.left);
            nullRejecting.push_back(!key.source || key.source->getMode() != ComparisonMode::Is);
            covered[source] = true;
        } else {
            auto& restriction = scan->getRestrictions()[source];
            lookupValues.push_back(restriction.value.get());
            nullRejecting.push_back(restriction.mode != RestrictionMode::Is);
            usedRestrictions.insert(source);
        }
    }

    bool anyResidualKey = false;
    for (uint32_t k = 0; k < keys->keys.size(); ++k)
        if (!covered[k]) {
            residualKeys.insert(k);
            anyResidualKey = true;
        }
    {
        SchemaAccess::Shared access = currentTransaction()->getDatabase()->readSchema();
        const CatalogIndex& catalogIndex = access.getCatalog()->indexes.at(indexId);
        if (!catalogIndex.logic) throw RuntimeException(sqlstate::InternalError, sourceMessage(indexNLJoinSource, "index without index logic"));
        indexLogic = &PartitionedIndexLogic::of(*catalogIndex.logic);
        for (const IndexColumn& column : catalogIndex.columns) indexKeyColumns.push_back(column.column);
    }
    // An "is" with a NULL value finds nothing in a column without NULLs
    for (uint32_t i = 0; i < lookupValues.size(); ++i)
        if (!indexLogic->keyColumnHoldsNulls(i)) nullRejecting[i] = true;
    Database* database = catalogOfContext();
    if (!database) throw RuntimeException(sqlstate::InternalError, sourceMessage(indexNLJoinSource, "index without run-time index"));
    index = database->lookupVisibleIndexStorage(indexId);

    CatalogTable* table = scan->getTable();
    columns.projected = columns.requiredColumns.size() < table->columns.size();
    scanLogic = RelationLogic::of(*table->logic).createScanLogic(columns);
    scanGlobalOffset = context.allocateState(scanLogic->globalStateSize(), 0);
    if (uint32_t size = scanLogic->localStateSize()) scanLocalOffset = pipeline->allocateLocalState(size, 0);
    lookupLocalOffset = pipeline->allocateLocalState(indexLogic->createLookup(static_cast<uint32_t>(lookupValues.size()))->iteratorSize(), 8);

    // A mark join whose marker may be NULL keeps the unknown outcomes of the
    // checks on fetched rows apart
    if (join->getType() == JoinType::LeftMark && marker && typeword::isNullable(marker->type) && (anyResidualKey || !keys->residuals.empty())) indexMarkMode = 1;
    // Its last equi-key looked up in a column that holds NULLs: a probe
    // value without partner compares unknown with a row whose key is NULL
    if (join->getType() == JoinType::LeftMark && marker && typeword::isNullable(marker->type) && !keys->keys.empty()) {
        uint32_t last = static_cast<uint32_t>(keys->keys.size() - 1);
        auto& key = keys->keys[last];
        if (!typeword::isNullable(key.keyType) && typeword::isNullable(key.right->getType()))
            for (uint32_t i = 0; i < lookupValues.size(); ++i)
                if (prefixIsJoinKey[i] && prefixRestrictionIndexes[i] == last && indexLogic->keyColumnHoldsNulls(i)) nullableKeyPosition = static_cast<int32_t>(i);
    }
    createMagicTranslator(*join, context, *parent, magicPipeline);
}
//---------------------------------------------------------------------------
IndexNLJoinTranslator::~IndexNLJoinTranslator()
// Owned logics and keys go with the members
{
}
//---------------------------------------------------------------------------
Join& IndexNLJoinTranslator::join() const
// The operator
{
    return *static_cast<Join*>(op);
}
//---------------------------------------------------------------------------
TableScan& IndexNLJoinTranslator::rightScan() const
// Checked in the constructor
{
    return *static_cast<TableScan*>(join().getInput(1));
}
//---------------------------------------------------------------------------
Relation* IndexNLJoinTranslator::relation() const
// Through the database of the current transaction
{
    Database* database = catalogOfContext();
    if (!database) throw RuntimeException(sqlstate::InternalError, sourceMessage(indexNLJoinSource, "no database to read"));
    return database->lookupVisibleStorage(rightScan().getTableId());
}
//---------------------------------------------------------------------------
void IndexNLJoinTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The right input has no translator
{
    context->produce(join().getInput(0), deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
void IndexNLJoinTranslator::setupGlobalState()
// The reader without restrictions
{
    CodeGen& codegen = *context->codegen;
    IRPtr required(codegen);
    uint32_t requiredCount = 0;
    if (scanLogic->needsRequiredColumns()) {
        const std::vector<uint32_t>& list = columns.requiredColumns;
        static const uint32_t noColumn = 0;
        required = codegen.globalData(list.empty() ? &noColumn : list.data(), 4 * list.size(), 15, "requiredColumns");
        requiredCount = static_cast<uint32_t>(list.size());
    }
    scanLogic->setupGlobalState(context->statePointer(scanGlobalOffset), required, IRUInt32(codegen, requiredCount), IRPtr(codegen), IRPtr(codegen), IRUInt32(codegen, 0u));
}
//---------------------------------------------------------------------------
void IndexNLJoinTranslator::cleanupGlobalState()
// The reader's destruction
{
    scanLogic->cleanupGlobalState(context->statePointer(scanGlobalOffset));
}
//---------------------------------------------------------------------------
void IndexNLJoinTranslator::initializeLocalState(Pipeline& target)
// The reader's per-thread state, if any, set up for reads by tuple id; the
// lookup iterator holding nothing
{
    if (scanLocalOffset) scanLogic->initializeLocalState(context->statePointer(scanGlobalOffset), target.localStatePointer(*context, scanLocalOffset), true);
    indexLogic->createLookup(static_cast<uint32_t>(lookupValues.size()))->generateSetupLookup(IRPtr(*context->codegen, index), target.localStatePointer(*context, lookupLocalOffset), false, false);
    magicInitializeLocalState(join(), *context, target);
}
//---------------------------------------------------------------------------
void IndexNLJoinTranslator::destroyLocalState(Pipeline& target)
// The lookup iterator, which still holds its leaf where an error left the
// lookup, then the reader's per-thread state, if any
{
    indexLogic->createLookup(static_cast<uint32_t>(lookupValues.size()))->generateDestroyLookup(target.localStatePointer(*context, lookupLocalOffset));
    if (scanLocalOffset) scanLogic->destroyLocalState(context->statePointer(scanGlobalOffset), target.localStatePointer(*context, scanLocalOffset));
    magicDestroyLocalState(join(), *context, target);
}
//---------------------------------------------------------------------------
void IndexNLJoinTranslator::finishPipeline(Pipeline& /*pipeline*/)
// Attached before the pipeline's morsels run
{
    scanLogic->attachReader(IRPtr(*context->codegen, relation()), context->statePointer(scanGlobalOffset));
}
//---------------------------------------------------------------------------
void IndexNLJoinTranslator::afterPipeline(Pipeline& target)
// Detached once the pipeline is done
{
    scanLogic->detachReader(IRPtr(*context->codegen, relation()), context->statePointer(scanGlobalOffset));
    magicAfterPipeline(join(), *context, target);
}
//---------------------------------------------------------------------------
void IndexNLJoinTranslator::emitEntryCheck(ConsumerContext& row, const RowAction& action)
// Uncovered keys (cheap ones before string comparisons), then the residual
// predicates; in mark mode 1 a NULL outcome sets "leftMarker"
{
    CodeGen& codegen = *row.getContext().codegen;
    uint32_t failed = codegen.createBlock("else");
    std::vector<Expression*> checks;
    for (uint32_t k = 0; k < keys->keys.size(); ++k)
        if (residualKeys.contains(k)) checks.push_back(keys->keys[k].source ? static_cast<Expression*>(keys->keys[k].source) : nullptr);
    for (Expression* residual : keys->residuals) checks.push_back(residual);
    row.orderByErrorRisk(checks);
    for (Expression* check : checks) {
        if (!check) continue;
        if (indexMarkMode == 1) {
            SQLValue value = row.evaluate(check);
            if (value.isNull != SQLValue::noValue) codegen.ifThen(IRBool(&codegen, value.isNull), [self = this]() { self->leftMarker->store(IRUInt8(*self->context->codegen, uint8_t(1))); });
            codegen.branchIfNot(conditionValue(value, false), failed);
        } else {
            codegen.branchIfNot(row.evaluateCondition(check), failed);
        }
    }
    action(row);
    if (!codegen.isTerminated()) codegen.branch(failed);
    codegen.setInsertBlock(failed);
}
//---------------------------------------------------------------------------
void IndexNLJoinTranslator::emitLookup(ConsumerContext& consumer, const SQLValue* values, uint32_t count, const RowAction& action)
// The thread's lookup iterator, released after the search
{
    CodeGen& codegen = *context->codegen;
    std::unique_ptr<IndexLookupLogic> lookup = indexLogic->createLookup(count);
    IRPtr statePointer = pipeline->localStatePointer(*context, lookupLocalOffset);
    IRPtr indexPointer(codegen, index);
    lookup->generateSetupLookup(indexPointer, statePointer, false, false);
    IRPtr readerLocal = scanLocalOffset ? pipeline->localStatePointer(*context, scanLocalOffset) : IRPtr(codegen);
    FetchedRow row(*this, consumer, action);
    FetchByTid handler(row, *scanLogic, context->statePointer(scanGlobalOffset), readerLocal);
    lookup->generateLookup(indexPointer, statePointer, handler, values, count, false, IRUInt64(), IRUInt64());
    lookup->generateDestroyLookup(statePointer);
}
//---------------------------------------------------------------------------
void IndexNLJoinTranslator::consumeNullPadded(ConsumerContext& consumer)
// Every right IU the consumers need is NULL
{
    CodeGen& codegen = *context->codegen;
    ConsumerContext copy(consumer);
    for (IU* iu : rightRequiredIUs) copy.bindIU(iu, nullValue(codegen, typeword::withNullable(iu->type, true)));
    copy.consume();
}
//---------------------------------------------------------------------------
void IndexNLJoinTranslator::consume(ConsumerContext& consumer)
// Key values once per left tuple; the output by join type
{
    CodeGen& codegen = *context->codegen;
    JoinType type = join().getType();
    if (!joinTypeAllowsIndexLookups(type)) throw RuntimeException(sqlstate::InternalError, sourceMessage(indexNLJoinSource, "join type not supported for indexnl joins"));
    magicConsume(join(), consumer);

    const auto& attributes = rightScan().getAttributes();
    std::vector<TransientValue> kept;
    kept.reserve(lookupValues.size());
    std::vector<SQLValue> values;
    IRBool anyNullKey;
    for (size_t i = 0; i < lookupValues.size(); ++i) {
        kept.push_back(consumer.evaluateOwned(lookupValues[i]));
        SQLValue value = kept.back().value;
        // The search key holds values of the index column's type
        value = indexKeyValue(value, attributes[indexKeyColumns[i]].iu->type);
        values.push_back(value);
        if (nullRejecting[i] && value.isNull != SQLValue::noValue) anyNullKey = IRBool(&codegen, value.isNull).orIfPresent(anyNullKey);
    }
    uint32_t count = static_cast<uint32_t>(values.size());
    IU* marker = join().getMarker();
    if (indexMarkMode) {
        leftMarker.emplace(codegen, IRType(IRTypeKind::Int8), "leftMarker");
        leftMarker->store(IRUInt8(codegen, uint8_t(0)));
    }
    uint32_t skip = codegen.createBlock("skip");
    IRVariable matchFound(codegen, IRType(IRTypeKind::Int8), "matchFound");
    matchFound.store(IRUInt8(codegen, uint8_t(0)));
    auto found = [&]() { return IRUInt8(&codegen, matchFound.load()) != uint8_t(0); };
    auto setFound = [&]() { matchFound.store(IRUInt8(codegen, uint8_t(1))); };
    // Emits body when no key is NULL, else when one is
    auto unlessNullKey = [&](const std::function<void()>& body, const std::function<void()>& onNull) {
        if (!anyNullKey.isPresent()) {
            body();
            return;
        }
        codegen.ifThenElse(
            !anyNullKey, [first = &body]() { (*first)(); }, [second = &onNull]() { (*second)(); });
    };
    RowAction consumeRow = [&](ConsumerContext& row) {
        setFound();
        row.consume();
    };
    RowAction markRow = [&](ConsumerContext& /*row*/) { setFound(); };
    RowAction singleRow = [&](ConsumerContext& row) {
        codegen.ifThen(found(), [code = &codegen]() { emitRuntimeCall(*code, RuntimeFunctions::Descriptors::throwSingleJoinViolation, {}); });
        setFound();
        row.consume();
    };
    // The marker is NULL where only unknown outcomes were seen
    auto bindMark = [&](IRBool truth, IRBool unknown) {
        ConsumerContext copy(consumer);
        if (marker) {
            SQLValue mark{&codegen, truth.id, SQLValue::noValue, marker->type, 0};
            if (unknown.isPresent() && typeword::isNullable(marker->type)) mark.isNull = unknown.id;
            copy.bindIU(marker, mark);
        }
        copy.consume();
    };
    switch (type) {
        case JoinType::Inner:
        case JoinType::LeftSingleInner:
            if (anyNullKey.isPresent()) codegen.branchIfNot(!anyNullKey, skip);
            emitLookup(consumer, values.data(), count, type == JoinType::Inner ? consumeRow : singleRow);
            break;
        case JoinType::LeftOuter:
        case JoinType::LeftSingle:
            unlessNullKey(
                [&]() {
                    emitLookup(consumer, values.data(), count, type == JoinType::LeftOuter ? consumeRow : singleRow);
                    std::function<void()> pad = [&]() { consumeNullPadded(consumer); };
                    codegen.ifThen(!found(), [body = &pad]() { (*body)(); });
                },
                [&]() { consumeNullPadded(consumer); });
            break;
        case JoinType::LeftSemi:
            if (anyNullKey.isPresent()) codegen.branchIfNot(!anyNullKey, skip);
            emitLookup(consumer, values.data(), count, markRow);
            codegen.ifThen(found(), [source = &consumer]() {
                ConsumerContext copy(*source);
                copy.consume();
            });
            break;
        case JoinType::LeftAnti:
            unlessNullKey(
                [&]() {
                    emitLookup(consumer, values.data(), count, markRow);
                    codegen.ifThen(!found(), [source = &consumer]() {
                        ConsumerContext copy(*source);
                        copy.consume();
                    });
                },
                [&]() {
                    ConsumerContext copy(consumer);
                    copy.consume();
                });
            break;
        case JoinType::LeftMark:
            unlessNullKey(
                [&]() {
                    emitLookup(consumer, values.data(), count, markRow);
                    IRBool truth = found();
                    IRBool unknown;
                    if (indexMarkMode == 1) unknown = IRUInt8(&codegen, leftMarker->load()) != uint8_t(0);
                    if (nullableKeyPosition >= 0) {
                        // Without a match, look for a row with NULL in that key column
                        IRVariable nullKeyFound(codegen, IRType(IRTypeKind::Int8), "nullKeyFound");
                        nullKeyFound.store(IRUInt8(codegen, uint8_t(0)));
                        std::vector<SQLValue> nullKeyValues = values;
                        uint32_t position = static_cast<uint32_t>(nullableKeyPosition);
                        nullKeyValues[position] = nullValue(codegen, typeword::withNullable(nullKeyValues[position].type, true));
                        RowAction nullKeyRow = [&](ConsumerContext& /*row*/) { nullKeyFound.store(IRUInt8(codegen, uint8_t(1))); };
                        std::function<void()> lookupNullKey = [&]() { emitLookup(consumer, nullKeyValues.data(), count, nullKeyRow); };
                        codegen.ifThen(!truth, [body = &lookupNullKey]() { (*body)(); });
                        unknown = (IRUInt8(&codegen, nullKeyFound.load()) != uint8_t(0)).orIfPresent(unknown);
                    }
                    if (unknown.isPresent()) unknown = unknown.andIfPresent(!truth);
                    bindMark(truth, unknown);
                },
                [&]() { bindMark(IRBool(codegen, false), IRBool()); });
            break;
        default: break;
    }
    if (!codegen.isTerminated()) codegen.branch(skip);
    codegen.setInsertBlock(skip);
    for (TransientValue& value : kept) value.free();
    leftMarker.reset();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
