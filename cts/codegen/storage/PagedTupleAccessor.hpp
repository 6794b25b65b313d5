#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRValue.hpp"
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct PagedTupleLayout;
//---------------------------------------------------------------------------
/// The attribute loads of one tuple of a latched leaf page of a paged
/// partition, from the PageAccessState a run-time call published (pageData,
/// tupleData, capacity). The column addresses are computed once when the
/// accessor is built; per tuple only the slot changes. Valid only between
/// the run-time call that published the page and the one that releases it.
class PagedTupleAccessor : public AttributeAccessor {
    /// The relation's tuple layout
    const PagedTupleLayout& plan;
    /// The base of long-string offsets (byte 80 of the page)
    IRPtr pageData;
    /// The tuple area: the slot words, then the columns (byte 80 of the
    /// page, or the reader's buffer of a rebuilt tuple)
    IRPtr tupleData;
    /// The slot count the columns are laid out for
    IRUInt64 capacity;
    /// The start of the mapped columns' arrays
    std::unordered_map<uint32_t, IRPtr> columnPointers;
    /// The null bytes of the page; absent when no mapped column is nullable
    std::optional<IRPtr> nullArea;
    /// The current slot; absent until set
    std::optional<IRUInt64> slot;

    /// Loads the page and maps the columns
    void build(IRPtr pageAccessState, const std::vector<uint32_t>& columns);

    public:
    /// Constructor over all columns of the relation
    PagedTupleAccessor(const PagedTupleLayout& plan, IRPtr pageAccessState);
    /// Constructor over some columns, optionally with the slot
    PagedTupleAccessor(const PagedTupleLayout& plan, IRPtr pageAccessState, const std::vector<uint32_t>& columns, std::optional<IRUInt64> slot = std::nullopt);

    /// Sets the current slot
    void setSlot(IRUInt64 slot) { this->slot = slot; }
    /// Sets the current slot from a u32
    void setSlot(IRUInt32 slot) { this->slot = IRUInt64(slot); }
    /// The value of a mapped column of the tuple in the current slot
    SQLValue loadAttribute(uint32_t column) override;
    /// The local tuple id of the tuple in the current slot: its slot word without the flags
    IRUInt64 tupleIdOf();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
