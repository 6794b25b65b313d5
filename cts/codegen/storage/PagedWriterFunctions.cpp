#include "cts/codegen/storage/PagedWriterFunctions.hpp"
#include "rts/storage/RelationPagedPartitionWrite.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using P = RelationPagedPartition;
/// The descriptors, described from the run-time functions' C++ types
const RuntimeFunctionDescriptor pagedWriterInit = RuntimeFunctionDescriptor::describe("init", &P::WriterGlobalState::init, 0);
const RuntimeFunctionDescriptor pagedWriterDestroy = RuntimeFunctionDescriptor::describe("destroy", &P::WriterGlobalState::destroy, 0);
const RuntimeFunctionDescriptor pagedInitializeStatistics = RuntimeFunctionDescriptor::describe("initializeStatisticsLocalState", &P::initializeStatisticsLocalState, 0);
const RuntimeFunctionDescriptor pagedDestroyStatistics = RuntimeFunctionDescriptor::describe("destroyStatisticsLocalState", &P::destroyStatisticsLocalState, 0);
const RuntimeFunctionDescriptor pagedFullPageInit = RuntimeFunctionDescriptor::describe("init", &P::FullPageInsertLocalState::init, 0);
const RuntimeFunctionDescriptor pagedFullPageUnlatch = RuntimeFunctionDescriptor::describe("unlatch", &P::FullPageInsertLocalState::unlatch, 0);
const RuntimeFunctionDescriptor pagedFullPageDestroy = RuntimeFunctionDescriptor::describe("destroy", &P::FullPageInsertLocalState::destroy, 0);
const RuntimeFunctionDescriptor pagedInsertTuple = RuntimeFunctionDescriptor::describe("insertTuple", &P::insertTuple, 0);
const RuntimeFunctionDescriptor pagedFullPageInsertTuple = RuntimeFunctionDescriptor::describe("fullPageInsertTuple", &P::fullPageInsertTuple, 0);
const RuntimeFunctionDescriptor pagedDeleteInit = RuntimeFunctionDescriptor::describe("init", &P::DeleteLocalState::init, 0);
const RuntimeFunctionDescriptor pagedDeleteRelease = RuntimeFunctionDescriptor::describe("release", &P::DeleteLocalState::release, 0);
const RuntimeFunctionDescriptor pagedDeleteDestroy = RuntimeFunctionDescriptor::describe("destroy", &P::DeleteLocalState::destroy, 0);
const RuntimeFunctionDescriptor pagedDeleteTuple = RuntimeFunctionDescriptor::describe("deleteTuple", &P::deleteTuple, 0);
const RuntimeFunctionDescriptor pagedFinishDeleteTuple = RuntimeFunctionDescriptor::describe("finishDeleteTuple", &P::finishDeleteTuple, 0);
const RuntimeFunctionDescriptor pagedUpdateTuple = RuntimeFunctionDescriptor::describe("updateTuple", &P::updateTuple, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const PagedWriterFunctions& pagedWriterFunctions()
// Built once
{
    static const PagedWriterFunctions functions{pagedWriterInit, pagedWriterDestroy, pagedInitializeStatistics, pagedDestroyStatistics, pagedFullPageInit, pagedFullPageUnlatch, pagedFullPageDestroy, pagedInsertTuple, pagedFullPageInsertTuple, pagedDeleteInit, pagedDeleteRelease, pagedDeleteDestroy, pagedDeleteTuple, pagedFinishDeleteTuple, pagedUpdateTuple};
    return functions;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
