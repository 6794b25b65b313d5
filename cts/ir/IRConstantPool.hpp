#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The hash-consing index of a program's constants, small globals and
/// header-pointer pairs: a map from a 64-bit content hash to the first record
/// with that hash and the head of a chain of further records with it. The
/// caller decides equality, so the pool only finds candidates.
class IRConstantPool {
    public:
    /// A record and the next chain entry (0 ends a chain)
    struct Link {
        /// The record's offset
        uint32_t offset;
        /// The index of the next chain entry
        uint32_t next;
    };

    private:
    /// The hash map
    struct Map;
    /// The map from hash to the first record and the chain head
    std::unique_ptr<Map> map;
    /// The chains; entry 0 is a placeholder
    std::vector<Link> chain;

    /// The map entry of a hash, or null
    const Link* head(uint64_t hash) const;

    public:
    /// Constructor
    IRConstantPool();
    /// Destructor
    ~IRConstantPool();

    /// The first registered record with the hash for which match returns true, or all ones
    template <typename Match>
    uint32_t find(uint64_t hash, Match&& match) const;
    /// Registers a record under a hash
    void insert(uint64_t hash, uint32_t offset);
};
//---------------------------------------------------------------------------
template <typename Match>
uint32_t IRConstantPool::find(uint64_t hash, Match&& match) const
// The first registered record with the hash that matches
{
    const Link* link = head(hash);
    if (!link) return ~uint32_t(0);
    if (match(link->offset)) return link->offset;
    for (uint32_t index = link->next; index; index = chain[index].next)
        if (match(chain[index].offset)) return chain[index].offset;
    return ~uint32_t(0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
