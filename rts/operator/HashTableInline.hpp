#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
//---------------------------------------------------------------------------
// The inline expansions of hash-table run-time calls, which the IR builder
// emits in place of the call where its inline mode allows. Each receives the
// ids of the call's arguments (the table or entry pointer, then the hash) and
// returns the id of the result; each gives exactly the run-time function's
// result, a table without directory included.
//---------------------------------------------------------------------------
/// ChainingHashTable::getBegin: the directory
uint32_t inlineChainingGetBegin(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// ChainingHashTable::getEnd: behind the last extra slot; null without directory
uint32_t inlineChainingGetEnd(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// ChainingHashTable::couldContain: the tag bit of the hash in its directory word
uint32_t inlineChainingCouldContain(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// ChainingHashTable::lookup: the tag test, then the chain walk "HashTable"
uint32_t inlineChainingLookup(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// ChainingHashTable::lookupNext: the chain walk behind the entry for its hash
uint32_t inlineChainingLookupNext(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// RobinHoodHashTable::getBegin: the slot array
uint32_t inlineRobinHoodGetBegin(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
/// RobinHoodHashTable::getEnd: behind the last extra slot; null without slot array
uint32_t inlineRobinHoodGetEnd(CodeGen& codegen, const uint32_t* arguments, uint32_t count);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
