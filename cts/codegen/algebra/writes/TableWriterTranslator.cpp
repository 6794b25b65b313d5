#include "cts/codegen/algebra/writes/TableWriterTranslator.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* tableWriterTranslatorSource = "cts/codegen/algebra/writes/TableWriterTranslator";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void TableWriterTranslator::reserveWriteState(RelationWriteLogic& logic)
// In the translator's pipeline
{
    reserveSlots(*context, *pipeline, logic);
}
//---------------------------------------------------------------------------
void TableWriterTranslator::setupGlobalState()
// With the relation the derived translator writes
{
    emitSetupSlots(*context, writtenRelation());
}
//---------------------------------------------------------------------------
void TableWriterTranslator::cleanupGlobalState()
// Only with a global state
{
    emitCleanupSlots(*context);
}
//---------------------------------------------------------------------------
void TableWriterTranslator::initializeLocalState(Pipeline& target)
// Only with a local state
{
    emitInitializeLocalSlot(*context, target);
}
//---------------------------------------------------------------------------
void TableWriterTranslator::preemptLocalState(Pipeline& target)
// Only with a local state
{
    emitPreemptLocalSlot(*context, target);
}
//---------------------------------------------------------------------------
void TableWriterTranslator::destroyLocalState(Pipeline& target)
// Only with a local state
{
    emitDestroyLocalSlot(*context, target);
}
//---------------------------------------------------------------------------
Relation* TableWriterTranslator::storageOfTable(TableObjectId table)
// The statement compiles under the catalog latch
{
    Database* database = catalogOfContext();
    if (!database) throw RuntimeException(sqlstate::InternalError, sourceMessage(tableWriterTranslatorSource, "no database to write to"));
    return database->lookupVisibleStorage(table);
}
//---------------------------------------------------------------------------
IRPtr TableWriterTranslator::tupleGlobalState() const
// The null pointer without a global state
{
    return globalSlot(*context);
}
//---------------------------------------------------------------------------
IRPtr TableWriterTranslator::tupleLocalState() const
// The null pointer without a local state
{
    return localSlot(*context, *pipeline);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
