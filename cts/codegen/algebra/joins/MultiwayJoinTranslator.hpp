#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/codegen/algebra/tuples/TupleLayout.hpp"
#include "cts/ir/IRValue.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
class IU;
class MultiWayJoin;
class Pipeline;
struct SQLValue;
//---------------------------------------------------------------------------
/// The translator of the n-ary inner equi-join: a generic join over one
/// hash trie per input. Every input runs in a pipeline of its own whose
/// tuples are radix-partitioned by the hash of their first key group; the
/// steps after it exchange the partitions and build the trie's root level.
/// The translator is then the morsel-driven source of its parent: each
/// morsel is a range of root slots of the first class's first input, and
/// the generated code binds the equivalence classes one after the other,
/// driving each level with the input of the fewest candidates and probing
/// the others, down to the tuple chains whose cross product it verifies on
/// the key values and the residuals. An input without keys (joined only
/// through residuals) gets one empty key group: its trie holds all its
/// tuples under one hash, and a class of its own crosses it with the rest.
class MultiwayJoinTranslator : public ParallelTranslator {
    public:
    /// One key position of an input: the key part stored in its compare type
    struct KeyEntry {
        /// The key expression, not owned
        Expression* expression;
        /// The type the key is compared and stored as
        TypeWord compareType;
        /// The collation it is hashed and compared under
        Collation collation;
    };
    /// The build side of one input
    struct InputLayout {
        /// The key positions, group 0 first
        std::vector<KeyEntry> keys;
        /// The key position where each key group starts, then the key count
        std::vector<uint32_t> groupStarts;
        /// The stored tuple: the keys in their compare types, then the payload IUs not stored as keys
        TupleLayout tuple;
        /// The global number of the input's key group 0
        uint32_t hashLevelOffset = 0;

        /// The number of key groups
        uint32_t groupCount() const { return static_cast<uint32_t>(groupStarts.size()) - 1; }
        /// The number of key positions
        uint32_t keyCount() const { return static_cast<uint32_t>(keys.size()); }
        /// Bytes of a tuple slot in the trie: the row rounded up to 8, plus the link word
        uint64_t slotSize() const { return ((uint64_t(tuple.getSize()) + 7) & ~uint64_t(7)) + 8; }
    };

    /// The IUs the consumer and the residuals require
    IUSet required;
    /// The number of inputs
    uint32_t inputCount = 0;
    /// The number of outputs
    uint32_t outputCount = 0;
    /// The classes the enumeration binds, level by level: the operator's,
    /// then one per output whose input has no keys, over its empty key group
    std::vector<std::vector<uint32_t>> classes;
    /// One pipeline per input, in input order
    std::vector<std::unique_ptr<Pipeline>> inputPipelines;
    /// The input index of every input pipeline
    tsl::hopscotch_map<const Pipeline*, uint32_t> pipelineIndex;
    /// The build side of every input
    std::vector<InputLayout> layouts;
    /// Global state: the RadixPartition of every input
    std::vector<uint32_t> partitionOffsets;
    /// Input-pipeline local state: the RadixPartitionLocal of every input
    std::vector<uint32_t> localPartitionOffsets;
    /// The function id of the generated helper "hash"
    uint32_t hashFunction = 0;
    /// Global state: the LinearProbingHashTrie of every input
    std::vector<uint32_t> trieOffsets;
    /// Parent local state: the trie iterator of every output
    std::vector<uint32_t> iteratorOffsets;
    /// Parent local state: the HashTrieJoinOperator
    uint32_t joinOperatorOffset = 0;

    /// Constructor; creates the input pipelines and their translators and lays out the state
    MultiwayJoinTranslator(CompilationContext& context, MultiWayJoin* op, Pipeline* parent, IUSet* requiredIUs);
    /// Destructor
    ~MultiwayJoinTranslator() override;

    /// The operator
    MultiWayJoin& join() const;

    void generateFunctions() override;
    void setupGlobalState() override;
    void cleanupGlobalState() override;
    std::string displayName() override;
    void initializeLocalState(Pipeline& target) override;
    void destroyLocalState(Pipeline& target) override;
    void afterPipeline(Pipeline& target) override;
    void finishPlan(Pipeline& target) override;
    void consume(ConsumerContext& consumer) override;
    void setupJob(IRPtr jobArea) override;
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;

    //--- Shared emitters -------------------------------------------------------------
    /// The hash of key group of an input over the values of its key positions
    IRUInt64 hashKeyGroup(uint32_t input, uint32_t group, const SQLValue* keyValues) const;
    /// The global state's RadixPartition of an input
    IRPtr partition(uint32_t input) const;
    /// The current local state's RadixPartitionLocal of an input
    IRPtr localPartition(uint32_t input) const;
    /// The global state's trie of an input
    IRPtr trie(uint32_t input) const;
    /// The current local state's iterator of an output
    IRPtr iterator(uint32_t output) const;
    /// The current local state's HashTrieJoinOperator
    IRPtr joinOperator() const;

    private:
    /// Emits the set-up of an input's empty RadixPartition
    void initializePartition(uint32_t input);
    /// Emits the materialisation of a tuple of an input
    void materialize(ConsumerContext& consumer, uint32_t input);
    /// Emits the partition exchange and the root-level build after an input's pipeline
    void buildTrie(Pipeline& target, uint32_t input);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
