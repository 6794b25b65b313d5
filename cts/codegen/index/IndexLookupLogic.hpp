#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class PartitionedIndexLogic;
//---------------------------------------------------------------------------
/// The view of the current match of a lookup that a match handler gets:
/// its visibility and its key attributes, read through the run-time
/// iterator. Lives while the code of one match is generated; the bounds of
/// the leaf's string area are loaded at the first string attribute read.
/// Attributes before the leaf's start attribute come from the leaf's shared
/// prefix, the others from the entry, so no null byte is reused between
/// two attributes.
class IndexEntryAccessor {
    /// The layout of the index key
    const RowLayout* keyLayout;
    /// The run-time lookup iterator
    IRPtr iterator;
    /// The begin of the current leaf's string area; absent until needed
    IRPtr stringsBegin;
    /// The end of the current leaf's string area; absent until needed
    IRPtr stringsEnd;

    public:
    /// Constructor
    IndexEntryAccessor(const RowLayout& keyLayout, IRPtr iterator);

    /// The visibility code of the match (u8)
    IRUInt8 visibility();
    /// Key attribute i of the match
    SQLValue attribute(uint32_t i);
};
//---------------------------------------------------------------------------
/// What generated code does with one match of a lookup
class IndexMatchHandler {
    public:
    /// Destructor
    virtual ~IndexMatchHandler();
    /// Emits the handling of the match with the global tuple id tid
    virtual void handle(IRUInt64 tid, IndexEntryAccessor& accessor) = 0;
};
//---------------------------------------------------------------------------
/// A generator of index probes: materialises a search key, picks the
/// partitions to search and runs a match handler on every match. Owned by
/// its user, which creates the iterator variable of iteratorSize bytes,
/// calls generateSetupLookup once, generateLookup per probe and
/// generateDestroyLookup after the last probe.
class IndexLookupLogic {
    protected:
    /// The index logic that created the generator
    const PartitionedIndexLogic* logic;
    /// The number of key attributes of a probe
    uint64_t n;

    public:
    /// Constructor
    IndexLookupLogic(const PartitionedIndexLogic& logic, uint64_t n) : logic(&logic), n(n) {}
    /// Destructor
    virtual ~IndexLookupLogic();
    IndexLookupLogic(const IndexLookupLogic&) = delete;
    IndexLookupLogic& operator=(const IndexLookupLogic&) = delete;

    /// The bytes of the run-time iterator
    virtual uint32_t iteratorSize() const = 0;
    /// Emits the preparation of the iterator; the flags go to the run-time
    /// lookup unchanged (report entries of concurrent inserts, of concurrent removes)
    virtual void generateSetupLookup(IRPtr index, IRPtr iterator, bool reportConcurrentInsert, bool reportConcurrentRemove) const = 0;
    /// Emits the release of the iterator
    virtual void generateDestroyLookup(IRPtr iterator) const = 0;
    /// Emits a probe with the first n of count values; offset and limit
    /// (u64) may be absent. With singleMatch only the first match is handled.
    void generateLookup(IRPtr index, IRPtr iterator, IndexMatchHandler& handler, const SQLValue* values, uint32_t count, bool singleMatch, IRUInt64 offset, IRUInt64 limit) const;
    /// Emits a probe of one partition (which may be null) with a materialised search key
    virtual void generateLookupInPartition(IRPtr partition, IRPtr iterator, IndexMatchHandler& handler, IRPtr key, bool singleMatch, IRUInt64 offset, IRUInt64 limit) const = 0;
};
//---------------------------------------------------------------------------
/// The lookup generator of B-tree indexes
class BTreeLookupLogic final : public IndexLookupLogic {
    /// The leading key attributes that position the lookup
    uint32_t searchAttributes;
    /// The leading key attributes a match equals the key on
    uint32_t matchAttributes;

    public:
    /// Constructor
    BTreeLookupLogic(const PartitionedIndexLogic& logic, uint64_t n, uint32_t searchAttributes, uint32_t matchAttributes) : IndexLookupLogic(logic, n), searchAttributes(searchAttributes), matchAttributes(matchAttributes) {}

    uint32_t iteratorSize() const override;
    void generateSetupLookup(IRPtr index, IRPtr iterator, bool reportConcurrentInsert, bool reportConcurrentRemove) const override;
    void generateDestroyLookup(IRPtr iterator) const override;
    void generateLookupInPartition(IRPtr partition, IRPtr iterator, IndexMatchHandler& handler, IRPtr key, bool singleMatch, IRUInt64 offset, IRUInt64 limit) const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
