#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/codegen/algebra/driver/AnalyzePlanTranslator.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* operatorTranslatorSource = "cts/codegen/algebra/driver/OperatorTranslator";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OperatorTranslator::OperatorTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline)
    : context(&context), op(op), pipeline(pipeline), insideStateObjectScope(!context.stateObjects.empty())
// Findable at once; tracked operators of an analysed plan get tuple counters
{
    context.translatorsUnderConstruction[op] = this;
    if (AnalyzePlanTranslator* analyze = context.analyzePlan) {
        auto iter = analyze->counterIndexes.find(op);
        if (iter != analyze->counterIndexes.end()) {
            globalCounterOffset = context.allocateState(8, 8);
            localCounterOffset = pipeline->allocateLocalState(8, 8);
            if (analyze->globalCounterOffsets.size() <= iter->second) analyze->globalCounterOffsets.resize(iter->second + 1);
            analyze->globalCounterOffsets[iter->second] = globalCounterOffset;
        }
    }
}
//---------------------------------------------------------------------------
OperatorTranslator::~OperatorTranslator()
// A translator whose construction failed must not stay findable
{
    auto iter = context->translatorsUnderConstruction.find(op);
    if (iter != context->translatorsUnderConstruction.end() && iter->second == this) context->translatorsUnderConstruction.erase(iter);
}
//---------------------------------------------------------------------------
int32_t OperatorTranslator::translatorKind()
// No special kind
{
    return 0;
}
//---------------------------------------------------------------------------
MorselObserver* OperatorTranslator::morselOutput()
// No morsel output
{
    return nullptr;
}
//---------------------------------------------------------------------------
void OperatorTranslator::declareFunctions()
// Nothing by default
{
}
//---------------------------------------------------------------------------
void OperatorTranslator::generateFunctions()
// Nothing by default
{
}
//---------------------------------------------------------------------------
void OperatorTranslator::setupGlobalState()
// Nothing by default
{
}
//---------------------------------------------------------------------------
void OperatorTranslator::cleanupGlobalState()
// Nothing by default
{
}
//---------------------------------------------------------------------------
std::string OperatorTranslator::displayName()
// The kind's name; a table scan adds the letters and digits of its table's name
{
    auto kind = op->getKind();
    std::string name = operatorKindName(static_cast<unsigned>(kind));
    if (kind == OperatorKind::TableScan) {
        name += '_';
        if (auto* scan = dynamic_cast<TableScan*>(op); scan && scan->getTable())
            for (char c : scan->getTable()->name)
                if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
    }
    return name;
}
//---------------------------------------------------------------------------
void OperatorTranslator::initializeLocalState(Pipeline& /*pipeline*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
void OperatorTranslator::preemptLocalState(Pipeline& /*pipeline*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
void OperatorTranslator::destroyLocalState(Pipeline& /*pipeline*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
void OperatorTranslator::finishPipeline(Pipeline& /*pipeline*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
void OperatorTranslator::afterPipeline(Pipeline& /*pipeline*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
void OperatorTranslator::finishPlan(Pipeline& /*pipeline*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
CodeGen& OperatorTranslator::programOf() const
// The context's
{
    return *context->codegen;
}
//---------------------------------------------------------------------------
Database* catalogOfContext()
// The current transaction's database; null outside a transaction
{
    Transaction* transaction = currentTransaction();
    return transaction ? transaction->getDatabase() : nullptr;
}
//---------------------------------------------------------------------------
RelationLogic& relationLogicOfTable(TableObjectId table)
// The statement compiles under the catalog latch, so the entry stays
{
    Database* database = catalogOfContext();
    if (!database) throw RuntimeException(sqlstate::InternalError, sourceMessage(operatorTranslatorSource, "no database to modify"));
    CatalogTableObject& entry = database->getCatalog()->tableObject(table);
    if (!entry.logic) throw RuntimeException(sqlstate::InternalError, sourceMessage(operatorTranslatorSource, "table without storage logic"));
    return RelationLogic::of(*entry.logic);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
