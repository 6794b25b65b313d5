#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Collation.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct JSONSerializer;
//---------------------------------------------------------------------------
/// The first eight bytes of a collation, a hash word: locales whose names
/// share their first seven letters share it too
uint64_t collationPrefix(const Collation& collation);
//---------------------------------------------------------------------------
/// One element of an order list of an operator that refers to its values by
/// index (aggregate calls of groupings, order groups of windows)
struct OrderEntry {
    /// The collation of the comparison
    Collation collate{};
    /// The index of the ordered value among the owner's values
    uint32_t value = 0;
    /// Descending order?
    bool descending = false;
    /// Do NULLs sort first?
    bool nullsFirst = false;

    /// Same value, direction and NULL placement, and the same collation?
    bool operator==(const OrderEntry& other) const { return value == other.value && descending == other.descending && nullsFirst == other.nullsFirst && sameCollation(collate, other.collate); }
    /// The members of one entry in plan JSON: "value", "collate", then the
    /// two flags only when set
    void visit(const JSONSerializer& serializer);
};
/// An order list
using OrderList = std::vector<OrderEntry>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
