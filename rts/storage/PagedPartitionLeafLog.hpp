#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExclusiveGuard;
struct PagedTupleLayout;
//---------------------------------------------------------------------------
/// The paged partition's leaf-page records of kind 14 (types 9 to 11, 13
/// to 15, 25 to 29)
class PagedPartitionLeafLog {
    public:
    /// Decodes a record of the family (its type at payload offset 12) and
    /// applies it to the page held by the guard
    static void redo(const char* payload, uint64_t length, const PagedTupleLayout& layout, ExclusiveGuard& guard);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
