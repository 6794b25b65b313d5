#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExclusiveGuard;
class LogRecordWriter;
class RelationPagedPartition;
struct PagedPartitionLogTarget;
struct PagedTupleLayout;
//---------------------------------------------------------------------------
/// The paged partition's tuple records of kind 14: inserts, deletes,
/// updates and their compensations (types 7, 8, 12, 16 to 24)
class PagedPartitionTupleLog {
    public:
    /// Decodes a record of the family (its type at payload offset 12) and
    /// applies it to the page held by the guard
    static void redo(const char* payload, uint64_t length, const PagedTupleLayout& layout, ExclusiveGuard& guard);
    /// Creates the compensation record of an undoable record of the family
    /// (types 7, 8, 12, 22, 23, 24) in the writer, which the caller began
    /// with the wide header, and applies it to the leaf that holds the tuple,
    /// latched exclusively; the caller releases the leaf logged
    static void compensate(RelationPagedPartition& partition, const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, const char* payload, uint64_t length, LogRecordWriter& writer);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
