#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The per-group state records of the set operations, stored in the entries
// of their aggregation tables behind the row. Generated code reads and
// writes the fields at these offsets; nothing at run time interprets them.
//---------------------------------------------------------------------------
/// INTERSECT: the group occurred in every input up to lastInput
struct Intersect {
    /// The highest input index up to which the group occurred in every input
    uint32_t lastInput;
};
//---------------------------------------------------------------------------
#pragma pack(push, 1)
/// INTERSECT ALL: the count of the current input in one slot, the minimum
/// over the inputs before in the other (input i counts in slot i % 2)
struct IntersectAll {
    /// The two counters
    int64_t counts[2];
    /// The last input that contained the group
    uint32_t lastInput;
};
#pragma pack(pop)
//---------------------------------------------------------------------------
/// EXCEPT ALL: occurrences in the first input minus those in all later ones
struct ExceptAll {
    /// The remaining count
    int64_t count;
};
//---------------------------------------------------------------------------
/// EXCEPT: no later input contained the group
struct Except {
    /// Is the group still part of the result?
    bool keep;
};
//---------------------------------------------------------------------------
/// UNION ALL: a count of occurrences (UNION ALL itself materialises nothing)
struct UnionAll {
    /// The count
    int64_t count;
};
//---------------------------------------------------------------------------
static_assert(sizeof(Intersect) == 4 && alignof(Intersect) == 4);
static_assert(sizeof(IntersectAll) == 20 && alignof(IntersectAll) == 1);
static_assert(sizeof(ExceptAll) == 8 && alignof(ExceptAll) == 8);
static_assert(sizeof(Except) == 1 && alignof(Except) == 1);
static_assert(sizeof(UnionAll) == 8 && alignof(UnionAll) == 8);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
