/*
 * Connects an operator that writes into a table with the write logic of the table's storage
 * format: it reserves the state the format asks for and emits the format's setup, cleanup and
 * per-thread hooks. reserveWriteState comes first, since the other hooks read the sizes and
 * offsets it records. A size of zero means that the format keeps no such state, and the matching
 * hooks then emit nothing. The relation's writer gate is the exception: setupGlobalState registers
 * it with the plan whether or not there is a global state.
 */
#include "cts/codegen/algebra/TableWriterTranslator.hpp"
#include "cts/codegen/algebra/CompilationContext.hpp"
#include "cts/codegen/algebra/Pipeline.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/Relation.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* tableWriterTranslatorSource = "cts/codegen/algebra/TableWriterTranslator";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void TableWriterTranslator::reserveWriteState(RelationWriteLogic& logic)
// Natural alignment, each only when not empty
{
    // Only the pointer is kept, so the logic has to outlive every later hook.
    writeLogic = &logic;
    globalStateSize = logic.globalStateSize();
    localStateSize = logic.localStateSize();
    // A format with 24 bytes of global and no local state reserves 24 bytes in the context and
    // nothing in the pipeline.
    if (globalStateSize) globalStateOffset = context->allocateState(globalStateSize, 0);
    if (localStateSize) localStateOffset = pipeline->allocateLocalState(localStateSize, 0);
}
//---------------------------------------------------------------------------
void TableWriterTranslator::setupGlobalState()
// With the relation as a constant pointer; the relation's writer gate goes
// to the plan's run gates
{
    Relation* relation = writtenRelation();
    // Runs while code is generated, not in the generated code. The search keeps a gate from being
    // listed twice when several writers of one plan share it; a relation without logic, or a logic
    // without a gate, adds nothing.
    if (relation && relation->logic)
        if (TaskGate* gate = relation->logic->writerGate(relation); gate && std::find(context->runGates.begin(), context->runGates.end(), gate) == context->runGates.end()) context->runGates.push_back(gate);
    // The relation's address becomes a constant of the generated code, which ties the code to this
    // very Relation object.
    if (globalStateSize) writeLogic->setupGlobalState(context->statePointer(globalStateOffset), IRPtr(*context->codegen, relation));
}
//---------------------------------------------------------------------------
void TableWriterTranslator::cleanupGlobalState()
// Only with a global state
{
    if (globalStateSize) writeLogic->cleanupGlobalState(context->statePointer(globalStateOffset));
}
//---------------------------------------------------------------------------
void TableWriterTranslator::initializeLocalState(Pipeline& target)
// Only with a local state
{
    if (localStateSize) writeLogic->initializeLocalState(context->statePointer(globalStateOffset), target.localStatePointer(*context, localStateOffset));
}
//---------------------------------------------------------------------------
void TableWriterTranslator::preemptLocalState(Pipeline& target)
// Only with a local state
{
    if (localStateSize) writeLogic->preemptLocalState(context->statePointer(globalStateOffset), target.localStatePointer(*context, localStateOffset));
}
//---------------------------------------------------------------------------
void TableWriterTranslator::destroyLocalState(Pipeline& target)
// Only with a local state
{
    if (localStateSize) writeLogic->destroyLocalState(context->statePointer(globalStateOffset), target.localStatePointer(*context, localStateOffset));
}
//---------------------------------------------------------------------------
Relation* TableWriterTranslator::storageOfTable(TableObjectId table)
// The statement compiles under the catalog latch
{
    Database* database = catalogOfContext();
    // Without this test a context that has no database would lead to a null dereference in the
    // lookup below.
    if (!database) throw RuntimeException(sqlstate::InternalError, sourceMessage(tableWriterTranslatorSource, "no database to write to"));
    return database->lookupVisibleStorage(table);
}
//---------------------------------------------------------------------------
IRPtr TableWriterTranslator::tupleGlobalState() const
// The null pointer without a global state
{
    return globalStateSize ? context->statePointer(globalStateOffset) : IRPtr(*context->codegen);
}
//---------------------------------------------------------------------------
IRPtr TableWriterTranslator::tupleLocalState() const
// The null pointer without a local state
{
    // Uses the translator's own pipeline, the one in which reserveWriteState reserved the local
    // state.
    return localStateSize ? pipeline->localStatePointer(*context, localStateOffset) : IRPtr(*context->codegen);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
