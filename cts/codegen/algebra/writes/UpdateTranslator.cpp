#include "cts/codegen/algebra/writes/UpdateTranslator.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/writes/Update.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* updateTranslatorSource = "cts/codegen/algebra/writes/UpdateTranslator";
//---------------------------------------------------------------------------
/// Does an update of the columns change a key column of an index of the
/// table? Only tables have indexes
bool updatesIndexKey(const Catalog& catalog, TableObjectId id, const std::vector<uint32_t>& columns)
// Index by index, in the table's order
{
    if (id.kind() != TableObjectKind::Table) return false;
    for (const IndexReference& reference : catalog.table(id).indexes)
        for (const IndexColumn& key : catalog.indexes.at(reference.id).columns)
            if (std::find(columns.begin(), columns.end(), key.column) != columns.end()) return true;
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
UpdateTranslator::UpdateTranslator(CompilationContext& context, Update* op, Pipeline* parent, IUSet& requiredIUs)
    : TableWriterTranslator(context, op, &parent->addTranslator(this, 0))
// The format's update logic first, so that a format that cannot update
// refuses whatever the input: the in-place kind unless a key column changes
// or the statement holds the exclusive lock; then the input with the IUs of
// the tuple id and the new values, and their translators
{
    std::vector<uint32_t> columns;
    for (const UpdateValue& value : op->getValues()) columns.push_back(value.column);
    Database* database = catalogOfContext();
    if (!database) throw RuntimeException(sqlstate::InternalError, sourceMessage(updateTranslatorSource, "no database to update"));
    // The statement compiles under the catalog latch
    RelationLogic& logic = relationLogicOfTable(op->getTableObjectRef());
    bool exclusive = context.exclusiveFlag;
    if (exclusive || updatesIndexKey(*database->getCatalog(), op->getTableObjectRef(), columns))
        updateLogic = logic.createKeyUpdateLogic(columns, exclusive);
    else
        updateLogic = logic.createUpdateLogic(columns, false);

    for (const UpdateValue& value : op->getValues()) {
        if (value.iu) requiredIUs.erase(value.iu.get());
        value.value->collectIUs(requiredIUs);
    }
    op->getTupleId()->collectIUs(requiredIUs);
    context.createTranslator(op->getInput(0), pipeline, std::move(requiredIUs));
    context.createExpressionTranslator(op->getTupleId().get(), pipeline);
    for (const UpdateValue& value : op->getValues()) context.createExpressionTranslator(value.value.get(), pipeline);
    reserveWriteState(*updateLogic);
}
//---------------------------------------------------------------------------
UpdateTranslator::~UpdateTranslator()
// The update logic goes with the translator
{
}
//---------------------------------------------------------------------------
Relation* UpdateTranslator::writtenRelation()
// Looked up now, as the plan's set-up is generated
{
    return storageOfTable(static_cast<Update*>(op)->getTableObjectRef());
}
//---------------------------------------------------------------------------
void UpdateTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The input produces into this pipeline
{
    context->produce(op->getInput(0), deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
void UpdateTranslator::consume(ConsumerContext& consumer)
// The tuple id, the new values bound to their IUs in SET order, the update,
// the parent's code, then the frees of the values' temporary strings
{
    CodeGen& codegen = *context->codegen;
    auto* update = static_cast<Update*>(op);
    ConsumerContext tuple(consumer);
    SQLValue tid = tuple.evaluate(update->getTupleId().get());
    std::vector<TransientValue> evaluated;
    evaluated.reserve(update->getValues().size());
    std::vector<UpdatedColumn> columns;
    for (const UpdateValue& value : update->getValues()) {
        evaluated.push_back(tuple.evaluateOwned(value.value.get()));
        SQLValue bound = value.iu ? tuple.bindIU(value.iu.get(), evaluated.back().value) : evaluated.back().value;
        columns.push_back(UpdatedColumn{value.column, bound});
    }
    updateLogic->updateTuple(IRUInt64(&codegen, tid.value), columns.data(), static_cast<uint32_t>(columns.size()), tupleGlobalState(), tupleLocalState());
    if (context->countsWrittenRows) emitBumpResultValue(tuple);
    tuple.consume();
}
//---------------------------------------------------------------------------
std::unique_ptr<OperatorTranslator> makeUpdateTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs)
// The factory's temporary set
{
    return std::make_unique<UpdateTranslator>(context, static_cast<Update*>(op), pipeline, *requiredIUs);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
