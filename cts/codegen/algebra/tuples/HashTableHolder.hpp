#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/tuples/HashTableLogic.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/IRValue.hpp"
#include "cts/ir/InlineCallback.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ConsumerContext;
class Expression;
class IUSet;
class SQLValueVector;
class TupleLayout;
//---------------------------------------------------------------------------
/// The compile-time keeper of one run-time hash table of a translator (hash
/// join build side, group joins, grouping sets): owns the HashTableLogic,
/// lays out the stored tuple (keys, then payload IUs) with a TupleLayout,
/// converts and hashes keys in their key types and compares candidates'
/// keys under their collations. Behind every stored tuple lies an optional
/// extra payload of fixed size that belongs to the translator. Entry:
/// [logic header][tuple][extra payload]; callbacks receive the tuple's
/// values and the extra payload's address.
class HashTableHolder {
    public:
    /// One key: the key expression of the stored side, the type in which keys
    /// are hashed and compared, and the collation
    struct Key {
        /// The key expression, not owned
        Expression* expression = nullptr;
        /// The hash and compare type
        TypeWord type = 0;
        /// The collation (all zero: byte order)
        Collation collation{};
    };
    /// The modes of setup: which tuples go to extra slots, which only scans see
    enum class Mode : uint8_t {
        /// No extra slots; tuples whose key does not convert are not stored
        Plain = 0,
        /// Tuples whose key does not convert are kept in extra slot 0
        KeepUnmatchable = 1,
        /// As KeepUnmatchable; tuples with a NULL key of a non-nullable key
        /// type are kept in extra slot 1
        KeepNullKeys = 2
    };
    /// The set-up record
    struct Setup {
        /// Bytes reserved after the tuple in every entry
        uint64_t extraPayloadSize = 0;
        /// The mode
        Mode mode = Mode::Plain;
        /// Equal keys and payload IUs share one attribute of the layout
        bool deduplicate = false;
        /// The stored side may hold several tuples with equal keys
        bool duplicates = false;
        /// Probes are expected to outnumber the stored tuples by far
        bool filterProbes = false;
    };
    /// What an entry callback receives
    struct Entry {
        /// The loaded tuple values, position i holding attribute i of the layout
        SQLValueVector* values = nullptr;
        /// The extra payload (the end of the tuple when there is none)
        IRPtr payload;
        /// The block of the next candidate or entry
        uint32_t nextBlock = 0;
        /// The block that ends the probe or the scan
        uint32_t doneBlock = 0;
        /// The scan morsel's info; absent in probes
        IRUInt64 info;
    };
    /// Emits the handling of one entry
    using EntryCallback = InlineCallback<32, void(const Entry&)>;
    /// Emits code on one entry's extra payload
    using PayloadCallback = InlineCallback<32, void(IRPtr payload)>;
    /// Emits code on a target entry's and a source entry's extra payloads
    using MergeCallback = InlineCallback<32, void(IRPtr target, IRPtr source)>;

    private:
    /// The logic; null until set up
    std::unique_ptr<HashTableLogic> logic;
    /// The stored tuple: key attributes, then payload IUs
    std::unique_ptr<TupleLayout> layout;
    /// The types in which keys are hashed and compared, by key position
    std::vector<TypeWord> keyTypes;
    /// The collations of the keys, by key position
    std::vector<Collation> keyCollations;
    /// Bytes behind the tuple in every entry
    uint64_t extraPayloadSize = 0;
    /// The mode
    Mode mode = Mode::Plain;
    /// Equal keys may repeat
    bool duplicates = false;

    /// The test over the keys' hash, false where a key does not convert
    IRBool guardedTest(IRPtr table, const SQLValue* keys, const std::function<IRBool(IRUInt64 hash)>& test) const;
    /// Fills layout, key types and collations
    void computeLayout(const Key* keys, uint32_t count, const IUSet& payload, bool deduplicate, bool storeInKeyTypes);
    /// The tuple size plus the extra payload size as a constant
    IRUInt64 entrySizeValue(CodeGen& codegen) const;
    /// The extra payload's address behind a tuple
    IRPtr payloadOf(IRPtr tuple) const;
    /// Emits the store of key values (by key position) as the key part at tuple
    void storeKeys(const SQLValue* keys, IRPtr tuple) const;
    /// Emits the load of the stored keys at tuple and the branch to mismatch
    /// unless they equal keys (null-safe, under the collations)
    void compareKeys(IRPtr tuple, SQLValueVector& values, const SQLValue* keys, uint8_t valueFlag, uint32_t mismatch) const;

    public:
    /// Constructor; empty, without logic
    HashTableHolder();
    /// Destructor
    ~HashTableHolder();
    HashTableHolder(const HashTableHolder&) = delete;
    HashTableHolder& operator=(const HashTableHolder&) = delete;

    /// Lays out the keys (in their key types in Plain mode, else in the key
    /// expressions' own types) and the payload IUs and creates the logic by
    /// the setting `hashtable`
    void setup(const Key* keys, uint32_t count, const IUSet& payload, const Setup& setup);
    /// The set-up of a grouping-sets table: keys in their key types, all
    /// matches probed, one extra slot, always the chaining logic
    void setupGroupingSets(const Key* keys, uint32_t count, const IUSet& payload, uint64_t extraPayloadSize, bool deduplicate);

