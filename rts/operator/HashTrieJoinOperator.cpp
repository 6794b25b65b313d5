/*
 * Keeps a list of trie iterators for each join level and a current depth, and sorts a level's list
 * by table size on the way down. Iterators are registered first; then next and previous move the
 * depth, while getBegin and getEnd hand out a level's list as a plain pointer range. The functions
 * are static and take the operator as their first argument, so the descriptors at the end can
 * describe them to generated code.
 */
#include "rts/operator/HashTrieJoinOperator.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <algorithm>
#include <new>
//---------------------------------------------------------------------------
using talvo::RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
void HashTrieJoinOperator::init(HashTrieJoinOperator* op, uint32_t levelCount)
// One empty list per level
{
    // Constructs into memory the caller provides, so destroy has to end the object's life
    // explicitly.
    new (op) HashTrieJoinOperator{0, std::vector<Level>(levelCount)};
}
//---------------------------------------------------------------------------
void HashTrieJoinOperator::registerIterator(HashTrieJoinOperator* op, LinearProbingHashTrie::Iterator* iterator, uint32_t level)
// In registration order until the level is first ordered
{
    op->levels[level].push_back(iterator);
}
//---------------------------------------------------------------------------
void HashTrieJoinOperator::reset(HashTrieJoinOperator* op)
// The lists keep their last order
{
    // Nothing but the depth changes; the iterators stay where they stand in their tries.
    op->depth = 0;
}
//---------------------------------------------------------------------------
void HashTrieJoinOperator::next(HashTrieJoinOperator* op)
// The iterator standing in the smallest table leads; chains count as 1
{
    // The depth is raised before it serves as index, so starting from level 0 the first call
    // orders level 1, and level 0 keeps its registration order. The new depth must stay below the
    // level count, as the access is unchecked.
    Level& level = op->levels[++op->depth];
    // Sizes are read at the time of the call, so a level entered again can get another order.
    // Iterators of equal size may end up in any order.
    std::sort(level.begin(), level.end(), [](const LinearProbingHashTrie::Iterator* a, const LinearProbingHashTrie::Iterator* b) { return a->size() < b->size(); });
}
//---------------------------------------------------------------------------
void HashTrieJoinOperator::previous(HashTrieJoinOperator* op)
// The order stays as the last next left it
{
    --op->depth;
}
//---------------------------------------------------------------------------
LinearProbingHashTrie::Iterator** HashTrieJoinOperator::getBegin(HashTrieJoinOperator* op, uint32_t level)
// The list's storage
{
    // Registering another iterator at this level can move the storage and leave the pointer stale,
    // while next only reorders the elements within it.
    return op->levels[level].data();
}
//---------------------------------------------------------------------------
LinearProbingHashTrie::Iterator** HashTrieJoinOperator::getEnd(HashTrieJoinOperator* op, uint32_t level)
// Behind the list's last element
{
    return op->levels[level].data() + op->levels[level].size();
}
//---------------------------------------------------------------------------
void HashTrieJoinOperator::destroy(HashTrieJoinOperator* op)
// The iterators belong to generated code's state
{
    op->~HashTrieJoinOperator();
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor HashTrieJoinOperator::Descriptors::registerIterator = RuntimeFunctionDescriptor::describe("registerIterator", &HashTrieJoinOperator::registerIterator, 0);
const RuntimeFunctionDescriptor HashTrieJoinOperator::Descriptors::reset = RuntimeFunctionDescriptor::describe("reset", &HashTrieJoinOperator::reset, 0);
const RuntimeFunctionDescriptor HashTrieJoinOperator::Descriptors::next = RuntimeFunctionDescriptor::describe("next", &HashTrieJoinOperator::next, 0);
const RuntimeFunctionDescriptor HashTrieJoinOperator::Descriptors::getBegin = RuntimeFunctionDescriptor::describe("getBegin", &HashTrieJoinOperator::getBegin, 0);
const RuntimeFunctionDescriptor HashTrieJoinOperator::Descriptors::getEnd = RuntimeFunctionDescriptor::describe("getEnd", &HashTrieJoinOperator::getEnd, 0);
const RuntimeFunctionDescriptor HashTrieJoinOperator::Descriptors::previous = RuntimeFunctionDescriptor::describe("previous", &HashTrieJoinOperator::previous, 0);
const RuntimeFunctionDescriptor HashTrieJoinOperator::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &HashTrieJoinOperator::init, 0);
const RuntimeFunctionDescriptor HashTrieJoinOperator::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &HashTrieJoinOperator::destroy, 0);
//---------------------------------------------------------------------------
