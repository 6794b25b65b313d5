#include "cts/codegen/storage/RelationPagedOldLogic.hpp"
#include "cts/codegen/storage/RelationPagedOldScanLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationPagedOld.hpp"
#include <algorithm>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationPagedOldLogicSource[] = "cts/codegen/storage/RelationPagedOldLogic";
//---------------------------------------------------------------------------
/// Raises XX000 for a logic used before prepare
[[noreturn]] void raisePagedOldUnprepared()
// One message
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedOldLogicSource, "relation logic used before it was prepared"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationPagedOldLogic::RelationPagedOldLogic(TableObjectId owner)
    : RelationLogic(StorageKind::PagedOld, owner.value)
// Not prepared
{
}
//---------------------------------------------------------------------------
RelationPagedOldLogic::~RelationPagedOldLogic()
// Destructor
{
}
//---------------------------------------------------------------------------
void RelationPagedOldLogic::prepare(const CatalogTableObject& entry)
// The row layout, then the relation layout built from it
{
    prepareLayout(entry, rowLayout);
    allColumns.clear();
    for (uint32_t column = 0; column < entry.columns.size(); ++column) allColumns.push_back(column);
}
//---------------------------------------------------------------------------
Relation* RelationPagedOldLogic::openStorage(Database& database, bool openExisting, TableSample* sample)
// The relation is destroyed again when the open fails
{
    if (!layout) raisePagedOldUnprepared();
    auto relation = std::make_unique<RelationPagedOld>();
    relation->logic = this;
    relation->open(database, *layout, tableObjectId, openExisting, sample);
    return relation.release();
}
//---------------------------------------------------------------------------
void RelationPagedOldLogic::closeStorage(Relation* relation)
// Through the format's own type
{
    delete static_cast<RelationPagedOld*>(relation);
}
//---------------------------------------------------------------------------
uint64_t RelationPagedOldLogic::currentCardinality(Relation* relation, uint64_t /*hint*/)
// The statistics' count
{
    return static_cast<RelationPagedOld*>(relation)->cardinality();
}
//---------------------------------------------------------------------------
bool RelationPagedOldLogic::isEmpty(Relation* relation)
// Before the first page
{
    return static_cast<RelationPagedOld*>(relation)->isEmpty();
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationInsertLogic> RelationPagedOldLogic::createInsertLogic(bool /*exclusiveAccess*/)
// The flag is not used
{
    if (!layout) raisePagedOldUnprepared();
    return std::make_unique<RelationPagedOldInsertLogic>(*this);
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationDeleteLogic> RelationPagedOldLogic::createDeleteLogic(bool /*exclusiveAccess*/)
// The flag is not used
{
    if (!layout) raisePagedOldUnprepared();
    return std::make_unique<RelationPagedOldDeleteLogic>(*this);
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationScanLogic> RelationPagedOldLogic::createScanLogic(ScanColumns& columns)
// The reader evaluates the restrictions
{
    if (!layout) raisePagedOldUnprepared();
    return std::make_unique<RelationPagedOldScanLogic>(*this, columns);
}
//---------------------------------------------------------------------------
uint32_t RelationPagedOldInsertLogic::globalStateSize() const
// The writer
{
    return sizeof(RelationPagedOld::Writer);
}
//---------------------------------------------------------------------------
uint32_t RelationPagedOldInsertLogic::localStateSize() const
// The run-time insert state with its statistics part
{
    return RelationPagedOld::insertLocalStateSize();
}
//---------------------------------------------------------------------------
void RelationPagedOldInsertLogic::setupGlobalState(IRPtr globalState, IRPtr relation)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id, relation.id};
    globalState.codegen->callRuntime(RelationPagedOld::Descriptors::setupInsert, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationPagedOldInsertLogic::cleanupGlobalState(IRPtr globalState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id};
    globalState.codegen->callRuntime(RelationPagedOld::Writer::Descriptors::destroy, arguments, 1);
}
//---------------------------------------------------------------------------
void RelationPagedOldInsertLogic::initializeLocalState(IRPtr globalState, IRPtr localState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id, localState.id};
    globalState.codegen->callRuntime(RelationPagedOld::Descriptors::initializeInsertLocalState, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationPagedOldInsertLogic::preemptLocalState(IRPtr globalState, IRPtr localState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id, localState.id};
    globalState.codegen->callRuntime(RelationPagedOld::Descriptors::preemptInsertLocalState, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationPagedOldInsertLogic::destroyLocalState(IRPtr globalState, IRPtr localState)
// One run-time call
{
    const uint32_t arguments[] = {globalState.id, localState.id};
    globalState.codegen->callRuntime(RelationPagedOld::Descriptors::destroyInsertLocalState, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationPagedOldInsertLogic::insert(IRPtr globalState, const SQLValue* values, uint32_t count, IRPtr localState)
// As the mapped format: a temporary row image (strings without a copy), the
// writer copies it into a leaf; the indexes and foreign keys follow the
// stored tuple, then the temporary strings the image took over are released
{
    CodeGen& codegen = *globalState.codegen;
    insertRowImage(codegen, static_cast<RelationPagedOldLogic*>(logic)->getRowLayout(), values, count, [&](IRPtr row) {
        const uint32_t arguments[] = {globalState.id, row.id, localState.id};
        return IRUInt64(&codegen, codegen.callRuntime(RelationPagedOld::Descriptors::insertWithWriter, arguments, 3));
    });
}
//---------------------------------------------------------------------------
uint32_t RelationPagedOldDeleteLogic::readerOffset()
// Behind the writer, 8-byte aligned
{
    return (sizeof(RelationPagedOld::Writer) + 7) & ~uint32_t(7);
}
//---------------------------------------------------------------------------
uint32_t RelationPagedOldDeleteLogic::readerLocalStateOffset()
// Behind the delete local state, 8-byte aligned
{
    return (RelationPagedOld::deleteLocalStateSize() + 7) & ~uint32_t(7);
}
//---------------------------------------------------------------------------
uint32_t RelationPagedOldDeleteLogic::globalStateSize() const
// The writer, then the reader
{
    return readerOffset() + sizeof(RelationPagedOld::Reader);
}
//---------------------------------------------------------------------------
uint32_t RelationPagedOldDeleteLogic::localStateSize() const
// The delete local state, then the reader local state with its column pointers
{
    return readerLocalStateOffset() + RelationPagedOld::readerLocalStateSize(static_cast<uint32_t>(pagedLogic.getAllColumns().size()));
}
//---------------------------------------------------------------------------
void RelationPagedOldDeleteLogic::setupGlobalState(IRPtr globalState, IRPtr relation)
// The reader reads every column and has no restriction
{
    CodeGen& codegen = *globalState.codegen;
    const uint32_t setupArguments[] = {globalState.id, relation.id};
    codegen.callRuntime(RelationPagedOld::Descriptors::setupDelete, setupArguments, 2);
    IRPtr reader = globalState.elementAt(static_cast<int32_t>(readerOffset()), IRType(IRTypeKind::Int8));
    const auto& columns = pagedLogic.getAllColumns();
    IRPtr none(codegen, static_cast<const void*>(nullptr));
    const uint32_t initArguments[] = {reader.id, IRPtr(codegen, columns.data()).id, IRUInt32(codegen, static_cast<uint32_t>(columns.size())).id, none.id, none.id, IRUInt32(codegen, 0).id};
    codegen.callRuntime(RelationPagedOld::Reader::Descriptors::init, initArguments, 6);
    const uint32_t attachArguments[] = {relation.id, reader.id};
    codegen.callRuntime(RelationPagedOld::Descriptors::attachReader, attachArguments, 2);
}
//---------------------------------------------------------------------------
void RelationPagedOldDeleteLogic::cleanupGlobalState(IRPtr globalState)
// The reader first
{
    CodeGen& codegen = *globalState.codegen;
    IRPtr reader = globalState.elementAt(static_cast<int32_t>(readerOffset()), IRType(IRTypeKind::Int8));
    const uint32_t readerArguments[] = {reader.id};
    codegen.callRuntime(RelationPagedOld::Reader::Descriptors::destroy, readerArguments, 1);
    const uint32_t arguments[] = {globalState.id};
    codegen.callRuntime(RelationPagedOld::Writer::Descriptors::destroy, arguments, 1);
}
//---------------------------------------------------------------------------
void RelationPagedOldDeleteLogic::initializeLocalState(IRPtr globalState, IRPtr localState)
// Both parts
{
    CodeGen& codegen = *globalState.codegen;
    const uint32_t arguments[] = {globalState.id, localState.id};
    codegen.callRuntime(RelationPagedOld::Descriptors::initializeDeleteLocalState, arguments, 2);
    IRPtr reader = globalState.elementAt(static_cast<int32_t>(readerOffset()), IRType(IRTypeKind::Int8));
    IRPtr readerLocal = localState.elementAt(static_cast<int32_t>(readerLocalStateOffset()), IRType(IRTypeKind::Int8));
    const uint32_t readerArguments[] = {readerLocal.id, reader.id};
    codegen.callRuntime(RelationPagedOld::ReaderLocalState::Descriptors::init, readerArguments, 2);
}
//---------------------------------------------------------------------------
void RelationPagedOldDeleteLogic::preemptLocalState(IRPtr globalState, IRPtr localState)
// The reader's leaf goes first (a failed tuple may have left it latched),
// then the pending deletes are applied
{
    IRPtr readerLocal = localState.elementAt(static_cast<int32_t>(readerLocalStateOffset()), IRType(IRTypeKind::Int8));
    RelationPagedOldScanLogic::emitResetStack(readerLocal);
    const uint32_t arguments[] = {globalState.id, localState.id};
    globalState.codegen->callRuntime(RelationPagedOld::Descriptors::preemptDeleteLocalState, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationPagedOldDeleteLogic::destroyLocalState(IRPtr globalState, IRPtr localState)
// The reader local state first: a failed tuple may have left its leaf
// latched, which the pending deletes need exclusively
{
    CodeGen& codegen = *globalState.codegen;
    IRPtr readerLocal = localState.elementAt(static_cast<int32_t>(readerLocalStateOffset()), IRType(IRTypeKind::Int8));
    const uint32_t readerArguments[] = {readerLocal.id};
    codegen.callRuntime(RelationPagedOld::ReaderLocalState::Descriptors::destroy, readerArguments, 1);
    const uint32_t arguments[] = {globalState.id, localState.id};
    codegen.callRuntime(RelationPagedOld::Descriptors::destroyDeleteLocalState, arguments, 2);
}
//---------------------------------------------------------------------------
void RelationPagedOldDeleteLogic::deleteTuple(IRPtr globalState, IRUInt64 tupleId, IRPtr localState)
// The old values feed the index removal and the checks of the foreign keys
// that refer to the tuple; the leaf is given up before the delete is queued
{
    CodeGen& codegen = *globalState.codegen;
    IRPtr readerLocal = localState.elementAt(static_cast<int32_t>(readerLocalStateOffset()), IRType(IRTypeKind::Int8));
    auto values = RelationPagedOldScanLogic::fetchColumns(pagedLogic, readerLocal, tupleId, pagedLogic.getAllColumns());
    logic->beforeDelete(values.data(), tupleId, {});
    RelationPagedOldScanLogic::emitResetStack(readerLocal);
    const uint32_t arguments[] = {globalState.id, tupleId.id, localState.id};
    codegen.callRuntime(RelationPagedOld::Descriptors::deleteWithWriter, arguments, 3);
}
//---------------------------------------------------------------------------
TaskGate* RelationPagedOldDeleteLogic::runGate(Relation* relation)
// A deleting transaction's marks must not hide tuples from another's delete: its rollback would bring them back
{
    return &static_cast<RelationPagedOld*>(relation)->deleterLock;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
