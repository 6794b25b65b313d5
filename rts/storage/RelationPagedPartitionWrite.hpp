#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/PageGuard.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include "rts/storage/RelationPagedPartitionReader.hpp"
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class TupleBatchBuilder;
//---------------------------------------------------------------------------
/// A worker's full-page insert into a paged relation: the leaf it keeps
/// latched exclusively between inserts and the batch of tuples collected
/// for it, logged as one record when the leaf is full, when the state
/// moves on or when it is unlatched. Lives in memory reserved by generated
/// code (24 bytes): init constructs it in place, destroy destroys it.
struct RelationPagedPartition::FullPageInsertLocalState {
    /// The partition of the held leaf; null while the state holds nothing
    RelationPagedPartition* partition;
    /// The leaf being filled
    ExclusiveGuard page;
    /// The open batch on that leaf, or null
    TupleBatchBuilder* batch;

    /// Run-time function: an empty state
    static void init(FullPageInsertLocalState* state);
    /// Run-time function: logs an open batch and gives the leaf to the
    /// thread's writer cache; nothing for an empty state
    static void unlatch(FullPageInsertLocalState* state);
    /// Run-time function: unlatch, then destroys the state
    static void destroy(FullPageInsertLocalState* state);
};
//---------------------------------------------------------------------------
/// The global state of the writers of a paged relation: one pointer
/// (the relation) that generated code hands in and reads back
struct RelationPagedPartition::WriterGlobalState {
    /// The value handed in at init
    void* value;

    /// Run-time function: stores the value
    static void init(WriterGlobalState* state, void* value);
    /// Run-time function: nothing to release
    static void destroy(WriterGlobalState* state);
};
//---------------------------------------------------------------------------
/// A delete in progress: deleteTuple publishes the leaf of the deleted
/// tuple (its data area and its capacity as the column stride) and the
/// tuple's slot, so that generated code can read the
/// deleted values, and keeps the leaf latched shared until
/// finishDeleteTuple. Lives in memory reserved by generated code (40 bytes).
struct RelationPagedPartition::DeleteLocalState {
    /// The leaf's data area and capacity; read by generated code
    PageAccessState access;
    /// The slot of the deleted tuple in its leaf
    uint32_t localIndex;
    /// The leaf, latched shared between deleteTuple and finishDeleteTuple
    SharedGuard leaf;

    /// Run-time function: no leaf held
    static void init(DeleteLocalState* state);
    /// Run-time function: gives up a leaf still held, which a tuple whose
    /// foreign-key check or index maintenance raised leaves latched; the
    /// state stays usable for the next delete
    static void release(DeleteLocalState* state);
    /// Run-time function: releases a leaf still held
    static void destroy(DeleteLocalState* state);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
