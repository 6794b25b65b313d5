#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
//---------------------------------------------------------------------------
// The inline expansions of the run-time calls of hash tables, the hash trie's
// iterator and the radix partitioning, which the IR builder emits in place of
// the call where its inline mode allows. Each receives the ids of the call's
// arguments (the object or entry pointer, then the hash) and returns the id
// of the result (0 for a void function); each gives exactly the run-time
// function's result and leaves the object as the function does, a table
// without directory included.
//---------------------------------------------------------------------------
/// ChainingHashTable::getBegin: the directory
uint32_t inlineChainingHashTableGetBegin(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// ChainingHashTable::getEnd: behind the last extra slot; null without directory
uint32_t inlineChainingHashTableGetEnd(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// ChainingHashTable::getFilter: the filter member
uint32_t inlineChainingHashTableGetFilter(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// ChainingHashTable::couldContain: the filter test, then the tag bits of the hash in its directory word
uint32_t inlineChainingHashTableCouldContain(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// ChainingHashTable::couldContainByFilter: the filter word's bits, branch-free
uint32_t inlineChainingHashTableCouldContainByFilter(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// ChainingHashTable::couldContainByTags: the tag bits of the hash in its directory word
uint32_t inlineChainingHashTableCouldContainByTags(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// ChainingHashTable::lookup: the tag test, then the chain walk "HashTable"
uint32_t inlineChainingHashTableLookup(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// ChainingHashTable::lookupNext: the chain walk behind the entry for its hash
uint32_t inlineChainingHashTableLookupNext(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// RobinHoodHashTable::getBegin: the slot array
uint32_t inlineRobinHoodHashTableGetBegin(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// RobinHoodHashTable::getEnd: behind the last extra slot; null without slot array
uint32_t inlineRobinHoodHashTableGetEnd(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// RadixPartitionLocal::addEntry: bump the partition's writer (a new chunk
/// through allocForAdd when it is full), write the hash, the tuple's address
uint32_t inlineRadixPartitionLocalAddEntry(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// LinearProbingHashTrie::Iterator::up: one level and one stack entry back
uint32_t inlineLinearProbingHashTrieIteratorUp(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// LinearProbingHashTrie::Iterator::down: the next stack entry from the
/// current position, building a nested level through getOrBuildNested
uint32_t inlineLinearProbingHashTrieIteratorDown(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
