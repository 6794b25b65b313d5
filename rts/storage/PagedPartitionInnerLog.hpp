#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExclusiveGuard;
struct PagedTupleLayout;
//---------------------------------------------------------------------------
/// The paged partition's inner-node records of kind 14 (types 0 to 6)
class PagedPartitionInnerLog {
    public:
    /// Decodes a record of the family (its type at payload offset 12) and
    /// applies it to the page held by the guard
    static void redo(const char* payload, uint64_t length, const PagedTupleLayout& layout, ExclusiveGuard& guard);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