    /// The logic
    const HashTableLogic& getLogic() const { return *logic; }
    /// The tuple layout
    const TupleLayout& getLayout() const { return *layout; }
    /// The number of key positions
    uint32_t getKeyCount() const { return static_cast<uint32_t>(keyTypes.size()); }
    /// The key type of a key position
    TypeWord getKeyType(uint32_t position) const { return keyTypes[position]; }
    /// The extra payload size
    uint64_t getExtraPayloadSize() const { return extraPayloadSize; }
    /// The mode
    Mode getMode() const { return mode; }
    /// Bytes of the tuple and the extra payload
    uint64_t getEntrySize() const;

    //--- Forwarded to the logic ------------------------------------------------------
    /// Bytes of the table record
    uint64_t getTableSize() const { return logic->getTableSize(); }
    /// Bytes of a collector
    uint64_t getCollectorSize() const { return logic->getCollectorSize(); }
    /// Emits the initialisation of an empty table
    void generateInit(IRPtr table) const { logic->generateInit(table); }
    /// Emits the release of the table
    void generateDestroy(IRPtr table) const { logic->generateDestroy(table); }
    /// Emits the emptying of the table for another run
    void generateReinit(IRPtr table) const { logic->generateReinit(table); }
    /// Emits the initialisation of a collector
    void generateCollectorInit(IRPtr collector) const { logic->generateCollectorInit(collector); }
    /// Emits the release of a collector
    void generateCollectorDestroy(IRPtr collector) const { logic->generateCollectorDestroy(collector); }
    /// Emits the sizing of the table from all workers' collectors
    void generatePrepareForInsertEntries(IRPtr table, IRPtr states, uint32_t collectorOffset) const { logic->generatePrepareForInsertEntries(table, states, collectorOffset); }
    /// Emits the linking of one collector into the table
    void generateInsertEntries(IRPtr table, IRPtr collector) const { logic->generateInsertEntries(table, collector); }
    /// Emits the sizing of the table for a serial build of count entries
    void generateCreateTable(IRPtr table, IRUInt64 count) const { logic->generateCreateTable(table, count); }
    /// Emits a scan job over all entries; info may be absent (0)
    void generateScanJobInit(IRPtr table, IRPtr job, IRUInt64 info) const { logic->generateScanJobInit(table, job, info); }
    /// Emits the tag test of a hash
    IRBool generateCouldContain(IRPtr table, IRUInt64 hash) const { return logic->generateCouldContain(table, hash); }
    /// Emits the probe loop of a hash with the caller's callbacks
    void generateLookup(IRPtr table, IRUInt64 hash, HashTableLogic::CheckCallback check, HashTableLogic::CandidateCallback candidate) const { logic->generateLookup(table, hash, check, candidate); }

    //--- Values ----------------------------------------------------------------------
    /// The key values (one per key position) cast to the key types with their
    /// collations; the casts' failure conditions are ORed into failure (which
    /// stays absent when no cast can fail)
    std::vector<PackedValue> keyRecords(const SQLValue* keys, IRBool& failure) const;
    /// The hash of key values in the key types
    IRUInt64 hashKeys(const SQLValue* keys, IRBool& failure) const;
    /// Emits the collection of the context's tuple into a worker's collector;
    /// nullKeyCondition (when given) receives the OR of the null indicators
    /// of keys whose key type is not nullable (absent when none can be NULL);
    /// keyValues (when given) the key values by key position. The payload
    /// callback runs on every stored entry. With sharedStrings present the
    /// tuple's strings share copies through the worker's SharedStringCaches
    /// there, one per string attribute of the layout.
    void collect(ConsumerContext& context, IRPtr collector, IRBool* nullKeyCondition, PayloadCallback payload, SQLValueVector* keyValues = nullptr, IRPtr sharedStrings = {}) const;
    /// Emits the probe for the key values (one per key position): a key that
    /// does not convert to its key type finds nothing; every entry whose keys
    /// equal the probe keys goes to the callback with its loaded values
    /// (flag valueFlag). The check callback is the logic's.
    void lookup(IRPtr table, const SQLValue* keys, HashTableLogic::CheckCallback check, EntryCallback candidate, uint8_t valueFlag) const;
    /// Emits a test that is false when no entry can have the keys
    IRBool couldContain(IRPtr table, const SQLValue* keys) const;
    /// Emits the logic's test ahead of a batch (generateCouldContainAhead)
    /// for the keys, false where they do not convert
    IRBool couldContainAhead(IRPtr table, const SQLValue* keys, bool filtered) const;
    /// Emits the loop over the entries of a scan morsel, loading every tuple
    void scanMorsel(IRPtr morsel, EntryCallback visit) const;
    /// Emits one loop over all entries of the table, loading every tuple
    void iterate(IRPtr table, EntryCallback visit) const;
    /// Serial tables: emits the probe for the keys calling found with every
    /// matching entry's extra payload, then, when none matched, prepare
    /// (when given) and the insert of a new entry with the keys calling init
    /// with its extra payload
    void findOrInsert(IRPtr table, const SQLValue* keys, PayloadCallback found, PayloadCallback init, InlineCallback<32, void()> prepare = {}) const;
    /// Serial tables: emits the merge of every entry of the source table
    /// into the target table: merge(target payload, source payload) on
    /// every target entry with equal keys, else a new target entry with the
    /// keys and init(new payload, source payload)
    static void mergeInto(const HashTableHolder& source, IRPtr sourceTable, const HashTableHolder& target, IRPtr targetTable, MergeCallback merge, MergeCallback init);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
