/*
 * Maintains a partition of indices as a forest of parent links. Both linking operations first
 * resolve their arguments through find, whose path shortening keeps later searches short. The
 * merge of two partitions replays the memberships of one onto a copy of the other.
 */
#include "infra/util/UnionFind.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
UnionFind::UnionFind(uint32_t n)
    : entries(n)
// Constructor
{
}
//---------------------------------------------------------------------------
UnionFind::~UnionFind()
// Destructor
{
}
//---------------------------------------------------------------------------
uint32_t UnionFind::find(uint32_t index)
// Finds the root, then points every entry of the path at it
{
    uint32_t root = index;
    while (entries[root].parent) root = entries[root].parent - 1;
    // Testing for the root first matters: its parent 0 minus 1 would wrap to 4294967295 and index
    // out of range.
    while (index != root && entries[index].parent - 1 != root) {
        uint32_t next = entries[index].parent - 1;
        entries[index].parent = root + 1;
        index = next;
    }
    return root;
}
//---------------------------------------------------------------------------
uint32_t UnionFind::unite(uint32_t a, uint32_t b)
// Links the root of lower rank below the other
{
    uint32_t ra = find(a);
    uint32_t rb = find(b);
    if (ra == rb) return ra;
    if (entries[ra].rank < entries[rb].rank) {
        entries[ra].parent = rb + 1;
        return rb;
    }
    entries[rb].parent = ra + 1;
    // Only equal ranks can deepen the tree: two roots of rank 1 give rank 2.
    if (entries[ra].rank == entries[rb].rank) ++entries[ra].rank;
    return ra;
}
//---------------------------------------------------------------------------
uint32_t UnionFind::attach(uint32_t a, uint32_t b)
// Hangs a's root under b itself
{
    uint32_t ra = find(a);
    uint32_t rb = find(b);
    // Linking a root below a member of its own tree would close a cycle and make find loop
    // forever.
    if (ra == rb) return ra;
    entries[ra].parent = b + 1;
    return b;
}
//---------------------------------------------------------------------------
UnionFind UnionFind::combine(UnionFind& first, UnionFind& second)
// Unites along the sets of second, starting from a copy of first
{
    UnionFind result(0);
    result.entries = first.entries;
    for (uint32_t index = 0; index < first.size(); ++index) {
        // With first {0,1},{2} and second {0},{1,2} rooted at 1, index 2 joins 2 to 1's set,
        // giving {0,1,2}.
        uint32_t cs = second.find(index);
        uint32_t cf = first.find(index);
        uint32_t g = result.find(cf);
        uint32_t l = result.find(cs);
        if (g != l) result.unite(g, l);
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
