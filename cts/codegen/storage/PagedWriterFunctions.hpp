#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The run-time functions of the paged partition's writers that generated
/// inserts, deletes and updates call
struct PagedWriterFunctions {
    /// RelationPagedPartition::WriterGlobalState::init (state, relation)
    const RuntimeFunctionDescriptor& writerInit;
    /// RelationPagedPartition::WriterGlobalState::destroy (state)
    const RuntimeFunctionDescriptor& writerDestroy;
    /// RelationPagedPartition::initializeStatisticsLocalState (global, statistics)
    const RuntimeFunctionDescriptor& initializeStatistics;
    /// RelationPagedPartition::destroyStatisticsLocalState (global, statistics)
    const RuntimeFunctionDescriptor& destroyStatistics;
    /// RelationPagedPartition::FullPageInsertLocalState::init (state)
    const RuntimeFunctionDescriptor& fullPageInit;
    /// RelationPagedPartition::FullPageInsertLocalState::unlatch (state)
    const RuntimeFunctionDescriptor& fullPageUnlatch;
    /// RelationPagedPartition::FullPageInsertLocalState::destroy (state)
    const RuntimeFunctionDescriptor& fullPageDestroy;
    /// RelationPagedPartition::insertTuple (partition, tuple, statistics, epochMode) -> local tuple id
    const RuntimeFunctionDescriptor& insertTuple;
    /// RelationPagedPartition::fullPageInsertTuple (partition, tuple, state, statistics) -> local tuple id
    const RuntimeFunctionDescriptor& fullPageInsertTuple;
    /// RelationPagedPartition::DeleteLocalState::init (state)
    const RuntimeFunctionDescriptor& deleteInit;
    /// RelationPagedPartition::DeleteLocalState::release (state)
    const RuntimeFunctionDescriptor& deleteRelease;
    /// RelationPagedPartition::DeleteLocalState::destroy (state)
    const RuntimeFunctionDescriptor& deleteDestroy;
    /// RelationPagedPartition::deleteTuple (partition, local tuple id, state, epochMode)
    const RuntimeFunctionDescriptor& deleteTuple;
    /// RelationPagedPartition::finishDeleteTuple (partition, state)
    const RuntimeFunctionDescriptor& finishDeleteTuple;
    /// RelationPagedPartition::updateTuple (partition, local tuple id, descriptor, values)
    const RuntimeFunctionDescriptor& updateTuple;
};
//---------------------------------------------------------------------------
/// The descriptors of the paged writers' run-time functions
const PagedWriterFunctions& pagedWriterFunctions();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
