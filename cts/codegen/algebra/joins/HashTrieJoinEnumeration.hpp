#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class ConsumerContext;
class MultiwayJoinTranslator;
//---------------------------------------------------------------------------
/// The code of one morsel of a multi-way join: level L binds equivalence
/// class L. The first iterator of a level enumerates its entries (the
/// morsel's root slots at level 0), every other iterator of the level is
/// probed for the same hash, and on success all of them descend one trie
/// level. Below the last class every iterator stands on a tuple chain; the
/// cross product of the chains is verified on the key values and the
/// residuals and handed to the consumer. Classes, members and outputs are
/// known at compile time, so every level and output becomes a nested block
/// of code. Lives while one produceMorsel is emitted.
class HashTrieJoinEnumeration {
    /// The translator
    MultiwayJoinTranslator* translator;
    /// The consumer of the joined tuples
    ConsumerContext* consumer;
    /// The code generator
    CodeGen* codegen;
    /// Per class: the first iterator pointer of its list in the join operator
    std::vector<IRPtr> begins;
    /// Per class: behind the last iterator pointer of its list
    std::vector<IRPtr> ends;

    /// Emits body at level L, wrapped in the join operator's next and previous from level 1 on
    template <typename Body>
    void enterLevel(uint32_t level, Body&& body);
    /// Level 0, driven by the root slots of the morsel
    void scanMorsel(IRPtr morsel);
    /// Level L >= 1, driven by the level's first iterator
    void driveLevel(uint32_t level);
    /// Probes the other iterators of the level for the hash; descends when all have it
    void checkOtherIterators(uint32_t level, IRUInt64 hash);
    /// Looks the key up at the iterator's top entry and positions it there; the success
    IRBool probeIterator(IRPtr iterator, IRUInt64 key);
    /// All iterators of the level go down, the next level or the chains run, all go up
    void descendAndContinue(uint32_t level);
    /// The result chains of output k and the outputs behind it
    void enumerateChains(uint32_t output);
    /// Key verification, binding, residuals and consumption of one combination
    void emitOutput();
    /// The hash of the iterator's current key group, bit 0 set
    IRUInt64 currentHash(IRPtr iterator);
    /// Moves the iterator's top table position to the first occupied slot
    /// from bucket on (bucket itself when occupied); the slot reached or the end
    IRPtr skipEmptySlots(IRPtr top, IRPtr bucket, bool includeBucket);

    public:
    /// Constructor
    HashTrieJoinEnumeration(MultiwayJoinTranslator& translator, ConsumerContext& consumer);

    /// Emits the enumeration of the morsel (a LinearProbingHashTrie::ScanMorsel)
    void produceMorsel(IRPtr morsel);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
