/*
 * Keeps one map entry per content hash with the first record inline, and puts further records of
 * equal hash into one vector shared by all chains. Nothing here compares contents, so a caller has
 * to search with find() before it calls insert().
 */
#include "cts/ir/IRConstantPool.hpp"
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct IRConstantPool::Map : tsl::hopscotch_map<uint64_t, Link> {};
//---------------------------------------------------------------------------
IRConstantPool::IRConstantPool() : map(std::make_unique<Map>())
// Constructor
{
}
//---------------------------------------------------------------------------
IRConstantPool::~IRConstantPool()
// Destructor
{
}
//---------------------------------------------------------------------------
const IRConstantPool::Link* IRConstantPool::head(uint64_t hash) const
// The map entry of a hash
{
    auto it = map->find(hash);
    return (it == map->end()) ? nullptr : &it->second;
}
//---------------------------------------------------------------------------
void IRConstantPool::insert(uint64_t hash, uint32_t offset)
// Registers a record under a hash
{
    auto it = map->find(hash);
    if (it == map->end()) {
        map->emplace(hash, Link{offset, 0});
        return;
    }
    if (chain.empty()) chain.push_back(Link{0, 0});
    // The new link goes to the front of the chain, behind the inline record: offsets 10, 20, 30
    // inserted under one hash are tried as 10, 30, 20.
    chain.push_back(Link{offset, it->second.next});
    it.value().next = static_cast<uint32_t>(chain.size() - 1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
