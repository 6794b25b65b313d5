#include "cts/codegen/algebra/writes/InsertTranslator.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/writes/Insert.hpp"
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
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* insertTranslatorSource = "cts/codegen/algebra/writes/InsertTranslator";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
InsertTranslator::InsertTranslator(CompilationContext& context, Insert* op, Pipeline* parent, IUSet& requiredIUs)
    : TableWriterTranslator(context, op, &parent->addTranslator(this, 0))
// The input with the IUs of the values' expressions, the values' translators,
// then the format's insert logic and its state
{
    for (const ComputedIU& value : op->getValues()) {
        requiredIUs.erase(value.iu.get());
        value.expression->collectIUs(requiredIUs);
    }
    context.createTranslator(op->getInput(0), pipeline, std::move(requiredIUs));
    for (const ComputedIU& value : op->getValues()) context.createExpressionTranslator(value.expression.get(), pipeline);
    Database* database = catalogOfContext();
    if (!database) throw RuntimeException(sqlstate::InternalError, sourceMessage(insertTranslatorSource, "no database to insert into"));
    // The statement compiles under the catalog latch
    CatalogTableObject& table = database->getCatalog()->tableObject(op->getTableObjectRef());
    if (!table.logic) throw RuntimeException(sqlstate::InternalError, sourceMessage(insertTranslatorSource, "table without storage logic"));
    relation = database->lookupVisibleStorage(op->getTableObjectRef());
    insertLogic = RelationLogic::of(*table.logic).createInsertLogic(context.exclusiveFlag);
    reserveWriteState(*insertLogic);
}
//---------------------------------------------------------------------------
InsertTranslator::~InsertTranslator()
// The insert logic goes with the translator
{
}
//---------------------------------------------------------------------------
Relation* InsertTranslator::writtenRelation()
// Looked up at construction
{
    return relation;
}
//---------------------------------------------------------------------------
void InsertTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The input produces into this pipeline
{
    context->produce(op->getInput(0), deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
void InsertTranslator::consume(ConsumerContext& consumer)
// Values bound to their IUs, the insert, the parent's code, then the frees
{
    auto& values = static_cast<Insert*>(op)->getValues();
    ConsumerContext tuple(consumer);
    std::vector<TransientValue> evaluated;
    evaluated.reserve(values.size());
    std::vector<SQLValue> stored;
    for (const ComputedIU& value : values) {
        evaluated.push_back(tuple.evaluateOwned(value.expression.get()));
        stored.push_back(tuple.bindIU(value.iu.get(), evaluated.back().value));
    }
    insertLogic->insert(tupleGlobalState(), stored.data(), static_cast<uint32_t>(stored.size()), tupleLocalState());
    if (context->countsWrittenRows) emitBumpResultValue(tuple);
    tuple.consume();
}
//---------------------------------------------------------------------------
std::unique_ptr<OperatorTranslator> makeInsertTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs)
// The factory's temporary set
{
    return std::make_unique<InsertTranslator>(context, static_cast<Insert*>(op), pipeline, *requiredIUs);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
