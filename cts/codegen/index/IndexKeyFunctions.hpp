#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Collation.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class RowLayout;
//---------------------------------------------------------------------------
/// The sort order of one index column
struct KeyColumnOrder {
    /// Smaller values first? Else larger values first
    bool ascending = true;
    /// NULL before every value? Else after every value
    bool nullsFirst = false;
    /// The collation; none when its first word is 0
    Collation collate{};
};
//---------------------------------------------------------------------------
/// The IR function ids of the key functions of an index
struct IndexKeyFunctions {
    /// The comparison of two materialised keys
    uint32_t fullCompare = 0;
    /// Per start attribute: a page entry against a materialised key
    std::vector<uint32_t> entryKeyCompare;
    /// Per start attribute: two page entries
    std::vector<uint32_t> entryEntryCompare;
    /// Per start attribute: the lower-bound search of a leaf page
    std::vector<uint32_t> binarySearch;
    /// Per start attribute: the lower-bound search of a leaf page from a
    /// position the key does not sort before
    std::vector<uint32_t> gallopSearch;

    /// Generates every key function of the key layout (the index columns in
    /// the order of columns, then the tuple id) into codegen
    static IndexKeyFunctions generate(CodeGen& codegen, const RowLayout& layout, const std::vector<KeyColumnOrder>& columns);
    /// The ids in compilation order: the full compare, then per start
    /// attribute the entry-versus-key compare, the entry-versus-entry compare
    /// and the two searches
    std::vector<uint32_t> functionIds() const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
