/*
 * Keeps disjoint sets as a forest in one parent array, where a root points at itself. Lookups
 * flatten the path they walk, and linking relies on such a lookup to find the root it moves.
 * Indices are not checked, so callers must keep them below n.
 */
#include "cts/algebra/UnionFind.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
UnionFind::UnionFind(uint32_t n)
    : parents(n)
// Constructor
{
    for (uint32_t index = 0; index < n; ++index) parents[index] = index;
}
//---------------------------------------------------------------------------
UnionFind::~UnionFind()
// Destructor
{
}
//---------------------------------------------------------------------------
uint32_t UnionFind::find(uint32_t index)
// Finds the root, then points the path at it
{
    uint32_t root = index;
    while (parents[root] != root) root = parents[root];
    while (parents[index] != root) {
        uint32_t next = parents[index];
        parents[index] = root;
        index = next;
    }
    return root;
}
//---------------------------------------------------------------------------
uint32_t UnionFind::linkInto(uint32_t index, uint32_t target)
// Links the set's representative below target
{
    uint32_t root = find(index);
    if (root != target) parents[root] = target;
    // Needed when target sits below the old root: with 1 under 0, linkInto(1, 1) sets parents[0]
    // to 1, and without this line find would loop between both forever.
    parents[target] = target;
    return target;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
