#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/LinearProbingHashTrie.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
struct RuntimeFunctionDescriptor;
}
//---------------------------------------------------------------------------
/// The run-time companion of the generated probe code of a multi-way
/// hash-trie join: per join level the iterators of the inputs that take
/// part in it, ordered smallest current table first each time the join
/// descends into the level. One operator per worker thread; it does not own
/// the iterators. Declared outside the namespace, as generated code names it.
struct HashTrieJoinOperator {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The iterators of one level
    using Level = std::vector<LinearProbingHashTrie::Iterator*>;

    /// The current join level
    uint32_t depth;
    /// The iterator lists, one per join level
    std::vector<Level> levels;

    /// Constructs the operator in place with levelCount empty lists
    static void init(HashTrieJoinOperator* op, uint32_t levelCount);
    /// Appends the iterator to the list of the level
    static void registerIterator(HashTrieJoinOperator* op, LinearProbingHashTrie::Iterator* iterator, uint32_t level);
    /// Back to level 0; the lists stay
    static void reset(HashTrieJoinOperator* op);
    /// One level deeper; orders the new level's iterators by their current size
    static void next(HashTrieJoinOperator* op);
    /// One level up, without reordering
    static void previous(HashTrieJoinOperator* op);
    /// The first iterator pointer of the level's list
    static LinearProbingHashTrie::Iterator** getBegin(HashTrieJoinOperator* op, uint32_t level);
    /// Behind the last iterator pointer of the level's list
    static LinearProbingHashTrie::Iterator** getEnd(HashTrieJoinOperator* op, uint32_t level);
    /// Frees the lists
    static void destroy(HashTrieJoinOperator* op);
};
static_assert(sizeof(HashTrieJoinOperator) == 32);
//---------------------------------------------------------------------------
struct HashTrieJoinOperator::Descriptors {
    static const talvo::RuntimeFunctionDescriptor registerIterator;
    static const talvo::RuntimeFunctionDescriptor reset;
    static const talvo::RuntimeFunctionDescriptor next;
    static const talvo::RuntimeFunctionDescriptor getBegin;
    static const talvo::RuntimeFunctionDescriptor getEnd;
    static const talvo::RuntimeFunctionDescriptor previous;
    static const talvo::RuntimeFunctionDescriptor init;
    static const talvo::RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
